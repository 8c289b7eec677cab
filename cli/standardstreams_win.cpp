#include "standardstreams.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

namespace orvanta::cli {
namespace {

// The most characters written to the console at once: older consoles refuse a longer write.
constexpr qsizetype kConsoleChunk = 8192;

HANDLE handleOf(FILE *file)
{
    const int fd = _fileno(file);
    return fd < 0 ? INVALID_HANDLE_VALUE : HANDLE(_get_osfhandle(fd));
}

} // namespace

void prepareStandardStreams(bool *inClosed, bool *outClosed, bool *errClosed)
{
    *inClosed = _fileno(stdin) < 0 || _get_osfhandle(_fileno(stdin)) == -1;
    // Binary mode, so that the bytes are the same as on every other system: UTF-8 and LF (not
    // CR LF) out, and the configuration read in unchanged.
    _setmode(_fileno(stdin), _O_BINARY);
    *outClosed = _fileno(stdout) < 0 || _get_osfhandle(_fileno(stdout)) == -1;
    *errClosed = _fileno(stderr) < 0 || _get_osfhandle(_fileno(stderr)) == -1;
    if (!*outClosed)
        _setmode(_fileno(stdout), _O_BINARY);
    if (!*errClosed)
        _setmode(_fileno(stderr), _O_BINARY);
}

bool isConsole(FILE *file)
{
    const HANDLE handle = handleOf(file);
    // Only a console's screen buffer answers this call; a pipe, a file or NUL does not.
    CONSOLE_SCREEN_BUFFER_INFO info;
    return handle != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(handle, &info);
}

int writeConsole(FILE *file, QStringView text)
{
    const HANDLE handle = handleOf(file);
    while (!text.isEmpty()) {
        qsizetype size = qMin(text.size(), kConsoleChunk);
        // A surrogate pair is never split between two writes.
        if (size < text.size() && text.at(size - 1).isHighSurrogate())
            --size;
        DWORD written = 0;
        if (!WriteConsoleW(handle, text.data(), DWORD(size), &written, nullptr) || written == 0)
            return EIO;
        text = text.mid(qsizetype(written));
    }
    return 0;
}

} // namespace orvanta::cli
