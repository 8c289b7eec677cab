#pragma once

// Memory for a large text that is written all at once, such as the copy the XML parser works on.
//
// - On Linux (largebuffer_linux.cpp) it is mapped in huge pages, so filling it takes one page
//   fault every 2 MiB instead of every 4 KiB. Elsewhere (largebuffer_other.cpp) allocate() always
//   returns null.
// - A null result is not an error: the caller falls back to malloc(), and frees that memory
//   itself; only memory that allocate() returned goes back through release().

#include <cstddef>

namespace orvanta::largebuffer {

// `size` bytes, or null on systems without huge pages and for sizes too small to gain from
// them. `*mapped` is set to the length to pass to release(), 0 when the result is null.
char *allocate(std::size_t size, std::size_t *mapped);
void release(char *data, std::size_t mapped);

} // namespace orvanta::largebuffer
