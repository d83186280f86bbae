// The Atari DOS binary load file of one segment: FF FF, start, end (the last byte's address),
// then the segment's bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace zebrin {

// The whole file for `length` bytes of `image` from offset `start`, loading at `address` where
// one is given and at the low 16 bits of `start` otherwise. Throws Error when the length is below
// 1, the stretch is not wholly inside the image, or the segment's last address would pass $FFFF.
std::vector<std::uint8_t> binaryLoadFile(std::span<const std::uint8_t> image, std::int64_t start,
                                         std::int64_t length,
                                         std::optional<std::uint16_t> address = std::nullopt);

// The whole file for `data` loading at `address`. Throws Error when `data` is empty or would
// pass $FFFF from there.
std::vector<std::uint8_t> binaryLoadSegment(std::span<const std::uint8_t> data,
                                            std::uint16_t address);

// binaryLoadFile + writeFileAtomically: everything is checked before any file is touched.
void writeBinaryLoad(std::span<const std::uint8_t> image, std::int64_t start, std::int64_t length,
                     const std::filesystem::path& path);

} // namespace zebrin
