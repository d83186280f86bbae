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

// A tar header's checksum (bytes 148-155, octal) is the sum of its 512 bytes with those eight
// taken as spaces: "ustar" at 257 alone is met in files that are no tar.
bool tarChecksumHolds(std::span<const std::uint8_t> file) {
    constexpr std::size_t kHeader = 512, kSum = 148, kSumLength = 8;
    if (file.size() < kHeader)
        return false;
    // Some old writers summed the bytes as signed: either sum is the header's.
    std::uint32_t sum = 0;
    std::int32_t signedSum = 0;
    for (std::size_t i = 0; i < kHeader; ++i) {
        const std::uint8_t b = i >= kSum && i < kSum + kSumLength ? ' ' : file[i];
        sum += b;
        signedSum += static_cast<std::int8_t>(b);
    }
    std::uint32_t stated = 0;
    std::size_t at = kSum;
    while (at < kSum + kSumLength && file[at] == ' ')
        ++at;
    const std::size_t digitsFrom = at;
    for (; at < kSum + kSumLength && file[at] >= '0' && file[at] <= '7'; ++at)
        stated = stated * 8 + (file[at] - '0');
    if (at == digitsFrom)
        return false;
    // The digits end in a NUL or a space, or fill the field.
    if (at < kSum + kSumLength && file[at] != 0 && file[at] != ' ')
        return false;
    return stated == sum || static_cast<std::int32_t>(stated) == signedSum;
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
    if (hasAt(file, 257, "ustar"sv) && tarChecksumHolds(file))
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

// libarchive's reason where it gives one, in brackets: " (Truncated ZIP file data)".
std::string reasonOf(archive* a) {
    if (const char* reason = archive_error_string(a); reason != nullptr && *reason != '\0')
        return std::string(" (") + reason + ")";
    return {};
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
// about it), so the budget is asked before each block is kept, and the member's storage never
// grows past its limit. Nothing where its data is damaged.
std::optional<std::vector<std::uint8_t>> readMember(archive* a, UnpackBudget& budget,
                                                    std::vector<std::uint8_t>& block) {
    std::vector<std::uint8_t> bytes;
    const std::uint64_t memberLimit = budget.limits().memberBytes;
    for (;;) {
        const la_ssize_t got = archive_read_data(a, block.data(), block.size());
        if (got == 0)
            return bytes;
        if (got < 0) {
            budget.giveBack(bytes.size());
            return std::nullopt;
        }
        const auto n = static_cast<std::uint64_t>(got);
        budget.take(n, bytes.size());
        const std::size_t needed = bytes.size() + static_cast<std::size_t>(n);
        if (needed > bytes.capacity())
            bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(
                std::max<std::uint64_t>(needed, std::uint64_t{bytes.capacity()} * 2),
                memberLimit)));
        bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
        budget.pause();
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

// What is said of an archive that does not open: its file is taken as it is.
std::string notOpened(std::string_view kind, archive* a) {
    return "not read as " + std::string(kind) + reasonOf(a) + "; taken as the file it is";
}

std::string_view articleAndName(Magic magic) {
    switch (magic) {
    case Magic::Zip:
        return "a zip archive";
    case Magic::SevenZip:
        return "a 7z archive";
    case Magic::Tar:
        return "a tar archive";
    default:
        return "a compressed file";
    }
}

// The entries of the archive, or nothing where it is no archive after all; whether any entry
// was there at all in `entries`. Damage ends the reading: the members before it are kept.
std::optional<Unpacked> readEntries(std::span<const std::uint8_t> file, Magic magic, bool tar,
                                    UnpackBudget& budget, std::size_t& entries) {
    ArchiveReader reader = newReader(magic, tar);
    archive* a = reader.get();
    Unpacked unpacked;
    unpacked.kind = kindOfMagic(magic);
    entries = 0;
    // The magic numbers say the file is an archive: one that does not open is the file it is.
    const int opened = archive_read_open_memory(a, file.data(), file.size());
    if (opened != ARCHIVE_OK && opened != ARCHIVE_WARN) {
        unpacked.notes.push_back(notOpened(articleAndName(magic), a));
        return unpacked;
    }
    // The raw format opens anything: without a decompressor in front it has read the file itself.
    // "BZh" and a digit is a weak sign, which many a file that is no bzip2 stream gives.
    if (compressed(magic) && archive_filter_count(a) < 2) {
        if (magic == Magic::Bzip2)
            return std::nullopt;
        unpacked.notes.push_back(notOpened(articleAndName(magic), a));
        return unpacked;
    }

    std::vector<std::uint8_t> block(kBlockBytes);
    std::string last;      // the name of the last entry read
    bool cutShort = false; // its data was damaged: what comes after it is lost with it
    for (;; ++entries) {
        budget.pause();
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(a, &entry);
        if (status == ARCHIVE_EOF)
            break;
        // A warning (a name in a character set that does not convert) still gives the entry.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            if (entries == 0)
                unpacked.notes.push_back(notOpened(articleAndName(magic), a));
            else if (cutShort)
                unpacked.notes.back() += "; the archive ends there";
            else
                unpacked.notes.push_back("the archive is damaged after " + last + reasonOf(a) +
                                         "; what follows is lost");
            break;
        }
        unpacked.kind = kindOfFormat(a, unpacked.kind);
        // Directories, symbolic links and hard links (another entry's bytes) are not members.
        if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) != nullptr) {
            last = memberNameOf(entry, unpacked.kind, entries);
            cutShort = false;
            continue;
        }
        std::string name = memberNameOf(entry, unpacked.kind, entries);
        last = name.empty() ? "its data" : name;
        cutShort = false;
        if (archive_entry_is_encrypted(entry)) {
            unpacked.notes.push_back(name + ": encrypted, not read");
            continue;
        }
        std::optional<std::vector<std::uint8_t>> bytes = readMember(a, budget, block);
        if (!bytes) {
            // Its bytes are not what was put in: a tune cut or changed in them is no tune.
            unpacked.notes.push_back(last + ": damaged" + reasonOf(a) + "; left out");
            cutShort = true;
            continue;
        }
        Member member;
        member.container = unpacked.kind;
        member.bytes = std::move(*bytes);
        member.path.push_back(std::move(name));
        unpacked.members.push_back(std::move(member));
    }
    return unpacked;
}

} // namespace

bool looksLikeArchive(std::span<const std::uint8_t> head) {
    return magicOf(head) != Magic::None;
}

std::optional<Unpacked> readArchive(std::span<const std::uint8_t> file, UnpackBudget& budget) {
    const Magic magic = magicOf(file);
    if (magic == Magic::None)
        return std::nullopt;
    std::size_t entries = 0;
    std::optional<Unpacked> unpacked = readEntries(file, magic, true, budget, entries);
    // A tar's end is a block of zeros, so libarchive takes any compressed file that starts with
    // 512 zero bytes (a memory image, often) for an empty tar; the raw format would have given
    // an entry. That is the one file, read raw.
    if (unpacked && compressed(magic) && entries == 0 && unpacked->notes.empty())
        unpacked = readEntries(file, magic, false, budget, entries);
    return unpacked;
}

} // namespace zebrin
