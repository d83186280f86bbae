// The Atari DOS binary load file of one segment: FF FF, start, end (the last byte's address),
// then the segment's bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

namespace zebrin {

// The whole file for `length` bytes of `image` from offset `start`, which is also the load
// address. Throws Error when the length is below 1, the stretch is not wholly inside the
// image, or its last address would pass $FFFF.
std::vector<std::uint8_t> binaryLoadFile(std::span<const std::uint8_t> image, std::int64_t start,
                                         std::int64_t length);

// Writes `bytes` to `path` atomically: a temporary file in the same folder, flushed, then moved
// over the target. On failure the temporary file is removed, an existing target is left as it
// was, and Error carries the file error's text.
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// binaryLoadFile + writeFileAtomically: everything is checked before any file is touched.
void writeBinaryLoad(std::span<const std::uint8_t> image, std::int64_t start, std::int64_t length,
                     const std::filesystem::path& path);

} // namespace zebrin
