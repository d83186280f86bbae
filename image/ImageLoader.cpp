#include "image/ImageLoader.h"

#include "common/Allocation.h"
#include "common/Error.h"
#include "common/FileError.h"
#include "common/HugePages.h"
#include "image/GzipImage.h"
#include "image/ReadErrors.h"

#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>

#ifdef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zebrin {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

#ifdef _WIN32
File openFile(const std::filesystem::path& path, std::uint64_t& size) {
    errno = 0;
    std::FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f)
        throw errno != 0 ? lastFileError() : Error("File not found");
    File file(f);
    struct _stat64 st {};
    if (_fstat64(_fileno(f), &st) != 0)
        throw lastFileError();
    if ((st.st_mode & _S_IFMT) != _S_IFREG)
        throw fileError(std::make_error_code(std::errc::permission_denied));
    size = static_cast<std::uint64_t>(st.st_size);
    return file;
}
#else
// Opened without blocking: opening a pipe that nobody writes to would wait for a writer
// forever. Only a regular file has a size to read up to, so anything else (a pipe, a device
// that never ends) is refused before a byte is read; the size comes from the file opened, not
// from whatever bears its name by then.
File openFile(const std::filesystem::path& path, std::uint64_t& size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw lastFileError();
    const auto refuse = [fd](int code) {
        ::close(fd);
        return fileError(std::error_code(code, std::generic_category()));
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw refuse(errno);
    if (!S_ISREG(st.st_mode))
        throw refuse(S_ISDIR(st.st_mode) ? EISDIR : EACCES);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f)
        throw refuse(errno);
    size = static_cast<std::uint64_t>(st.st_size);
    return File(f);
}
#endif

} // namespace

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
    std::uint64_t fileSize = 0;
    File file = openFile(path, fileSize);
    if (fileSize == 0)
        throw Error(kReadBeyondEnd);
    if (startsWithGzipMagic(file.get()))
        return readGzipImage(file.get(), fileSize, progress, header, kMaxImageSize, {}, skipped);
    const std::uint64_t skip = headerBytes(fileSize, header);
    const std::uint64_t expected = fileSize - skip;
    if (expected > kMaxImageSize)
        throw tooLarge();
    if (skipped) {
        skipped->resize(static_cast<std::size_t>(skip));
        errno = 0;
        if (std::fread(skipped->data(), 1, skipped->size(), file.get()) != skipped->size())
            throw std::ferror(file.get()) ? readError() : changedWhileRead();
    } else if (skip != 0 && std::fseek(file.get(), static_cast<long>(skip), SEEK_SET) != 0) {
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
        const std::size_t got = std::fread(image.data() + n, 1, want, file.get());
        report(n, n + got);
        n += got;
        if (got < want && std::ferror(file.get()))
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
    if (!atEnd(file.get()))
        throw changedWhileRead();
    return image;
}

} // namespace zebrin
