// The Atari DOS binary load file of one segment: FF FF, start, end (the last byte's address),
// then the segment's bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <system_error>
#include <vector>

namespace zebrin {

// The whole file for `length` bytes of `image` from offset `start`, whose low 16 bits are the
// load address. Throws Error when the length is below 1, the stretch is not wholly inside the
// image, or the segment's last address would pass $FFFF.
std::vector<std::uint8_t> binaryLoadFile(std::span<const std::uint8_t> image, std::int64_t start,
                                         std::int64_t length);

// The whole file for `data` loading at `address`. Throws Error when `data` is empty or would
// pass $FFFF from there.
std::vector<std::uint8_t> binaryLoadSegment(std::span<const std::uint8_t> data,
                                            std::uint16_t address);

// Whether an existing file of the target's name is replaced, or kept (the write then fails with
// the file error of an existing file).
enum class Existing { Replace, Keep };

// Writes `bytes` to `path` atomically: a temporary file in the same folder, flushed, then moved
// over the target. On failure the temporary file is removed, an existing target is left as it
// was, and Error carries the file error's text.
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         Existing existing = Existing::Replace);

// Puts bytes into the open temporary file: all of them, or the error that stopped it.
using FileChunkWriter = std::function<std::error_code(std::span<const std::uint8_t>)>;

// The step that fills the temporary file. The plain overload passes all bytes to
// `writeToFile`; a test passes its own step to fail part-way, the way a full disk does.
using FileWriteStep = std::function<std::error_code(std::span<const std::uint8_t> bytes,
                                                    const FileChunkWriter& writeToFile)>;

void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         const FileWriteStep& writeStep, Existing existing = Existing::Replace);

// binaryLoadFile + writeFileAtomically: everything is checked before any file is touched.
void writeBinaryLoad(std::span<const std::uint8_t> image, std::int64_t start, std::int64_t length,
                     const std::filesystem::path& path);

} // namespace zebrin
