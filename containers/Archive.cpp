// Zip, 7z and tar archives and lone files compressed by xz or bzip2, read through libarchive from
// memory. Every file the scanner reads comes through here, so a look at the magic numbers decides
// first whether libarchive is started at all; which format it is then is libarchive's to tell.
#include "containers/FileSystems.h"

#include "common/Error.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace zebrin {

namespace {

using namespace std::string_view_literals;

enum class Magic { None, Zip, SevenZip, Tar, Xz, Bzip2 };

// Members are read in blocks of this size: no more is held past a member's limit.
constexpr std::size_t kBlockBytes = 64 * 1024;

bool hasAt(std::span<const std::uint8_t> file, std::size_t at, std::string_view magic) {
    return file.size() >= at + magic.size() &&
           std::memcmp(file.data() + at, magic.data(), magic.size()) == 0;
}

Magic magicOf(std::span<const std::uint8_t> file) {
    if (hasAt(file, 0, "PK\x03\x04"sv) || hasAt(file, 0, "PK\x05\x06"sv)) // an empty zip: no entry
        return Magic::Zip;
    if (hasAt(file, 0, "7z\xBC\xAF\x27\x1C"sv))
        return Magic::SevenZip;
    if (hasAt(file, 0, "\xFD\x37zXZ\0"sv)) // "\xFD7" would be one escape
        return Magic::Xz;
    // The block size digit too: three letters alone start many a text.
    if (hasAt(file, 0, "BZh"sv) && file.size() > 3 && file[3] >= '1' && file[3] <= '9')
        return Magic::Bzip2;
    if (hasAt(file, 257, "ustar"sv))
        return Magic::Tar;
    return Magic::None;
}

bool compressed(Magic magic) {
    return magic == Magic::Xz || magic == Magic::Bzip2;
}

ContainerKind kindOfMagic(Magic magic) {
    switch (magic) {
    case Magic::SevenZip:
        return ContainerKind::SevenZip;
    case Magic::Tar:
        return ContainerKind::Tar;
    case Magic::Xz:
    case Magic::Bzip2:
        return ContainerKind::Compressed;
    default:
        return ContainerKind::Zip;
    }
}

// The format libarchive found, known once it has read a header.
ContainerKind kindOfFormat(archive* a, ContainerKind fallback) {
    switch (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_ZIP:
        return ContainerKind::Zip;
    case ARCHIVE_FORMAT_7ZIP:
        return ContainerKind::SevenZip;
    case ARCHIVE_FORMAT_TAR:
        return ContainerKind::Tar;
    case ARCHIVE_FORMAT_RAW:
        return ContainerKind::Compressed;
    default:
        return fallback;
    }
}

[[noreturn]] void throwDamaged(archive* a) {
    std::string text = "The archive is damaged";
    // libarchive's reason where it gives one: "Truncated ZIP file data", "ZIP bad CRC: ...".
    if (const char* reason = archive_error_string(a); reason != nullptr && *reason != '\0')
        text += std::string(": ") + reason;
    throw Error(text);
}

[[noreturn]] void throwTooLarge() {
    throw Error("The archive unpacks to more than Zebrin can hold");
}

struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveFree>;

// Zip, 7z and tar are told apart among themselves; behind xz or bzip2 lies a tar or, through the
// raw format, one file. The raw format takes any bytes at all, so it is never offered without a
// decompressor in front. gzip stays the loader's: a .gz is not read here.
ArchiveReader newReader(Magic magic, bool tar) {
    ArchiveReader a(archive_read_new());
    if (!a)
        throw std::bad_alloc();
    if (compressed(magic)) {
        archive_read_support_filter_xz(a.get());
        archive_read_support_filter_bzip2(a.get());
        archive_read_support_format_raw(a.get());
    } else {
        archive_read_support_format_zip(a.get());
        archive_read_support_format_7zip(a.get());
    }
    if (tar)
        archive_read_support_format_tar(a.get());
    return a;
}

// A member's bytes, block by block: the size an entry declares is never trusted (a bomb lies
// about it), so the limits are checked before each block is kept, and the member's storage never
// grows past its limit.
std::vector<std::uint8_t> readMember(archive* a, const ContainerLimits& limits,
                                     std::uint64_t& total, std::vector<std::uint8_t>& block) {
    std::vector<std::uint8_t> bytes;
    for (;;) {
        const la_ssize_t got = archive_read_data(a, block.data(), block.size());
        if (got == 0)
            return bytes;
        if (got < 0)
            throwDamaged(a);
        const auto n = static_cast<std::uint64_t>(got);
        if (bytes.size() + n > limits.memberBytes || total + n > limits.totalBytes)
            throwTooLarge();
        const std::size_t needed = bytes.size() + static_cast<std::size_t>(n);
        if (needed > bytes.capacity())
            bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(
                std::max<std::uint64_t>(needed, std::uint64_t{bytes.capacity()} * 2),
                limits.memberBytes)));
        bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
        total += n;
    }
}

// The name inside as the archive gives it, '/' and all; the raw format's one member has no name
// of its own (libarchive calls it "data"), so it is named "" and its file's name stands for it.
std::string memberNameOf(archive_entry* entry, ContainerKind kind, std::size_t index) {
    if (kind == ContainerKind::Compressed)
        return {};
    const char* name = archive_entry_pathname(entry);
    if (name == nullptr || *name == '\0')
        name = archive_entry_pathname_utf8(entry);
    if (name == nullptr || *name == '\0')
        return "(entry " + std::to_string(index + 1) + " without a name)";
    return name;
}

// The entries of the archive, or nothing where it is no archive after all; whether any entry
// was there at all in `entries`.
std::optional<Unpacked> readEntries(std::span<const std::uint8_t> file, Magic magic, bool tar,
                                    const ContainerLimits& limits, std::size_t& entries) {
    ArchiveReader reader = newReader(magic, tar);
    archive* a = reader.get();
    // The magic numbers say the file is an archive, so one that does not open is damaged.
    const int opened = archive_read_open_memory(a, file.data(), file.size());
    if (opened != ARCHIVE_OK && opened != ARCHIVE_WARN)
        throwDamaged(a);
    // The raw format opens anything: without a decompressor in front it has read the file itself.
    // "BZh" and a digit is a weak sign, which many a file that is no bzip2 stream gives.
    if (compressed(magic) && archive_filter_count(a) < 2) {
        if (magic == Magic::Bzip2)
            return std::nullopt;
        throwDamaged(a);
    }

    Unpacked unpacked;
    unpacked.kind = kindOfMagic(magic);
    std::uint64_t total = 0;
    std::vector<std::uint8_t> block(kBlockBytes);
    for (entries = 0;; ++entries) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(a, &entry);
        if (status == ARCHIVE_EOF)
            break;
        // A warning (a name in a character set that does not convert) still gives the entry.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            throwDamaged(a);
        unpacked.kind = kindOfFormat(a, unpacked.kind);
        // Directories, symbolic links and hard links (another entry's bytes) are not members.
        if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) != nullptr)
            continue;
        std::string name = memberNameOf(entry, unpacked.kind, entries);
        if (archive_entry_is_encrypted(entry)) {
            unpacked.notes.push_back(name + ": encrypted, not read");
            continue;
        }
        Member member;
        member.container = unpacked.kind;
        member.bytes = readMember(a, limits, total, block);
        member.path.push_back(std::move(name));
        unpacked.members.push_back(std::move(member));
    }
    return unpacked;
}

} // namespace

bool looksLikeArchive(std::span<const std::uint8_t> head) {
    return magicOf(head) != Magic::None;
}

std::optional<Unpacked> readArchive(std::span<const std::uint8_t> file,
                                    const ContainerLimits& limits) {
    const Magic magic = magicOf(file);
    if (magic == Magic::None)
        return std::nullopt;
    std::size_t entries = 0;
    std::optional<Unpacked> unpacked = readEntries(file, magic, true, limits, entries);
    // A tar's end is a block of zeros, so libarchive takes any compressed file that starts with
    // 512 zero bytes (a memory image, often) for an empty tar; the raw format would have given
    // an entry. That is the one file, read raw.
    if (unpacked && compressed(magic) && entries == 0)
        unpacked = readEntries(file, magic, false, limits, entries);
    return unpacked;
}

} // namespace zebrin
