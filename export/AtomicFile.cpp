#include "export/AtomicFile.h"

#include "common/Error.h"
#include "common/FileError.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>
#include <random>
#include <set>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zebrin {

namespace fs = std::filesystem;

namespace {

std::error_code errnoCode(int code) {
    return std::error_code(code, std::generic_category());
}

// The few file calls the writer needs, on the C library of each platform.
#ifdef _WIN32
int openExclusive(const fs::path& p) {
    return ::_wopen(p.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
long long writeSome(int fd, const std::uint8_t* data, std::size_t size) {
    const auto chunk = static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30));
    return ::_write(fd, data, chunk);
}
int flushToDisk(int fd) {
    return ::_commit(fd);
}
int closeFile(int fd) {
    return ::_close(fd);
}
bool isWritable(const fs::path& p) {
    return ::_waccess(p.c_str(), 2) == 0;
}
void copyOwnerAndPermissions(int, const fs::path&) {}
// MoveFile without the replace flag refuses an existing target.
void moveIntoPlaceUnlessThere(const fs::path& from, const fs::path& to) {
    if (::_wrename(from.c_str(), to.c_str()) != 0)
        throw lastFileError();
}
void flushFolder(const fs::path&) {}
#else
int openExclusive(const fs::path& p) {
    return ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
long long writeSome(int fd, const std::uint8_t* data, std::size_t size) {
    return ::write(fd, data, std::min<std::size_t>(size, SSIZE_MAX));
}
int flushToDisk(int fd) {
    return ::fsync(fd);
}
int closeFile(int fd) {
    return ::close(fd);
}
// Whether the file may be replaced. A file with no write permission bits at all was made
// read-only on purpose, and stays so also for root, whom access() lets write anything.
bool isWritable(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0 && (st.st_mode & 0222) == 0) {
        errno = EACCES;
        return false;
    }
    return ::access(p.c_str(), W_OK) == 0;
}

// A replaced file keeps its owner and group where this process may set them (the owner only as
// root; a group it belongs to as anyone), and its mode, as if it had been overwritten in place.
// The mode goes last, as a change of owner clears the set-user-ID bits.
void copyOwnerAndPermissions(int fd, const fs::path& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0)
        return;
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) [[maybe_unused]]
        const int groupOnly = ::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    ::fchmod(fd, st.st_mode & 07777);
}

// The new file takes the target's name only if no file has it: a hard link fails where the name
// is taken. The temporary name is removed by its owner afterwards.
void moveIntoPlaceUnlessThere(const fs::path& from, const fs::path& to) {
    if (::link(from.c_str(), to.c_str()) == 0)
        return;
    if (errno == EEXIST)
        throw FileExistsError();
    // A file system without hard links: the name is checked, then taken.
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP)
        throw lastFileError();
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec)))
        throw FileExistsError();
    fs::rename(from, to, ec);
    if (ec)
        throw fileError(ec);
}

// Makes the rename itself durable; a folder that cannot be synced changes nothing for the user.
void flushFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
#endif

std::error_code writeAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const long long n = writeSome(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errnoCode(errno);
        }
        if (n == 0)
            return std::make_error_code(std::errc::no_space_on_device);
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

// The temporary files that exist now. The lock is held while one is made or moved into place,
// so that removeTemporaryFiles sees each either before it is made or as a file to remove.
struct LiveTempFiles {
    std::mutex lock;
    std::set<fs::path> paths;
};

LiveTempFiles& liveTempFiles() {
    static LiveTempFiles* live = new LiveTempFiles; // never destroyed: a signal may come at exit
    return *live;
}

// The temporary file beside the target; removed again unless it was moved into place.
class TempFile {
public:
    explicit TempFile(const fs::path& target) {
        const std::lock_guard held(liveTempFiles().lock);
        const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
        static std::atomic<unsigned> counter{0};
        std::random_device rd;
        // A short name of its own, so that a target whose name is as long as the file system
        // allows can still be saved.
        for (int attempt = 0; attempt < 100; ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, ".zebrin-%08x.tmp", rd() ^ (counter++ * 2654435761u));
            path_ = folder / name;
            fd_ = openExclusive(path_);
            if (fd_ >= 0) {
                liveTempFiles().paths.insert(path_);
                return;
            }
            if (errno != EEXIST)
                throw lastFileError();
        }
        throw fileError(std::make_error_code(std::errc::file_exists));
    }
    ~TempFile() {
        if (fd_ >= 0)
            closeFile(fd_);
        const std::lock_guard held(liveTempFiles().lock);
        if (!path_.empty()) {
            std::error_code ignored;
            fs::remove(path_, ignored);
            liveTempFiles().paths.erase(path_);
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int fd() const { return fd_; }
    const fs::path& path() const { return path_; }

    void close() {
        const int fd = fd_;
        fd_ = -1;
        if (closeFile(fd) != 0)
            throw lastFileError();
    }
    // Runs `move`, which takes the file to its place, while no removeTemporaryFiles can run.
    template <class Move> void moveIntoPlace(const Move& move) {
        const std::lock_guard held(liveTempFiles().lock);
        move();
        liveTempFiles().paths.erase(path_);
        path_.clear();
    }

private:
    fs::path path_;
    int fd_ = -1;
};

// A link is followed, so that saving through it replaces or creates the file it names, not the
// link; also a link to a file that does not exist yet. A loop of links is refused.
fs::path resolveLink(const fs::path& path) {
    fs::path at = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(at, ec)))
            return at;
        const fs::path to = fs::read_symlink(at, ec);
        if (ec)
            throw fileError(ec);
        at = to.is_absolute() ? to : at.parent_path() / to;
    }
    throw fileError(std::make_error_code(std::errc::too_many_symbolic_link_levels));
}

} // namespace

FileExistsError::FileExistsError()
    : Error(fileErrorText(std::make_error_code(std::errc::file_exists))) {}

void removeTemporaryFiles() {
    LiveTempFiles& live = liveTempFiles();
    live.lock.lock(); // kept: no write goes on after this
    for (const fs::path& p : live.paths) {
#ifdef _WIN32
        ::_wunlink(p.c_str());
#else
        ::unlink(p.c_str());
#endif
    }
    live.paths.clear();
}

void writeFileAtomically(const fs::path& path, std::span<const std::uint8_t> bytes,
                         Existing existing, Links links) {
    writeFileAtomically(
        path, bytes,
        [](std::span<const std::uint8_t> all, const FileChunkWriter& writeToFile) {
            return writeToFile(all);
        },
        existing, links);
}

void writeFileAtomically(const fs::path& givenPath, std::span<const std::uint8_t> bytes,
                         const FileWriteStep& writeStep, Existing existing, Links links) {
    if (givenPath.filename().empty())
        throw fileError(std::make_error_code(std::errc::invalid_argument));
    const fs::path path = links == Links::Follow ? resolveLink(givenPath) : givenPath;
    // Refused up front so that nothing is created: the rename would fail on a folder, and on a
    // read-only file it would succeed, against the wish of whoever made it read-only.
    std::error_code ec;
    const fs::file_status status =
        links == Links::Follow ? fs::status(path, ec) : fs::symlink_status(path, ec);
    const bool link = fs::is_symlink(status);
    if (fs::is_directory(status))
        throw fileError(std::make_error_code(std::errc::is_a_directory));
    const bool replacing = fs::exists(status);
    if (replacing && existing == Existing::Keep)
        throw FileExistsError();
    // A pipe or a device is no file to replace: moving a new file over it would take away
    // whatever it connects to (as root, even a node like /dev/null).
    if (replacing && !link && !fs::is_regular_file(status))
        throw fileError(std::make_error_code(std::errc::permission_denied));
    if (replacing && !link && !isWritable(path))
        throw lastFileError();

    TempFile temp(path);
    if (replacing && !link)
        copyOwnerAndPermissions(temp.fd(), path);
    const FileChunkWriter writeToFile = [fd = temp.fd()](std::span<const std::uint8_t> chunk) {
        return writeAll(fd, chunk);
    };
    if (const std::error_code writeError = writeStep(bytes, writeToFile))
        throw fileError(writeError);
    if (flushToDisk(temp.fd()) != 0)
        throw lastFileError();
    temp.close();

    if (existing == Existing::Keep) {
        // Linked into place, which fails where a file of that name has appeared meanwhile.
        temp.moveIntoPlace([&] {
            moveIntoPlaceUnlessThere(temp.path(), path);
            std::error_code ignored;
            fs::remove(temp.path(), ignored);
        });
    } else {
        // A rename replaces a link itself, never the file it names.
        temp.moveIntoPlace([&] {
            fs::rename(temp.path(), path, ec);
            if (ec)
                throw fileError(ec);
        });
    }
    flushFolder(path.has_parent_path() ? path.parent_path() : fs::path("."));
}

} // namespace zebrin
