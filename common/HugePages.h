// Large buffers in the system's huge pages, where it has them: a buffer of a gigabyte then takes
// hundreds of page faults to fill instead of hundreds of thousands.
#pragma once

#include <cstddef>

namespace zebrin {

// Asks for huge pages under the whole 2 MiB pages of [data, data + size), before they are first
// touched. Does nothing where the system has no such advice, and for small buffers.
void adviseHugePages(void* data, std::size_t size);

} // namespace zebrin
