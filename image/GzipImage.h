// Images kept gzip-compressed, as emulators save their state files: read decompressed, so that
// the image is what unpacking the file first would give.
#pragma once

#include "image/ImageLoader.h"
#include "image/PiecedBytes.h"
#include "image/ReadErrors.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>

namespace zebrin {

inline constexpr std::uint8_t kGzipMagic[2] = {0x1F, 0x8B};

// Whether the bytes at the file's position start with the gzip magic; the position is kept.
bool startsWithGzipMagic(std::FILE* file);
// Whether `bytes` start with it.
[[nodiscard]] bool startsWithGzipMagic(std::span<const std::uint8_t> bytes);

// Fills `into` with the next compressed bytes and returns how many, 0 at the end; throws Error
// for a read that fails.
using ReadSomeFn = std::function<std::size_t(std::span<std::uint8_t> into)>;

// Decompresses a whole gzip stream read through `read` and applies the header rule to the
// decompressed bytes. `expectedSize` is what the stream says it unpacks to, 0 when unknown, and
// `compressedSize` its own size, 0 when unknown: the buffer is taken at once only where the two
// make the claim believable, and otherwise grows with what really comes out. Throws Error: "The
// compressed file is damaged" for a stream that is not whole gzip (zero bytes after its end, as
// tape and disk tools pad it, are allowed), the too-large message as soon as the image passes
// `limit` (no more than `limit` + 1 bytes are unpacked for it). Where the claim is not believed
// or proves short, the image is gathered in pieces and joined at the end: no more than the image
// and one piece are ever held. `skipped`, where given, gets the header's bytes that the rule
// skipped.
// `unpacking`, where given, is called as the output grows (every few MiB of it), also where one
// read of input unpacks to a great deal, for a caller that has to stay responsive.
Bytes unpackGzip(const ReadSomeFn& read, std::uint64_t expectedSize, std::uint64_t compressedSize,
                 HeaderRule header, std::uint64_t limit = kMaxImageSize, const HoldFn& hold = {},
                 Bytes* skipped = nullptr, const std::function<void()>& unpacking = {});

// unpackGzip of the whole of `file` (from its start, `fileSize` bytes). Progress follows the
// compressed bytes read, as a plain file's follows its bytes, and is told the same percentage
// again while a read unpacks to much; a file that does not end at
// `fileSize` changed while it was read. The messages of a plain read otherwise.
// `limit` is the image limit; a test passes a smaller one.
Bytes readGzipImage(std::FILE* file, std::uint64_t fileSize, const ProgressFn& progress,
                    HeaderRule header = HeaderRule::Skip, std::uint64_t limit = kMaxImageSize,
                    const HoldFn& hold = {}, Bytes* skipped = nullptr);

// unpackGzip of a whole stream held in memory (a member of a container), every byte of it image.
Bytes unpackGzipBytes(std::span<const std::uint8_t> stream, std::uint64_t limit, const HoldFn& hold,
                      const std::function<void()>& unpacking);

// The size the gzip stream of `fileSize` bytes says its last member unpacks to (modulo 2^32),
// read from its trailer; 0 when it cannot be read. The file's position is kept.
[[nodiscard]] std::uint64_t gzipTrailerSize(std::FILE* file, std::uint64_t fileSize);

} // namespace zebrin
