#include "peakmemory.h"

#include <cstdio>
#include <cstring>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace orvanta::bench {

#ifdef Q_OS_LINUX

namespace {

// A "kB" line of /proc/self/status, in bytes.
qint64 statusField(const char *field)
{
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    qint64 bytes = -1;
    char line[256];
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            long long kilobytes = 0;
            if (std::sscanf(line + length + 1, "%lld", &kilobytes) == 1)
                bytes = qint64(kilobytes) * 1024;
            break;
        }
    }
    std::fclose(status);
    return bytes;
}

} // namespace

qint64 residentBytes()
{
    return statusField("VmRSS");
}

qint64 peakResidentBytes()
{
    return statusField("VmHWM");
}

bool resetPeakResidentBytes()
{
    // "5" resets the peak resident size to the present one (Linux 4.0 and later).
    std::FILE *refs = std::fopen("/proc/self/clear_refs", "w");
    if (!refs)
        return false;
    const bool written = std::fputs("5", refs) >= 0;
    return std::fclose(refs) == 0 && written;
}

#else

qint64 residentBytes() { return -1; }
qint64 peakResidentBytes() { return -1; }
bool resetPeakResidentBytes() { return false; }

#endif

void fixAllocatorThresholds()
{
#ifdef __GLIBC__
    // glibc's own defaults; set explicitly, they no longer grow with the blocks freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
#endif
}

void releaseFreeMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace orvanta::bench
