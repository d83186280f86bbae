// The Atari DOS binary load file of one segment: FF FF, start, end (the last byte's address),
// then the segment's bytes.
#pragma once

#include "common/Places.h"

#include <cstdint>
#include <span>
#include <vector>

namespace zebrin {

// The whole file for `length` bytes of `image` from `start`, loading at `address`. Throws Error
// when the length is below 1, the stretch is not wholly inside the image, or the segment's last
// address would pass $FFFF.
[[nodiscard]] std::vector<std::uint8_t> binaryLoadFile(std::span<const std::uint8_t> image,
                                                       ImageOffset start, std::int64_t length,
                                                       AtariAddress address);

// The whole file for `data` loading at `address`. Throws Error when `data` is empty or would
// pass $FFFF from there.
[[nodiscard]] std::vector<std::uint8_t> binaryLoadSegment(std::span<const std::uint8_t> data,
                                                          AtariAddress address);

} // namespace zebrin
