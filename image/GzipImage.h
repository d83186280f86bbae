// Images kept gzip-compressed, as emulators save their state files: read decompressed, so that
// the image is what unpacking the file first would give.
#pragma once

#include "image/ImageLoader.h"
#include "image/ReadErrors.h"

#include <cstdint>
#include <cstdio>

namespace zebrin {

inline constexpr std::uint8_t kGzipMagic[2] = {0x1F, 0x8B};

// Whether the bytes at the file's position start with the gzip magic; the position is kept.
bool startsWithGzipMagic(std::FILE* file);

// Decompresses the whole of `file` (from its start, `fileSize` bytes) and applies the header
// rule to the decompressed bytes. Progress follows the compressed bytes read, as a plain file's
// follows its bytes. Throws Error: "The compressed file is damaged" for a stream that is not
// whole gzip, the too-large message as soon as the decompressed image passes the limit (so a
// small file that unpacks to more than any image cannot take the memory), and the messages of a
// plain read otherwise.
// `limit` is the image limit; a test passes a smaller one.
Bytes readGzipImage(std::FILE* file, std::uint64_t fileSize, const ProgressFn& progress,
                    HeaderRule header = HeaderRule::Skip, std::uint64_t limit = kMaxImageSize);

} // namespace zebrin
