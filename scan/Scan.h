// Scanning one image: every "cmc " signature the window's search finds, and the module that
// lies at each, if any.
#pragma once

#include "image/ImageLoader.h"
#include "tune/CmcModule.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zebrin::scan {

struct Signature {
    // The module's first byte: the byte before "cmc ", as a CMC 2.0 entry lists it.
    std::int64_t position = 0;
    std::optional<CmcModule> module;
    // The module's bytes, kept only when they are to be extracted.
    std::vector<std::uint8_t> moduleBytes;
};

struct ImageScan {
    std::uint64_t imageSize = 0;
    std::vector<Signature> signatures;
};

// Scans an image in memory; a large one on `threads` threads. `keepModules` keeps each
// recognised module's bytes.
[[nodiscard]] ImageScan scanImage(std::span<const std::uint8_t> image, bool keepModules,
                                  unsigned threads = 1);

// The image of `path` as the window loads it (header rule) or whole, then scanImage. Throws
// Error with the window's text for a file that cannot be loaded.
[[nodiscard]] ImageScan scanFile(const std::filesystem::path& path, HeaderRule header,
                                 bool keepModules, unsigned threads = 1);

} // namespace zebrin::scan
