#include "image/ImageLoader.h"

#include "common/Error.h"
#include "common/FileError.h"

#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>

namespace zebrin {

namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 20;
constexpr std::uint64_t kMaxImageSize = std::numeric_limits<std::int32_t>::max();

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File openForReading(const std::filesystem::path& path) {
    errno = 0;
#ifdef _WIN32
    std::FILE* f = _wfopen(path.c_str(), L"rb");
#else
    std::FILE* f = std::fopen(path.c_str(), "rb");
#endif
    if (!f)
        throw errno != 0 ? lastFileError() : Error("File not found");
    return File(f);
}

Error tooLarge() { return Error("The file is too large to load as an image (at most 2 GiB)"); }
Error outOfMemory() { return Error("Not enough memory to load this file"); }

} // namespace

int progressPercent(std::uint64_t imageBytesRead, std::uint64_t fileSize) {
    if (fileSize == 0)
        return 0;
    return static_cast<int>(static_cast<double>(imageBytesRead) / static_cast<double>(fileSize) *
                            100.0);
}

Bytes loadImage(const std::filesystem::path& path, const ProgressFn& progress) {
    File file = openForReading(path);

    std::error_code ec;
    const std::uint64_t fileSize = std::filesystem::file_size(path, ec);
    if (ec)
        throw fileError(ec);
    if (fileSize == 0)
        throw Error(kReadBeyondEnd);
    const std::uint64_t skip = fileSize > kImageHeaderSize ? kImageHeaderSize : 0;
    const std::uint64_t expected = fileSize - skip;
    if (expected > kMaxImageSize)
        throw tooLarge();
    if (skip != 0 && std::fseek(file.get(), static_cast<long>(skip), SEEK_SET) != 0)
        throw lastFileError();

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
        const std::size_t got = std::fread(image.data() + n, 1, want, file.get());
        report(n, n + got);
        n += got;
        if (got < want && std::ferror(file.get()))
            throw errno != 0 ? lastFileError() : Error("I/O error 0");
        return got == want;
    };
    try {
        image.resize(static_cast<std::size_t>(expected));
        bool more = true;
        while (more && n < expected)
            more = readBlock(std::min<std::size_t>(kBlockSize, expected - n));
        // The file may have grown since its size was taken: take what it holds now.
        Bytes block;
        while (more) {
            block.resize(kBlockSize);
            errno = 0;
            const std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
            if (got < block.size() && std::ferror(file.get()))
                throw errno != 0 ? lastFileError() : Error("I/O error 0");
            if (n + got > kMaxImageSize)
                throw tooLarge();
            image.insert(image.end(), block.begin(), block.begin() + static_cast<long>(got));
            report(n, n + got);
            n += got;
            more = got == block.size();
        }
    } catch (const std::bad_alloc&) {
        throw outOfMemory();
    } catch (const std::length_error&) {
        throw outOfMemory();
    }
    // A file emptied while it was read has nothing to read at the read position.
    if (n == 0)
        throw Error(kReadBeyondEnd);
    image.resize(static_cast<std::size_t>(n));
    image.shrink_to_fit();
    return image;
}

} // namespace zebrin
