// Reading an image file: a file longer than 64 bytes starts with a 64-byte header that is skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace zebrin {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint64_t kImageHeaderSize = 64;
inline constexpr std::uint64_t kProgressStep = 1000;
// The image is read in blocks of this size; the progress of a block is reported once it has been
// read.
inline constexpr std::size_t kReadBlockSize = std::size_t{1} << 20;

// Called at every 1000th image byte n with the integer part of n / S * 100,
// S being the whole file size with the header.
using ProgressFn = std::function<void(int percent)>;

int progressPercent(std::uint64_t imageBytesRead, std::uint64_t fileSize);

// Whether a file longer than 64 bytes has its first 64 skipped (the window's rule), or every
// byte of the file is image.
enum class HeaderRule { Skip, None };

// The bytes skipped at the start of a file of `fileSize` bytes.
constexpr std::uint64_t headerBytes(std::uint64_t fileSize, HeaderRule header) {
    return header == HeaderRule::Skip && fileSize > kImageHeaderSize ? kImageHeaderSize : 0;
}

// Reads the whole image into a new buffer. Throws Error with the file error's text; the file is
// opened as OpenedFile opens it (a folder is "File access denied", a pipe, a device or a socket
// "Not a regular file"), an empty file is "Read beyond end of file", a buffer that cannot be had
// "Not enough memory to load this file", a file whose length changes while it is read "The file
// changed while it was being read". `skipped`, where given, gets the bytes the header rule
// skipped (none for a file of 64 bytes or fewer), so that what the whole file says can still be
// read.
Bytes loadImage(const std::filesystem::path& path, const ProgressFn& progress = {},
                HeaderRule header = HeaderRule::Skip, Bytes* skipped = nullptr);

} // namespace zebrin
