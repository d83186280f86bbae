// What reading an image file can end in, shared by the plain and the compressed reader.
#pragma once

#include "common/Error.h"

#include <cstdint>
#include <cstdio>
#include <limits>

namespace zebrin {

// The most image bytes a load takes (after the header): offsets are 32-bit.
inline constexpr std::uint64_t kMaxImageSize = std::numeric_limits<std::int32_t>::max();

Error tooLarge();
Error outOfMemory();
Error changedWhileRead();
// The error of a read that failed; the C library need not say why.
Error readError();

// Whether nothing is left to read, without taking a byte away.
bool atEnd(std::FILE* f);

} // namespace zebrin
