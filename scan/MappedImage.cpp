#include "scan/MappedImage.h"

#include "image/GzipImage.h"
#include "image/ReadErrors.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zebrin::scan {

namespace {

#ifndef _WIN32
// The whole file mapped, when it is a regular file of image size that is no gzip stream;
// nullptr otherwise, and the loader then reads it or says why it cannot.
void* mapPlainFile(const std::filesystem::path& path, std::size_t& size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    void* mapping = nullptr;
    unsigned char magic[2] = {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        static_cast<std::uint64_t>(st.st_size) <= kMaxImageSize &&
        !(::pread(fd, magic, 2, 0) == 2 && magic[0] == kGzipMagic[0] &&
          magic[1] == kGzipMagic[1])) {
        size = static_cast<std::size_t>(st.st_size);
        mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapping == MAP_FAILED)
            mapping = nullptr;
    }
    ::close(fd);
    return mapping;
}
#endif

} // namespace

MappedImage::MappedImage(const std::filesystem::path& path, HeaderRule header) {
#ifndef _WIN32
    mapping_ = mapPlainFile(path, mappedSize_);
    if (mapping_) {
        const auto skip = static_cast<std::size_t>(headerBytes(mappedSize_, header));
        bytes_ = std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(mapping_) + skip,
                                               mappedSize_ - skip);
        return;
    }
#endif
    loaded_ = loadImage(path, {}, header);
    bytes_ = loaded_;
}

MappedImage::~MappedImage() {
#ifndef _WIN32
    if (mapping_)
        ::munmap(mapping_, mappedSize_);
#endif
}

} // namespace zebrin::scan
