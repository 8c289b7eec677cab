#pragma once

// Memory for a large text that is touched all at once: largebuffer_linux.cpp maps it in huge
// pages, with a page fault every 2 MiB instead of every 4 KiB; elsewhere (largebuffer_other.cpp)
// there is none of it and the caller takes malloc's.

#include <cstddef>

namespace orvanta::largebuffer {

// `size` bytes, or null where this system or this size gets none; `*mapped` is the length to
// hand back to release().
char *allocate(std::size_t size, std::size_t *mapped);
void release(char *data, std::size_t mapped);

} // namespace orvanta::largebuffer
