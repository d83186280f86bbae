#include "scan/ImageFile.h"

#include "common/Allocation.h"
#include "common/FileError.h"
#include "common/HugePages.h"
#include "containers/Container.h"
#include "image/GzipImage.h"
#include "image/OpenedFile.h"
#include "image/PiecedBytes.h"
#include "image/ReadErrors.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>

#include <fcntl.h>
#include <unistd.h>

namespace zebrin::scan {

namespace {

Error systemError(int code) {
    return Error(fileErrorTextOf(std::error_code(code, std::generic_category())));
}

std::unique_ptr<std::uint8_t[]> takeBuffer(std::uint64_t size) {
    try {
        beforeAllocating(LargeBuffer::Image);
        std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[static_cast<std::size_t>(size)]);
        adviseHugePages(buffer.get(), static_cast<std::size_t>(size));
        return buffer;
    } catch (const std::bad_alloc&) {
        throw outOfMemory();
    }
}

// The bytes a container is told by, at most.
constexpr std::size_t kContainerHead = 512;

// Whether `image` (of a file read to be unpacked) may be a container, whose files are searched
// rather than the file as it lies.
bool mayHoldFiles(std::span<const std::uint8_t> image, Reading reading) {
    return reading == Reading::Unpacked &&
           mayBeContainer(image.first(std::min(image.size(), kContainerHead)), image.size());
}

// A regular file read at its size when opened, on several threads at once: each reads a stretch
// and searches it. A read that comes short, or a byte past the end, is a file that changed.
ImageFile readPlain(const OpenedFile& opened, Reading reading, unsigned threads,
                    MemoryBudget::Lease& lease) {
    const std::uint64_t size = opened.sizeWhenOpened();
    if (size > kMaxImageSize)
        throw tooLarge();
    lease.hold(size);
    ImageFile file;
    file.plain = takeBuffer(size);
    file.image = std::span<const std::uint8_t>(file.plain.get(), static_cast<std::size_t>(size));
    std::uint8_t* buffer = file.plain.get();
    const auto fill = [&](std::size_t from, std::size_t to) {
        while (from < to) {
            const std::size_t n = opened.readAt(from, std::span(buffer + from, to - from));
            if (n == 0)
                throw changedWhileRead();
            from += n;
        }
    };
    const std::size_t head = std::min<std::size_t>(static_cast<std::size_t>(size), kContainerHead);
    fill(0, head);
    if (mayHoldFiles(file.image, reading)) {
        fill(head, static_cast<std::size_t>(size));
        file.searched = false;
    } else {
        file.signatures =
            findSignatures(file.image, threads, [&](std::size_t from, std::size_t to) {
                fill(std::max(from, head), to);
            });
    }
    std::uint8_t past = 0;
    if (opened.readAt(size, std::span(&past, 1)) != 0)
        throw changedWhileRead();
    lease.hold(size + file.signatures.size() * sizeof(Offset));
    return file;
}

// An image read whole into memory, `file.image` its bytes: searched unless it may hold files.
ImageFile searched(ImageFile file, Reading reading, unsigned threads, MemoryBudget::Lease& lease) {
    file.searched = !mayHoldFiles(file.image, reading);
    if (file.searched)
        file.signatures = findSignatures(file.image, threads);
    lease.hold(file.image.size() + file.signatures.size() * sizeof(Offset));
    return file;
}

// The same for bytes held in a buffer (unpacked from gzip where `compressed`).
ImageFile fromMemory(Bytes bytes, bool compressed, Reading reading, unsigned threads,
                     MemoryBudget::Lease& lease) {
    ImageFile file;
    file.compressed = compressed;
    file.unpacked = std::move(bytes);
    file.image = file.unpacked;
    return searched(std::move(file), reading, threads, lease);
}

// An empty stream inside the gzip file is an empty image, as an empty file is.
template <class Unpack> Bytes unpackedOrEmpty(const Unpack& unpack) {
    try {
        return unpack();
    } catch (const Error& e) {
        if (std::string(e.what()) == kReadBeyondEnd)
            return {};
        throw;
    }
}

ImageFile readGzipFile(const OpenedFile& opened, unsigned threads, MemoryBudget::Lease& lease) {
    const HoldFn hold = [&](std::uint64_t bytes) { lease.hold(bytes); };
    return fromMemory(unpackedOrEmpty([&] {
                          return readGzipImage(opened.stream(), opened.sizeWhenOpened(), {},
                                               HeaderRule::None, kMaxImageSize, hold);
                      }),
                      true, Reading::Unpacked, threads, lease);
}

// What readImageFile reads once it has opened a file.
ImageFile readOpened(const OpenedFile& opened, Reading reading, unsigned threads,
                     MemoryBudget::Lease& lease) {
    std::uint8_t magic[2] = {};
    if (reading == Reading::Unpacked && opened.sizeWhenOpened() >= 2 &&
        opened.readAt(0, magic) == 2 && startsWithGzipMagic(magic))
        return readGzipFile(opened, threads, lease);
    return readPlain(opened, reading, threads, lease);
}

// What a pipe on standard input is asked to hold: the most an unprivileged program may ask for,
// as Linux sets it by default.
constexpr int kPipeBytes = 1 << 20;

// Standard input, read to its end: no size is known before, so the buffer grows as it fills.
ImageFile readStream(int fd, Reading reading, unsigned threads, MemoryBudget::Lease& lease) {
    const auto readSome = [fd](std::span<std::uint8_t> into) -> std::size_t {
        for (;;) {
            const ssize_t n = ::read(fd, into.data(), into.size());
            if (n >= 0)
                return static_cast<std::size_t>(n);
            if (errno != EINTR)
                throw systemError(errno);
        }
    };
    const HoldFn hold = [&](std::uint64_t bytes) { lease.hold(bytes); };
    std::uint8_t magic[2] = {};
    std::size_t have = 0;
    while (have < 2) {
        const std::size_t n = readSome(std::span(magic + have, 2 - have));
        if (n == 0)
            break;
        have += n;
    }
    if (reading == Reading::Unpacked && have == 2 && startsWithGzipMagic(magic)) {
        bool magicGiven = false;
        const ReadSomeFn read = [&](std::span<std::uint8_t> into) -> std::size_t {
            if (!magicGiven) {
                magicGiven = true;
                into[0] = magic[0];
                into[1] = magic[1];
                return 2;
            }
            return readSome(into);
        };
        return fromMemory(unpackedOrEmpty([&] {
                              return unpackGzip(read, 0, 0, HeaderRule::None, kMaxImageSize, hold);
                          }),
                          true, Reading::Unpacked, threads, lease);
    }
    // The reads land where the last one ended, in memory made ready ahead of them: as fast as
    // the stream comes, however short the reads (a pipe gives 64 KiB at a time).
    if (std::unique_ptr<StreamedBytes> streamed = StreamedBytes::reserve(kMaxImageSize, hold)) {
        // A pipe that holds more takes fewer turns of its writer and reader: as much as the
        // system lets anyone ask for.
        ::fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
        std::span<std::uint8_t> room = streamed->room();
        std::copy(magic, magic + have, room.begin());
        streamed->produced(have);
        for (;;) {
            const std::size_t n = readSome(streamed->room());
            if (n == 0)
                break;
            streamed->produced(n);
        }
        ImageFile file;
        file.image = streamed->finish();
        file.streamed = std::move(streamed);
        return searched(std::move(file), reading, threads, lease);
    }
    // Where so much address space cannot be had, in pieces joined once at the end: linear in what
    // is read, and never holding the image twice.
    PiecedBytes pieces(PiecedBytes::kPieceBytes, kMaxImageSize, hold);
    std::span<std::uint8_t> room = pieces.room();
    std::copy(magic, magic + have, room.begin());
    pieces.produced(have);
    for (;;) {
        const std::size_t n = readSome(pieces.room());
        if (n == 0)
            break;
        pieces.produced(n);
    }
    return fromMemory(pieces.take(), false, reading, threads, lease);
}

} // namespace

std::string fileErrorTextOf(std::error_code ec) {
    if (ec == std::errc::too_many_symbolic_link_levels)
        return "Too many levels of symbolic links";
    return fileErrorText(ec);
}

bool isStandardInput(const std::filesystem::path& path) {
    return path == "-";
}

ImageFile readImageFile(const std::filesystem::path& path, Reading reading, unsigned threads,
                        MemoryBudget::Lease& lease) {
    try {
        if (isStandardInput(path))
            return readStream(STDIN_FILENO, reading, threads, lease);
        const OpenedFile opened(path, fileErrorTextOf);
        return readOpened(opened, reading, threads, lease);
    } catch (const std::bad_alloc&) {
        throw outOfMemory();
    }
}

ImageFile readOpenedFile(int fd, std::uint64_t sizeWhenOpened, Reading reading, unsigned threads,
                         MemoryBudget::Lease& lease) {
    // A copy of the descriptor, which the caller keeps.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        throw systemError(errno);
    const OpenedFile opened(own, sizeWhenOpened);
    return readOpened(opened, reading, threads, lease);
}

} // namespace zebrin::scan
