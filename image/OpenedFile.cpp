#include "image/OpenedFile.h"

#include <cerrno>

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

Error folderRefused() {
    return fileError(std::error_code(EISDIR, std::generic_category()));
}

#ifndef _WIN32
// What open() answers for a special file it cannot open at all: a socket (ENXIO on Linux,
// EOPNOTSUPP elsewhere), a device without its driver.
bool specialFileError(int code) {
    return code == ENXIO || code == ENODEV || code == EOPNOTSUPP;
}
#endif

} // namespace

Error OpenedFile::systemError(int code) const {
    return Error(wording_(std::error_code(code, std::generic_category())));
}

OpenedFile::~OpenedFile() {
    if (file_)
        std::fclose(file_);
}

#ifdef _WIN32

OpenedFile::OpenedFile(const std::filesystem::path& path, FileErrorWording wording)
    : wording_(wording) {
    errno = 0;
    file_ = _wfopen(path.c_str(), L"rb");
    if (!file_)
        throw errno != 0 ? systemError(errno) : systemError(ENOENT);
    const auto refuse = [this](Error e) {
        std::fclose(file_);
        return e;
    };
    struct _stat64 st {};
    if (_fstat64(_fileno(file_), &st) != 0)
        throw refuse(systemError(errno));
    if ((st.st_mode & _S_IFMT) == _S_IFDIR)
        throw refuse(folderRefused());
    if ((st.st_mode & _S_IFMT) != _S_IFREG)
        throw refuse(notRegularFile());
    size_ = static_cast<std::uint64_t>(st.st_size);
}

std::size_t OpenedFile::readAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
    const std::lock_guard lock(seeking_);
    if (_fseeki64(file_, static_cast<__int64>(offset), SEEK_SET) != 0)
        throw systemError(errno);
    const std::size_t got = std::fread(into.data(), 1, into.size(), file_);
    if (got < into.size() && std::ferror(file_))
        throw systemError(errno);
    return got;
}

#else

// Opened without blocking: opening a pipe that nobody writes to would wait for a writer
// forever. Only a regular file has a size to read up to, so anything else (a pipe, a device
// that never ends) is refused before a byte is read.
OpenedFile::OpenedFile(const std::filesystem::path& path, FileErrorWording wording)
    : wording_(wording) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        struct stat st {};
        if (specialFileError(code) && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            throw notRegularFile();
        throw systemError(code);
    }
    const auto refuse = [fd](Error e) {
        ::close(fd);
        return e;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw refuse(systemError(errno));
    if (S_ISDIR(st.st_mode))
        throw refuse(folderRefused());
    if (!S_ISREG(st.st_mode))
        throw refuse(notRegularFile());
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        throw refuse(systemError(errno));
    file_ = ::fdopen(fd, "rb");
    if (!file_)
        throw refuse(systemError(errno));
    size_ = static_cast<std::uint64_t>(st.st_size);
}

OpenedFile::OpenedFile(int descriptor, std::uint64_t sizeWhenOpened) : size_(sizeWhenOpened) {
    // The stream reads from the start, wherever the descriptor was left.
    if (descriptor < 0 || ::lseek(descriptor, 0, SEEK_SET) != 0 ||
        !(file_ = ::fdopen(descriptor, "rb"))) {
        const Error e = systemError(descriptor < 0 ? EBADF : errno);
        if (descriptor >= 0)
            ::close(descriptor);
        throw e;
    }
}

std::size_t OpenedFile::readAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
    for (;;) {
        const ssize_t n =
            ::pread(::fileno(file_), into.data(), into.size(), static_cast<off_t>(offset));
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            throw systemError(errno);
    }
}

#endif

} // namespace zebrin
