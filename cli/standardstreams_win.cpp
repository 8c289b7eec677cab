#include "standardstreams.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

QString prepareStandardStreams(bool *inClosed, bool *outClosed, bool *errClosed)
{
    *inClosed = _fileno(stdin) < 0 || _get_osfhandle(_fileno(stdin)) == -1;
    *outClosed = _fileno(stdout) < 0 || _get_osfhandle(_fileno(stdout)) == -1;
    *errClosed = _fileno(stderr) < 0 || _get_osfhandle(_fileno(stderr)) == -1;
    // Binary mode, so that the bytes are the same as on every other system: UTF-8 and LF (not
    // CR LF) out, and the configuration read in unchanged.
    const struct { FILE *file; bool closed; const char *name; } streams[] = {
            {stdin, *inClosed, "input"}, {stdout, *outClosed, "output"}, {stderr, *errClosed, "error output"}};
    for (const auto &stream : streams) {
        if (!stream.closed && _setmode(_fileno(stream.file), _O_BINARY) == -1)
            return QStringLiteral("cannot switch the standard %1 to binary mode, so LF would be CR LF: %2")
                    .arg(QLatin1String(stream.name), QString::fromLocal8Bit(std::strerror(errno)));
    }
    return {};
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
