// Archives as containers: each archive is written here with libarchive's own writer, so the
// members it must give are the ones put in; damaged ones are made from good ones.
#include "common/Error.h"
#include "containers/Container.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zebrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes textBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Bytes that deflate, but not to nothing: a byte pattern with some variety.
Bytes pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 7 + seed) % 13 + (i / 97) * seed);
    return bytes;
}

using Make = std::function<Bytes()>;

struct Entry {
    std::string name;
    Bytes bytes;
    unsigned type = AE_IFREG; // AE_IFDIR, AE_IFLNK
    Make made = {};           // an archive inside, made when the outer one is written
};

// How an archive is written: its format, its options, the compressions in front of it.
struct Writer {
    int (*format)(archive*);
    const char* options = nullptr;
    std::vector<int (*)(archive*)> filters = {};
    const char* passphrase = nullptr; // where the options ask for encryption
};

la_ssize_t appendTo(archive*, void* out, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    static_cast<Bytes*>(out)->insert(static_cast<Bytes*>(out)->end(), bytes, bytes + size);
    return static_cast<la_ssize_t>(size);
}

Bytes written(const Writer& writer, const std::vector<Entry>& entries) {
    Bytes out;
    archive* a = archive_write_new();
    EXPECT_EQ(writer.format(a), ARCHIVE_OK);
    for (const auto& filter : writer.filters)
        EXPECT_EQ(filter(a), ARCHIVE_OK);
    if (writer.options != nullptr) {
        EXPECT_EQ(archive_write_set_options(a, writer.options), ARCHIVE_OK);
    }
    if (writer.passphrase != nullptr) {
        EXPECT_EQ(archive_write_set_passphrase(a, writer.passphrase), ARCHIVE_OK);
    }
    archive_write_set_bytes_in_last_block(a, 1);
    EXPECT_EQ(archive_write_open2(a, &out, nullptr, appendTo, nullptr, nullptr), ARCHIVE_OK)
        << archive_error_string(a);
    for (Entry e : entries) {
        if (e.made)
            e.bytes = e.made();
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.bytes.size()));
        if (e.type == AE_IFLNK)
            archive_entry_set_symlink(entry, "MUSIC/TUNE.CMC");
        EXPECT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << archive_error_string(a);
        if (!e.bytes.empty()) {
            EXPECT_EQ(archive_write_data(a, e.bytes.data(), e.bytes.size()),
                      static_cast<la_ssize_t>(e.bytes.size()));
        }
        archive_entry_free(entry);
    }
    EXPECT_EQ(archive_write_close(a), ARCHIVE_OK) << archive_error_string(a);
    archive_write_free(a);
    return out;
}

const Writer kStoredZip{archive_write_set_format_zip, "zip:compression=store"};
const Writer kDeflatedZip{archive_write_set_format_zip, "zip:compression=deflate"};
const Writer kEncryptedZip{archive_write_set_format_zip, "zip:encryption=zipcrypt", {}, "secret"};
const Writer kSevenZip{archive_write_set_format_7zip};
const Writer kUstar{archive_write_set_format_ustar};
const Writer kPax{archive_write_set_format_pax};
const Writer kGnuTar{archive_write_set_format_gnutar};
const Writer kTarXz{
    archive_write_set_format_pax_restricted, nullptr, {archive_write_add_filter_xz}};
const Writer kTarBz2{
    archive_write_set_format_pax_restricted, nullptr, {archive_write_add_filter_bzip2}};
const Writer kXz{archive_write_set_format_raw, nullptr, {archive_write_add_filter_xz}};
const Writer kBz2{archive_write_set_format_raw, nullptr, {archive_write_add_filter_bzip2}};
const Writer kGzip{archive_write_set_format_raw, nullptr, {archive_write_add_filter_gzip}};
const Writer kTarGz{
    archive_write_set_format_pax_restricted, nullptr, {archive_write_add_filter_gzip}};

// A tune in a folder, a text beside it, and what is not a member: the folder and a link.
std::vector<Entry> tuneFolder() {
    return {{"MUSIC/", {}, AE_IFDIR},
            {"MUSIC/TUNE.CMC", pattern(3000, 5)},
            {"README.TXT", textBytes("A tune for the Atari.\n")},
            {"LINK", {}, AE_IFLNK}};
}

struct Expected {
    std::vector<std::string> path;
    ContainerKind container;
    std::optional<Bytes> bytes; // none: as the writer made them (an encrypted archive's)
};

std::vector<Expected> tuneFolderMembers(ContainerKind kind) {
    return {{{"MUSIC/TUNE.CMC"}, kind, pattern(3000, 5)},
            {{"README.TXT"}, kind, textBytes("A tune for the Atari.\n")}};
}

constexpr std::uint64_t kMiB = 1024 * 1024;
const ContainerLimits kOneMiB{kMiB, 4 * kMiB, 4};

// The file of a case, made when it runs.
Make archiveOf(const Writer& writer, std::vector<Entry> entries) {
    return [=] { return written(writer, entries); };
}

Entry holding(std::string name, Make archive) {
    return {std::move(name), {}, AE_IFREG, std::move(archive)};
}

Make truncated(Make make, std::size_t cutOff) {
    return [=] {
        Bytes bytes = make();
        bytes.resize(bytes.size() - cutOff);
        return bytes;
    };
}

std::uint32_t read16(const Bytes& b, std::size_t at) {
    return b.at(at) | b.at(at + 1) << 8;
}

// A byte of a zip's first entry's data changed, `at` bytes after its local header.
Make entryByteChanged(Make zip, std::size_t at) {
    return [=] {
        Bytes bytes = zip();
        bytes.at(30 + read16(bytes, 26) + read16(bytes, 28) + at) ^= 0x55;
        return bytes;
    };
}

Make byteChanged(Make make, std::size_t at) {
    return [=] {
        Bytes bytes = make();
        bytes.at(at) ^= 0x55;
        return bytes;
    };
}

// A zip whose uncompressed size fields all say `size` bytes, whatever its entries hold.
Make lyingAboutSizes(Make make, std::uint32_t size) {
    return [=] {
        Bytes zip = make();
        auto put32 = [&](std::size_t at) {
            for (std::size_t i = 0; i < 4; ++i)
                zip.at(at + i) = static_cast<std::uint8_t>(size >> (8 * i));
        };
        for (std::size_t i = 0; i + 4 <= zip.size(); ++i) {
            if (zip[i] != 'P' || zip[i + 1] != 'K')
                continue;
            if (zip[i + 2] == 3 && zip[i + 3] == 4) // local header
                put32(i + 22);
            else if (zip[i + 2] == 7 && zip[i + 3] == 8) // data descriptor
                put32(i + 12);
            else if (zip[i + 2] == 1 && zip[i + 3] == 2) // central directory entry
                put32(i + 24);
        }
        return zip;
    };
}

Make magicThenGarbage(Bytes magic) {
    return [=] {
        Bytes file = magic;
        const Bytes garbage = pattern(200, 11);
        file.insert(file.end(), garbage.begin(), garbage.end());
        return file;
    };
}

struct Case {
    std::string name;
    Make file;
    // What it unpacks to, or no value where it is no container at all...
    std::optional<ContainerKind> kind = std::nullopt;
    std::vector<Expected> members = {};
    std::vector<std::string> notes = {};
    // ... or the start of the error it is refused with.
    std::string error = {};
    ContainerLimits limits = {};
};

Case unpacks(std::string name, Make file, ContainerKind kind, std::vector<Expected> members,
             std::vector<std::string> notes = {}, ContainerLimits limits = {}) {
    return {std::move(name), std::move(file), kind, std::move(members), std::move(notes), {},
            limits};
}

Case unpacksToOne(std::string name, Make file, Bytes bytes) {
    return unpacks(std::move(name), std::move(file), ContainerKind::Compressed,
                   {{{""}, ContainerKind::Compressed, std::move(bytes)}});
}

Case refused(std::string name, Make file, std::string error, ContainerLimits limits = {}) {
    return {std::move(name), std::move(file), std::nullopt, {}, {}, std::move(error), limits};
}

Case nothing(std::string name, Make file) {
    return {std::move(name), std::move(file)};
}

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

void check(const Case& c) {
    const Bytes file = c.file();
    if (!c.error.empty()) {
        try {
            auto got = unpackContainer(file, c.limits);
            ADD_FAILURE() << "not refused";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, c.error.size()), c.error) << e.what();
        }
        return;
    }
    const std::optional<Unpacked> got = unpackContainer(file, c.limits);
    if (!c.kind) {
        EXPECT_FALSE(got.has_value());
        return;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(containerName(got->kind), containerName(*c.kind));
    ASSERT_EQ(got->members.size(), c.members.size());
    for (std::size_t i = 0; i < c.members.size(); ++i) {
        SCOPED_TRACE(memberName(got->members[i]));
        EXPECT_EQ(got->members[i].path, c.members[i].path);
        EXPECT_EQ(containerName(got->members[i].container), containerName(c.members[i].container));
        if (c.members[i].bytes) {
            EXPECT_EQ(got->members[i].bytes, *c.members[i].bytes);
        }
        EXPECT_FALSE(got->members[i].deleted);
        EXPECT_FALSE(got->members[i].map.has_value());
    }
    // A note ends in libarchive's reason, which its versions word as they will.
    ASSERT_EQ(got->notes.size(), c.notes.size()) << testing::PrintToString(got->notes);
    for (std::size_t i = 0; i < c.notes.size(); ++i)
        EXPECT_EQ(got->notes[i].substr(0, c.notes[i].size()), c.notes[i]) << got->notes[i];
}

class ArchiveCase : public testing::TestWithParam<Case> {};

TEST_P(ArchiveCase, Unpacks) {
    check(GetParam());
}

std::string caseName(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

constexpr ContainerKind kZip = ContainerKind::Zip;
constexpr ContainerKind kTar = ContainerKind::Tar;

// Every format with its members.
const std::vector<Case> kRead = {
    unpacks("StoredZip", archiveOf(kStoredZip, tuneFolder()), kZip, tuneFolderMembers(kZip)),
    unpacks("DeflatedZip", archiveOf(kDeflatedZip, tuneFolder()), kZip, tuneFolderMembers(kZip)),
    unpacks("SevenZip", archiveOf(kSevenZip, tuneFolder()), ContainerKind::SevenZip,
            tuneFolderMembers(ContainerKind::SevenZip)),
    unpacks("UstarTar", archiveOf(kUstar, tuneFolder()), kTar, tuneFolderMembers(kTar)),
    unpacks("PaxTar", archiveOf(kPax, tuneFolder()), kTar, tuneFolderMembers(kTar)),
    unpacks("GnuTar", archiveOf(kGnuTar, tuneFolder()), kTar, tuneFolderMembers(kTar)),
    // A compressed tar is one archive to libarchive: its members, not one compressed file.
    unpacks("TarXz", archiveOf(kTarXz, tuneFolder()), kTar, tuneFolderMembers(kTar)),
    unpacks("TarBz2", archiveOf(kTarBz2, tuneFolder()), kTar, tuneFolderMembers(kTar)),
    unpacks("EmptyTarXz", archiveOf(kTarXz, {{"EMPTY/", {}, AE_IFDIR}}), kTar, {}),
    // A lone compressed file has no name inside: its one member is named "".
    unpacksToOne("LoneXz", archiveOf(kXz, {{"TUNE.CMC", pattern(5000, 3)}}), pattern(5000, 3)),
    unpacksToOne("LoneBz2", archiveOf(kBz2, {{"TUNE.CMC", pattern(5000, 3)}}), pattern(5000, 3)),
    // Zeros at its start are what a tar's end looks like: still the one file.
    unpacksToOne("XzOfZeros", archiveOf(kXz, {{"ZERO.PAGE", Bytes(2048)}}), Bytes(2048)),
    unpacksToOne("Bz2OfZeros", archiveOf(kBz2, {{"ZERO.PAGE", Bytes(2048)}}), Bytes(2048)),
    unpacks(
        "ZipInZip",
        archiveOf(kDeflatedZip,
                  {{"NOTE.TXT", textBytes("see inside")},
                   holding("INNER.ZIP", archiveOf(kStoredZip, {{"TUNE.CMC", pattern(700, 9)}}))}),
        kZip,
        {{{"NOTE.TXT"}, kZip, textBytes("see inside")},
         {{"INNER.ZIP", "TUNE.CMC"}, kZip, pattern(700, 9)}}),
    unpacks("ZipInXz",
            archiveOf(kXz, {holding("X", archiveOf(kStoredZip, {{"TUNE.CMC", pattern(70, 1)}}))}),
            ContainerKind::Compressed, {{{"", "TUNE.CMC"}, kZip, pattern(70, 1)}}),
    unpacks("ZipOfAnEmptyFile", archiveOf(kDeflatedZip, {{"EMPTY.DAT", {}}}), kZip,
            {{{"EMPTY.DAT"}, kZip, {}}}),
    unpacks("ZipWithoutEntries", archiveOf(kStoredZip, {}), kZip, {}),
    // Each encrypted entry is noted and passed over; the members beside it are read.
    unpacks(
        "EncryptedEntries",
        archiveOf(kEncryptedZip, {{"SECRET.CMC", pattern(400, 2)}, {"HIDDEN.CMC", pattern(9, 4)}}),
        kZip, {}, {"SECRET.CMC: encrypted, not read", "HIDDEN.CMC: encrypted, not read"}),
    // An archive inside whose every member is left out is a member as it is.
    unpacks("EncryptedZipBesideAFile",
            archiveOf(
                kStoredZip,
                {holding("LOCKED.ZIP", archiveOf(kEncryptedZip, {{"SECRET.CMC", pattern(400, 2)}})),
                 {"OPEN.CMC", pattern(300, 4)}}),
            kZip, {{{"LOCKED.ZIP"}, kZip, std::nullopt}, {{"OPEN.CMC"}, kZip, pattern(300, 4)}},
            {"LOCKED.ZIP/SECRET.CMC: encrypted, not read"}),
    // Members up to the limits are read whole.
    unpacks("MembersAtTheLimits",
            archiveOf(kDeflatedZip, {{"A", Bytes(kMiB / 2)}, {"B", Bytes(kMiB / 2)}}), kZip,
            {{{"A"}, kZip, Bytes(kMiB / 2)}, {{"B"}, kZip, Bytes(kMiB / 2)}}, {},
            {kMiB / 2, kMiB, 4}),
};
INSTANTIATE_TEST_SUITE_P(Read, ArchiveCase, testing::ValuesIn(kRead), caseName);

const char* const kTooMuch = "The archive unpacks to more than Zebrin can hold";
const std::vector<Entry> kZeros = {{"ZEROS", Bytes(3 * kMiB)}};

// What makes the whole archive unusable.
const std::vector<Case> kRefused = {
    refused("ZipBomb", archiveOf(kDeflatedZip, kZeros), kTooMuch, kOneMiB),
    refused("ZipBombThatLiesAboutItsSize", lyingAboutSizes(archiveOf(kDeflatedZip, kZeros), 100),
            kTooMuch, kOneMiB),
    refused("SevenZipBomb", archiveOf(kSevenZip, kZeros), kTooMuch, kOneMiB),
    refused("XzBomb", archiveOf(kXz, kZeros), kTooMuch, kOneMiB),
    refused("TarBz2Bomb", archiveOf(kTarBz2, kZeros), kTooMuch, kOneMiB),
    // Each member within its limit, all of them together past theirs.
    refused("ManyMembersTogether",
            archiveOf(kDeflatedZip,
                      {{"A", Bytes(600 * 1024)}, {"B", Bytes(600 * 1024)}, {"C", Bytes(10)}}),
            kTooMuch, {kMiB, kMiB, 4}),
    // The inner archive's bomb is refused from within the outer one.
    refused("BombInAZip",
            archiveOf(kStoredZip, {holding("BOMB.ZIP", archiveOf(kDeflatedZip, kZeros))}), kTooMuch,
            kOneMiB),
};
INSTANTIATE_TEST_SUITE_P(Refused, ArchiveCase, testing::ValuesIn(kRefused), caseName);

std::vector<Entry> threeTunes() {
    return {
        {"A.CMC", pattern(3000, 5)}, {"B.TXT", textBytes("between")}, {"C.CMC", pattern(3000, 7)}};
}

// Damage loses what it reaches, never more: the members before it are read, one whose bytes it
// reached is left out, and an archive that does not open at all gives none (its file is then
// taken as it is).
const std::vector<Case> kDamaged = {
    unpacks("TruncatedZip", truncated(archiveOf(kDeflatedZip, threeTunes()), 300), kZip,
            {{{"A.CMC"}, kZip, pattern(3000, 5)}, {{"B.TXT"}, kZip, textBytes("between")}},
            {"C.CMC: damaged"}),
    unpacks("TruncatedTar", truncated(archiveOf(kUstar, threeTunes()), 1024 + 2000), kTar,
            {{{"A.CMC"}, kTar, pattern(3000, 5)}, {{"B.TXT"}, kTar, textBytes("between")}},
            {"C.CMC: damaged"}),
    unpacks("DeflatedZipWithAByteChanged",
            entryByteChanged(archiveOf(kDeflatedZip, {{"TUNE.CMC", pattern(3000, 5)},
                                                      {"NEXT.CMC", pattern(900, 1)}}),
                             10),
            kZip, {{{"NEXT.CMC"}, kZip, pattern(900, 1)}}, {"TUNE.CMC: damaged"}),
    // Stored data has no structure of its own: only its CRC tells.
    unpacks("StoredZipWithAByteChanged",
            entryByteChanged(archiveOf(kStoredZip, {{"TUNE.CMC", pattern(3000, 5)}}), 1000), kZip,
            {}, {"TUNE.CMC: damaged"}),
    unpacks("TarWithAHeaderChanged", byteChanged(archiveOf(kUstar, tuneFolder()), 520), kTar, {},
            {"the archive is damaged after MUSIC/"}),
    unpacks("TruncatedSevenZip", truncated(archiveOf(kSevenZip, tuneFolder()), 20),
            ContainerKind::SevenZip, {}, {"not read as a 7z archive"}),
    unpacks("TruncatedXz", truncated(archiveOf(kXz, {{"T", pattern(5000, 3)}}), 100),
            ContainerKind::Compressed, {}, {"not read as a compressed file"}),
    unpacks("SevenZipMagicThenGarbage", magicThenGarbage(textBytes("7z\xBC\xAF\x27\x1C")),
            ContainerKind::SevenZip, {}, {"not read as a 7z archive"}),
    unpacks("XzMagicThenGarbage", magicThenGarbage({0xFD, '7', 'z', 'X', 'Z', 0}),
            ContainerKind::Compressed, {}, {"not read as a compressed file"}),
};
INSTANTIATE_TEST_SUITE_P(Damaged, ArchiveCase, testing::ValuesIn(kDamaged), caseName);

// Files that are no archive of these kinds give nothing, and no error.
const std::vector<Case> kNotArchives = {
    nothing("Empty", [] { return Bytes{}; }),
    nothing("PlainBytes", [] { return pattern(4000, 7); }),
    nothing("Text", [] { return textBytes("PK is how this text starts, and it is no zip.\n"); }),
    nothing("TextStartingLikeBzip2",
            [] { return textBytes("BZh9 is a bzip2 header, not a stream.\n"); }),
    // gzip is the loader's to unpack.
    nothing("Gzip", archiveOf(kGzip, {{"TUNE.CMC", pattern(5000, 3)}})),
    nothing("TarGz", archiveOf(kTarGz, tuneFolder())),
    // "ustar" where a tar header has it, in a file whose first 512 bytes are no tar header.
    nothing("UstarWithoutATarHeader",
            [] {
                Bytes file = pattern(4000, 9);
                std::copy_n("ustar", 5, file.begin() + 257);
                return file;
            }),
};
INSTANTIATE_TEST_SUITE_P(NotAnArchive, ArchiveCase, testing::ValuesIn(kNotArchives), caseName);

} // namespace
} // namespace zebrin
