#include "standardstreams.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace orvanta::cli {

void prepareStandardStreams(bool *inClosed, bool *outClosed, bool *errClosed)
{
    *inClosed = _fileno(stdin) < 0 || _get_osfhandle(_fileno(stdin)) == -1;
    // The bytes of every system: UTF-8 and LF, not CR LF, and the configuration read as it is.
    _setmode(_fileno(stdin), _O_BINARY);
    *outClosed = _fileno(stdout) < 0 || _get_osfhandle(_fileno(stdout)) == -1;
    *errClosed = _fileno(stderr) < 0 || _get_osfhandle(_fileno(stderr)) == -1;
    if (!*outClosed)
        _setmode(_fileno(stdout), _O_BINARY);
    if (!*errClosed)
        _setmode(_fileno(stderr), _O_BINARY);
}

} // namespace orvanta::cli
