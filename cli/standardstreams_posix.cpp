#include "standardstreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace orvanta::cli {

void prepareStandardStreams(bool *inClosed, bool *outClosed, bool *errClosed)
{
    bool closed[3] = {};
    // open() returns the lowest free descriptor, so each closed stream is filled in turn.
    for (int fd = 0; fd < 3; ++fd) {
        if (fcntl(fd, F_GETFD) == -1) {
            closed[fd] = true;
            if (open("/dev/null", O_RDWR) == -1)
                break;
        }
    }
    *inClosed = closed[0];
    *outClosed = closed[1];
    *errClosed = closed[2];
}

// Outside Windows a terminal takes UTF-8 bytes as they are, so no stream is treated as a console.
bool isConsole(FILE *)
{
    return false;
}

int writeConsole(FILE *file, QStringView text)
{
    const QByteArray bytes = text.toUtf8();
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file) != size_t(bytes.size()))
        return errno ? errno : EIO;
    return 0;
}

} // namespace orvanta::cli
