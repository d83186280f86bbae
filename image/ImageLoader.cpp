#include "image/ImageLoader.h"

#include "common/Allocation.h"
#include "common/Error.h"
#include "common/FileError.h"
#include "common/HugePages.h"
#include "image/GzipImage.h"
#include "image/OpenedFile.h"
#include "image/ReadErrors.h"

#include <cerrno>
#include <cstdio>
#include <limits>
#include <new>

namespace zebrin {

int progressPercent(std::uint64_t imageBytesRead, std::uint64_t fileSize) {
    if (fileSize == 0)
        return 0;
    // A file that grows while it is read passes its size: the bar ends at 100.
    if (imageBytesRead >= fileSize)
        return 100;
    return static_cast<int>(static_cast<double>(imageBytesRead) / static_cast<double>(fileSize) *
                            100.0);
}

Bytes loadImage(const std::filesystem::path& path, const ProgressFn& progress, HeaderRule header,
                Bytes* skipped) {
    const OpenedFile file(path);
    const std::uint64_t fileSize = file.sizeWhenOpened();
    std::FILE* const stream = file.stream();
    if (fileSize == 0)
        throw Error(kReadBeyondEnd);
    if (startsWithGzipMagic(stream))
        return readGzipImage(stream, fileSize, progress, header, kMaxImageSize, {}, skipped);
    const std::uint64_t skip = headerBytes(fileSize, header);
    const std::uint64_t expected = fileSize - skip;
    if (expected > kMaxImageSize)
        throw tooLarge();
    if (skipped) {
        skipped->resize(static_cast<std::size_t>(skip));
        errno = 0;
        if (std::fread(skipped->data(), 1, skipped->size(), stream) != skipped->size())
            throw std::ferror(stream) ? readError() : changedWhileRead();
    } else if (skip != 0 && std::fseek(stream, static_cast<long>(skip), SEEK_SET) != 0) {
        throw lastFileError();
    }

    Bytes image;
    std::uint64_t n = 0;
    const auto report = [&](std::uint64_t from, std::uint64_t to) {
        if (!progress)
            return;
        for (std::uint64_t m = (from / kProgressStep + 1) * kProgressStep; m <= to;
             m += kProgressStep)
            progress(progressPercent(m, fileSize));
    };
    // Reads up to `want` bytes at image[n]; false at the end of the file.
    const auto readBlock = [&](std::size_t want) {
        errno = 0;
        const std::size_t got = std::fread(image.data() + n, 1, want, stream);
        report(n, n + got);
        n += got;
        if (got < want && std::ferror(stream))
            throw readError();
        return got == want;
    };
    // The buffer is taken whole up front, so that running out of memory shows before anything is
    // read, but its bytes are first touched block by block as they are read: a large image
    // shows progress from its first block on instead of after a long pause to clear its memory.
    try {
        beforeAllocating(LargeBuffer::Image);
        image.reserve(static_cast<std::size_t>(expected));
        adviseHugePages(image.data(), image.capacity());
    } catch (const std::bad_alloc&) {
        throw outOfMemory();
    } catch (const std::length_error&) {
        throw outOfMemory();
    }
    // A file cut short or grown while it is read is no image of anything: it is refused rather
    // than loaded in part.
    while (n < expected) {
        const std::size_t want = std::min<std::size_t>(kReadBlockSize, expected - n);
        image.resize(static_cast<std::size_t>(n) + want); // within the capacity: no allocation
        if (!readBlock(want))
            throw changedWhileRead();
    }
    if (!atEnd(stream))
        throw changedWhileRead();
    return image;
}

} // namespace zebrin
