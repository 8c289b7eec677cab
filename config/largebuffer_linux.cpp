#include "largebuffer.h"

#include <sys/mman.h>

#include <cstdint>

namespace orvanta::largebuffer {
namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
// A smaller text is left to malloc(): rounded up to a whole huge page, it would take more than
// twice the memory it needs.
constexpr std::size_t kSmallest = kHugePage / 2;

} // namespace

char *allocate(std::size_t size, std::size_t *mapped)
{
    *mapped = 0;
    if (size < kSmallest)
        return nullptr;
    const std::size_t length = (size + kHugePage - 1) & ~(kHugePage - 1);
    // To get a start aligned to a huge page, map one huge page more than needed, then unmap the
    // parts before the aligned start and after its end.
    void *region = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED)
        return nullptr;
    char *start = static_cast<char *>(region);
    char *aligned = reinterpret_cast<char *>((std::uintptr_t(start) + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1));
    if (aligned > start)
        munmap(start, std::size_t(aligned - start));
    munmap(aligned + length, std::size_t(start + length + kHugePage - (aligned + length)));
    madvise(aligned, length, MADV_HUGEPAGE); // only a hint: without huge pages it is ordinary memory
    *mapped = length;
    return aligned;
}

void release(char *data, std::size_t mapped)
{
    munmap(data, mapped);
}

} // namespace orvanta::largebuffer
