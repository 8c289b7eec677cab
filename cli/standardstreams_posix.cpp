#include "standardstreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace orvanta::cli {

void prepareStandardStreams(bool *inClosed, bool *outClosed, bool *errClosed)
{
    bool closed[3] = {};
    // open() takes the lowest free number, so the closed ones are filled in order.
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

// A terminal here takes the UTF-8 bytes as they are.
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
