// An image file held for scanning. A plain regular file is mapped into memory, so that a large
// one is scanned straight from the system's file cache without being copied; anything else (a
// compressed file, a file the loader refuses) goes through the window's loader, with its errors.
#pragma once

#include "image/ImageLoader.h"

#include <cstdint>
#include <filesystem>
#include <span>

namespace zebrin::scan {

class MappedImage {
public:
    // Throws Error with the window's text for a file that cannot be loaded.
    MappedImage(const std::filesystem::path& path, HeaderRule header);
    ~MappedImage();
    MappedImage(const MappedImage&) = delete;
    MappedImage& operator=(const MappedImage&) = delete;

    [[nodiscard]] std::span<const std::uint8_t> bytes() const { return bytes_; }

private:
    Bytes loaded_;
    void* mapping_ = nullptr;
    std::size_t mappedSize_ = 0;
    std::span<const std::uint8_t> bytes_;
};

} // namespace zebrin::scan
