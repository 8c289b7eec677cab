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
    char *end = start + length + kHugePage;
    char *aligned = reinterpret_cast<char *>((std::uintptr_t(start) + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1));
    // A trim fails when it would split the mapping beyond the number the kernel allows. The part
    // left would outlive release(), so the whole region goes back and the caller uses malloc();
    // that unmapping takes one whole mapping, splits none, and so cannot fail the same way.
    if (aligned > start && munmap(start, std::size_t(aligned - start)) != 0) {
        munmap(start, std::size_t(end - start));
        return nullptr;
    }
    if (munmap(aligned + length, std::size_t(end - (aligned + length))) != 0) {
        munmap(aligned, std::size_t(end - aligned));
        return nullptr;
    }
    madvise(aligned, length, MADV_HUGEPAGE); // only a hint: without huge pages it is ordinary memory
    *mapped = length;
    return aligned;
}

void release(char *data, std::size_t mapped)
{
    // Unmapping just what allocate() kept is one whole mapping and splits none, so it cannot
    // fail but on a bug; and then leaving the memory mapped is all there is to do.
    munmap(data, mapped);
}

} // namespace orvanta::largebuffer
