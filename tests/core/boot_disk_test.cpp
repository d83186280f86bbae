/*
 * Builds Atari boot disks in memory as ATR files and checks what the container readers make of
 * them: a member BOOT with the disk's sectors and a map placing the boot sectors in memory and,
 * where sector 1 names a sector map, a second member BOOT.COM. BootDisk makes a plain disk and
 * WithBootFile lays a load file over one. Sectors are changed first and atr() is called last,
 * since it copies them as they stand. Tests either call readBootDisk on a DiskImage or hand the
 * file to unpackContainer, which has to find its kind. The last test needs fixture files.
 */
#include "containers/Container.h"
#include "containers/FileSystems.h"

#include "ModuleChecks.h"
#include "ModuleMaker.h"
#include "TestFiles.h"
#include "tune/CmcModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zebrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A disk of `count` sectors of `size` bytes filled with repeatable random bytes, sector 1
// starting with a boot header, as an ATR file (sectors 1-3 as 128 bytes on a 256-byte disk).
struct BootDisk {
    // Goes into the ATR header as it is. The true length of a sector is that of its vector, which
    // differs for sectors 1-3 when this is 256.
    int size = 128;
    std::vector<Bytes> sectors; // from sector 1

    // count must be at least 1, since the header is written into sectors[0]. bootSectors is stored
    // unchecked, so a test can ask for 0 or for more sectors than the disk has.
    BootDisk(int sectorSize, int count, std::uint8_t bootSectors, std::uint16_t load)
        : size(sectorSize) {
        // The sector number seeds the pattern, so a body joined in the wrong order does not
        // compare equal.
        for (int n = 1; n <= count; ++n)
            sectors.push_back(test::patternBytes(n <= 3 ? 128 : static_cast<std::size_t>(size),
                                                 static_cast<std::uint32_t>(n)));
        Bytes& first = sectors[0];
        const Bytes header = {0x00,
                              bootSectors,
                              static_cast<std::uint8_t>(load),
                              static_cast<std::uint8_t>(load >> 8),
                              0x00,
                              0x00,
                              0x18,
                              0x60}; // CLC, RTS: booted
        // Replaces bytes 0-7 and leaves the pattern behind them. A load address of $0700 is stored
        // as 00 07, low byte first.
        std::copy(header.begin(), header.end(), first.begin());
        first[9] = first[10] = 0; // and no SpartaDOS main directory
    }

    // n runs from 1 to sectors.size(); 0 would wrap to a huge index. The reference lets a test
    // edit a sector in place before it calls atr().
    Bytes& sector(int n) { return sectors[static_cast<std::size_t>(n - 1)]; }

    // The sectors' data end to end, without the ATR header. On a 256-byte disk sector n, from 4
    // on, starts at 384 + (n - 4) * 256, so sector 5 starts at 640.
    [[nodiscard]] Bytes body() const {
        Bytes b;
        for (const Bytes& s : sectors)
            b.insert(b.end(), s.begin(), s.end());
        return b;
    }

    // Puts a 16-byte header before body(). The length is counted in units of 16 bytes and split
    // over bytes 2, 3 and 6: 720 sectors of 128 bytes are 92160 bytes or 5760 units, $1680, stored
    // as $80, $16 and 0.
    [[nodiscard]] Bytes atr() const {
        const Bytes b = body();
        const std::size_t units = b.size() / 16;
        Bytes file(16, 0);
        file[0] = 0x96;
        file[1] = 0x02;
        file[2] = static_cast<std::uint8_t>(units);
        file[3] = static_cast<std::uint8_t>(units >> 8);
        file[4] = static_cast<std::uint8_t>(size);
        file[5] = static_cast<std::uint8_t>(size >> 8);
        file[6] = static_cast<std::uint8_t>(units >> 16);
        // Copied into room made first: GCC 12 takes an insert after 16 bytes for an overread.
        file.resize(16 + b.size());
        std::copy(b.begin(), b.end(), file.begin() + 16);
        return file;
    }
};

// An expected run of a map: length bytes from offset in the member lie in memory from address on.
struct Stretch {
    std::int64_t offset, length;
    std::uint16_t address;
};

// Compares the stretches in order. The count is asserted first so that the loop cannot index past
// the map's stretches; a failed ASSERT leaves this function but not the test that called it.
void expectStretches(const AddressMap& map, const std::vector<Stretch>& expected,
                     const std::string& what) {
    EXPECT_EQ(map.kind, ImageKind::Binary) << what;
    ASSERT_EQ(map.stretches.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(map.stretches[i].offset.value, expected[i].offset) << what << " " << i;
        EXPECT_EQ(map.stretches[i].length, expected[i].length) << what << " " << i;
        EXPECT_EQ(map.stretches[i].address.value, expected[i].address) << what << " " << i;
    }
}

// Gives the first member of that name, or nullptr. The result points into u.members, so u must
// outlive it, and callers assert it before use.
const Member* named(const Unpacked& u, const std::string& name) {
    for (const Member& m : u.members)
        if (memberName(m) == name)
            return &m;
    return nullptr;
}

TEST(BootDisk, TheBootSectorsLieAtTheHeadersAddress) {
    struct Case {
        std::string what;
        int size, sectors;
        std::uint8_t count;
        std::uint16_t load;
        std::vector<Stretch> stretches;
        // The one note expected, or empty where there must be none.
        std::string note;
    };
    // Offsets count in the member, addresses in memory. With five sectors of a 256-byte disk, the
    // mapped half of sector 4 ends at offset 512; sector 5 starts at 640, but memory has moved on
    // by just 4 * 128 bytes, to $3200. In the last case the stretch has the 10 * 128 = 1280 bytes
    // the disk holds, not the 20 * 128 its header asks for.
    const std::vector<Case> cases = {
        {"three sectors of a single density disk", 128, 720, 3, 0x0700, {{0, 384, 0x0700}}, ""},
        // Sectors 4 and 5 of a 256-byte disk: the first 128 bytes of each go on after the
        // first three, the rest of them is told nothing.
        {"five sectors of a double density disk",
         256,
         720,
         5,
         0x3000,
         {{0, 512, 0x3000}, {640, 128, 0x3200}},
         ""},
        {"a count of 0: 256 sectors", 128, 720, 0, 0x1000, {{0, 256 * 128, 0x1000}}, ""},
        {"more boot sectors than the disk holds, up to the address space's end",
         128,
         10,
         20,
         0xFF00,
         {{0, 1280, 0xFF00}},
         "BOOT: its header counts 20 boot sectors; the disk holds 10"},
    };
    for (const Case& c : cases) {
        const BootDisk d(c.size, c.sectors, c.count, c.load);
        const Bytes file = d.atr();
        const auto disk = DiskImage::fromAtr(file);
        ASSERT_TRUE(disk) << c.what;
        const Unpacked boot = readBootDisk(*disk);
        EXPECT_EQ(boot.kind, ContainerKind::AtrBoot) << c.what;
        ASSERT_EQ(boot.members.size(), 1u) << c.what;
        const Member& m = boot.members[0];
        EXPECT_EQ(memberName(m), "BOOT") << c.what;
        // The member is the whole disk, also where fewer sectors are loaded at boot; which bytes
        // have an address is for the map to say.
        EXPECT_EQ(m.bytes, d.body()) << c.what << ": every sector's data in order";
        ASSERT_TRUE(m.map) << c.what;
        expectStretches(*m.map, c.stretches, c.what);
        // An empty note turns into an empty list, not a list with an empty string, so an
        // unexpected note fails the case too.
        EXPECT_EQ(boot.notes,
                  c.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.note})
            << c.what;
    }
}

TEST(BootDisk, AnAtrWithoutAFileSystemIsOne) {
    const BootDisk d(128, 720, 3, 0x0700);
    // Takes the ATR bytes alone, so the kind has to come from the contents; no caller says that
    // this is a boot disk.
    const auto unpacked = unpackContainer(d.atr());
    ASSERT_TRUE(unpacked);
    EXPECT_EQ(unpacked->kind, ContainerKind::AtrBoot);
    ASSERT_EQ(unpacked->members.size(), 1u);
    EXPECT_EQ(unpacked->members[0].container, ContainerKind::AtrBoot);
    EXPECT_EQ(unpacked->members[0].bytes, d.body());
}

TEST(BootDisk, AModuleInTheBootSectorsIsFoundAtItsAddress) {
    constexpr std::uint16_t kAt = 0x2010;
    const Bytes module = test::makeModule({test::kShortPattern}, {{0}}, kAt);
    BootDisk d(128, 720, 32, 0x2000); // 4 KiB from $2000
    Bytes body = d.body();
    // $2010 - $2000 = $10, behind the boot header. The module may run across sector ends, so it is
    // written into the joined body, which is then cut into sectors again.
    std::copy(module.begin(), module.end(), body.begin() + 0x10);
    // n * 128 is a sector's offset just because this disk has 128-byte sectors throughout.
    for (std::size_t n = 0; n < d.sectors.size(); ++n)
        std::copy_n(body.begin() + static_cast<std::ptrdiff_t>(n * 128), 128, d.sectors[n].begin());
    const Bytes file = d.atr();
    const auto disk = DiskImage::fromAtr(file);
    ASSERT_TRUE(disk);
    const Unpacked boot = readBootDisk(*disk);
    ASSERT_FALSE(boot.members.empty());
    const Member& m = boot.members[0];
    // The address has to come from the map: offset $10 in a stretch loaded at $2000 is $2010.
    test::expectModule(recogniseCmcModule(m.bytes, ImageOffset(0x10), memberMap(m)), 0x10, kAt,
                       CmcModule::AddressFrom::Offset, static_cast<std::int64_t>(module.size()),
                       "in the boot sectors");
}

// mkatr's boot sectors load a binary load file through the map bytes 40-41 of sector 1 name.
struct WithBootFile {
    // Loaded at $0900, sector 1 fills $0900-$097F and sector 2 starts at $0980.
    BootDisk disk{256, 720, 3, 0x0900};
    // The load file as a reader should return it, without the zeros that fill up its last sector.
    Bytes program;

    // length must be at least 1: the end address is inclusive, and a length of 0 would put it
    // before the start.
    struct Segment {
        std::uint16_t start;
        std::size_t length;
    };
    // By default $2000: 100 bytes; $3000: 300 bytes, across the second data sector; the run
    // address. No more than two data sectors' worth.
    explicit WithBootFile(const std::vector<Segment>& segments = {
                              {0x2000, 100}, {0x3000, 300}, {0x02E0, 2}}) {
        // Appends start and inclusive end, low bytes first, then the data. 100 bytes at $2000 get
        // the header 00 20 63 20.
        const auto segment = [&](std::uint16_t start, std::size_t length, std::uint32_t seed) {
            const auto end = static_cast<std::uint16_t>(start + length - 1);
            const Bytes head = {
                static_cast<std::uint8_t>(start), static_cast<std::uint8_t>(start >> 8),
                static_cast<std::uint8_t>(end), static_cast<std::uint8_t>(end >> 8)};
            program.insert(program.end(), head.begin(), head.end());
            const Bytes bytes = test::patternBytes(length, seed);
            program.insert(program.end(), bytes.begin(), bytes.end());
        };
        // FF FF stands once, before the first segment. The default file is then 2 + 104 + 304 + 6
        // = 416 bytes long.
        program = {0xFF, 0xFF};
        std::uint32_t seed = 21;
        for (const Segment& s : segments)
            segment(s.start, s.length, seed++);
        Bytes& first = disk.sector(1);
        // JMP $0980, the start of sector 2 in memory, takes the place of CLC, RTS.
        first[6] = 0x4C;
        first[7] = 0x80;
        first[8] = 0x09;
        first[40] = 5;
        first[41] = 0;
        // The map: no next one, no previous one, data sectors 6 and 7; zeros after the file.
        Bytes& map = disk.sector(5);
        std::fill(map.begin(), map.end(), std::uint8_t{0});
        // Entries are two bytes, low byte first; the high bytes are already zero from the fill.
        map[4] = 6;
        map[6] = 7;
        for (const int n : {6, 7})
            std::fill(disk.sector(n).begin(), disk.sector(n).end(), std::uint8_t{0});
        // Needs a program of at least 256 bytes, and the next copy one of at most 512. By default
        // sector 6 gets 256 bytes and sector 7 gets 160, which splits the $3000 segment, whose
        // data lies at 110-409.
        std::copy_n(program.begin(), 256, disk.sector(6).begin());
        std::copy(program.begin() + 256, program.end(), disk.sector(7).begin());
    }
};

TEST(BootDisk, MkatrsBootFileIsASecondMember) {
    WithBootFile w;
    const auto unpacked = unpackContainer(w.disk.atr());
    ASSERT_TRUE(unpacked);
    EXPECT_EQ(unpacked->kind, ContainerKind::AtrBoot);
    EXPECT_TRUE(unpacked->notes.empty());
    ASSERT_EQ(unpacked->members.size(), 2u);
    const Member* file = named(*unpacked, "BOOT.COM");
    ASSERT_TRUE(file);
    // Equal only if reading stops where the last segment ends: the 96 zeros left in sector 7 are
    // not part of the file.
    EXPECT_EQ(file->bytes, w.program);
    EXPECT_FALSE(file->map) << "its segments tell";
    EXPECT_EQ(memberMap(*file).kind, ImageKind::Binary);
    // The sectors the boot file holds whole, its map 5 and its data sector 6, are its own; the
    // boot file's last sector, 7, is still the disk's, as every other sector is.
    const Member* boot = named(*unpacked, "BOOT");
    ASSERT_TRUE(boot);
    Bytes rest;
    // The sectors left out come after sector 3, so the boot sectors keep offset 0 and one unbroken
    // stretch.
    for (int n = 1; n <= 720; ++n)
        if (n != 5 && n != 6)
            rest.insert(rest.end(), w.disk.sector(n).begin(), w.disk.sector(n).end());
    EXPECT_EQ(boot->bytes, rest);
    ASSERT_TRUE(boot->map);
    expectStretches(*boot->map, {{0, 384, 0x0900}}, "the boot sectors");
}

// A segment of one byte (its start its end) is a segment like any other.
TEST(BootDisk, ABootFileOfShortSegmentsIsReadWhole) {
    // The second segment has $2100 as both start and end. The file grows to 421 bytes and still
    // fits its two data sectors.
    const WithBootFile w({{0x2000, 100}, {0x2100, 1}, {0x3000, 300}, {0x02E0, 2}});
    const auto unpacked = unpackContainer(w.disk.atr());
    ASSERT_TRUE(unpacked);
    EXPECT_TRUE(unpacked->notes.empty()) << testing::PrintToString(unpacked->notes);
    const Member* file = named(*unpacked, "BOOT.COM");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->bytes, w.program);
}

TEST(BootDisk, ABootFileCutShortKeepsItsWholeSegments) {
    WithBootFile w;
    // $0384 = 900 replaces sector 7 in the map, which leaves the 256 bytes of sector 6 to read.
    w.disk.sector(5)[6] = 0x84;
    w.disk.sector(5)[7] = 0x03; // data sector 900
    const Bytes atr = w.disk.atr();
    const auto disk = DiskImage::fromAtr(atr);
    ASSERT_TRUE(disk);
    const Unpacked boot = readBootDisk(*disk);
    const Member* file = named(boot, "BOOT.COM");
    ASSERT_TRUE(file);
    // The first segment ends at 2 + 4 + 100 = 106. The second would need bytes up to 410, so it is
    // dropped as a whole and not cut at 256.
    EXPECT_EQ(file->bytes, Bytes(w.program.begin(), w.program.begin() + 106));
    EXPECT_EQ(boot.notes, std::vector<std::string>{"BOOT.COM: its data sector 900 lies past the "
                                                   "disk (720 sectors); kept its first 106 "
                                                   "bytes, its whole segments"});
}

TEST(BootDisk, NoBootFileWhereTheMapDoesNotHoldALoadFile) {
    // A disk that cannot be read counts as 0 members, so the 1 expected below means BOOT alone and
    // cannot hide a failed read.
    const auto membersOf = [](const BootDisk& d) {
        const Bytes atr = d.atr();
        const auto disk = DiskImage::fromAtr(atr);
        return disk ? readBootDisk(*disk).members.size() : 0;
    };
    {
        // Each block starts from a fresh disk, so a single change accounts for its result.
        WithBootFile w;
        w.disk.sector(6)[0] = 0x00; // no FF FF
        EXPECT_EQ(membersOf(w.disk), 1u);
    }
    {
        WithBootFile w;
        // Byte 40 is still 5, so the map's number becomes $1005 = 4101 on a disk of 720 sectors.
        w.disk.sector(1)[41] = 0x10; // a map past the disk
        EXPECT_EQ(membersOf(w.disk), 1u);
    }
    {
        WithBootFile w;
        w.disk.sector(5)[2] = 9; // no first map: it points back at sector 9
        EXPECT_EQ(membersOf(w.disk), 1u);
    }
}

TEST(BootDisk, TheFixtureBootsItsTuneWhole) {
    const auto disks = test::fixturesDir("disks");
    const auto archive = test::fixturesDir("cmc-archive");
    if (!disks || !archive)
        GTEST_SKIP() << "no fixture disks here";
    const Bytes atr = test::readFile(*disks / "boot.atr");
    const auto disk = DiskImage::fromAtr(atr);
    ASSERT_TRUE(disk);
    EXPECT_FALSE(readSparta(*disk)) << "the file system holds nothing but the boot file";
    const auto unpacked = unpackContainer(atr);
    ASSERT_TRUE(unpacked);
    EXPECT_EQ(unpacked->kind, ContainerKind::AtrBoot);
    EXPECT_TRUE(unpacked->notes.empty());
    ASSERT_EQ(unpacked->members.size(), 2u);

    // The disk's sectors but the boot file's map (5) and those its bytes fill (6-15).
    const Member* boot = named(*unpacked, "BOOT");
    ASSERT_TRUE(boot);
    // 11 of the 717 sectors of 256 bytes go to the boot file, which leaves 384 + 706 * 256 =
    // 181120 bytes.
    EXPECT_EQ(boot->bytes.size(), 3u * 128 + (717 - 11) * 256);
    ASSERT_TRUE(boot->map);
    expectStretches(*boot->map, {{0, 384, 0x0900}}, "mkatr's boot loader");

    const Member* file = named(*unpacked, "BOOT.COM");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->bytes, test::readFile(*disks / "src" / "BOOT_PROG.COM"));
    // MANIFEST.tsv: Vietkong at $6800, 1,393 bytes, from offset 1,210 of BOOT.COM.
    const Bytes tune =
        test::readFile(*archive / "tunes" / "asma__Composers__Kociuba_Dariusz__Vietkong.cmc");
    // The tune ends at 2603, past the 10 * 256 = 2560 bytes of sectors 6-15, so its tail lies in a
    // sector that BOOT keeps. The first $300 bytes, which the search in BOOT looks for, end at
    // 1978 and lie within those ten sectors.
    constexpr std::int64_t kFirst = 1210, kLength = 1393;
    test::expectModule(recogniseCmcModule(file->bytes, ImageOffset(kFirst), memberMap(*file)),
                       kFirst, 0x6800, CmcModule::AddressFrom::Offset, kLength, "BOOT.COM");
    // The tune's file has a 6-byte load file header, FF FF, start and end, before the module. This
    // form of std::equal does not check the second range's end, so BOOT.COM must hold at least
    // 1210 + 1393 = 2603 bytes.
    EXPECT_TRUE(
        std::equal(tune.begin() + 6, tune.begin() + 6 + kLength, file->bytes.begin() + kFirst));
    // The tune is BOOT.COM's alone: BOOT does not hold its fixed part.
    EXPECT_EQ(std::search(boot->bytes.begin(), boot->bytes.end(), tune.begin() + 6,
                          tune.begin() + 6 + 0x300),
              boot->bytes.end());
}

} // namespace
} // namespace zebrin
