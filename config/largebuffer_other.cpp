/*
 * Gives no mapped memory, leaving every size to malloc.
 */
#include "largebuffer.h"

namespace orvanta::largebuffer {

char *allocate(std::size_t, std::size_t *mapped)
{
    *mapped = 0;
    return nullptr;
}

// Empty because allocate() never maps anything.
void release(char *, std::size_t)
{
}

} // namespace orvanta::largebuffer
