// Disks whose file system is broken or doubtful: what reads whole is read, what is given up is
// read as sectors that no module in them is taken whole from, and no file grows past its disk.
#include "DiskMaker.h"
#include "ModuleMaker.h"
#include "SpartaMaker.h"
#include "TestFiles.h"
#include "containers/Container.h"
#include "containers/DiskImage.h"
#include "containers/FileSystems.h"
#include "tune/CmcModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace zebrin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::MadeDisk;

constexpr int kDirectory = test::kDos2Directory;

const Member* memberNamed(const Unpacked& unpacked, const std::string& name) {
    for (const Member& m : unpacked.members)
        if (memberName(m) == name)
            return &m;
    return nullptr;
}

bool holds(const Bytes& bytes, const Bytes& part) {
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

bool anyNoteStartsWith(const Unpacked& u, const std::string& start) {
    return std::any_of(u.notes.begin(), u.notes.end(),
                       [&](const std::string& n) { return n.rfind(start, 0) == 0; });
}

const test::PlacedTune& tune() {
    static const test::PlacedTune t{
        0x5000, test::makeModule({test::kShortPattern, test::kShortPattern}, {{0, 1}}, 0x5000)};
    return t;
}

// A DOS 2 disk with `whole` whole tune files, then `broken` entries whose first sector is 0.
Bytes dos2Disk(int whole, int broken) {
    MadeDisk disk(720, 128);
    const Bytes file = test::tuneFile(tune());
    int from = 4;
    for (int k = 0; k < whole; ++k) {
        const std::vector<int> sectors = disk.run(from, file);
        disk.put(k, test::numbered("TUNE", k) + ".CMC", file, sectors);
        from = sectors.back() + 1;
    }
    for (int k = whole; k < whole + broken; ++k)
        disk.entry(kDirectory, k, 0x42, 3, 0, test::numbered("BROKEN", k) + ".DAT");
    return disk.atr();
}

// More broken entries than whole files do not prove a DOS 2 disk, nor do as many: its whole files
// are read all the same, and the sectors none of them holds besides, as a boot disk's.
TEST(DiskFaults, ADoubtfulDirectoryGivesItsWholeFilesAndTheOtherSectors) {
    struct Case {
        int whole, broken;
        bool sure;
    };
    for (const Case c : {Case{1, 1, false}, Case{1, 7, false}, Case{2, 1, true}}) {
        SCOPED_TRACE(std::to_string(c.whole) + " whole, " + std::to_string(c.broken) + " broken");
        const auto unpacked = unpackContainer(dos2Disk(c.whole, c.broken));
        ASSERT_TRUE(unpacked);
        EXPECT_EQ(unpacked->kind, ContainerKind::AtrDos2);
        for (int k = 0; k < c.whole; ++k) {
            const Member* file = memberNamed(*unpacked, test::numbered("TUNE", k) + ".CMC");
            ASSERT_TRUE(file) << k;
            EXPECT_EQ(file->bytes, test::tuneFile(tune()));
        }
        EXPECT_TRUE(
            anyNoteStartsWith(*unpacked, test::numbered("BROKEN", c.whole) +
                                             ".DAT: its directory entry points at sector 0"));
        const Member* rest = memberNamed(*unpacked, "BOOT");
        if (c.sure) {
            EXPECT_FALSE(rest) << "a sure directory's disk is its files";
            continue;
        }
        ASSERT_TRUE(rest) << "the sectors no whole file holds";
        EXPECT_EQ(rest->container, ContainerKind::AtrBoot);
        ASSERT_TRUE(rest->map);
        EXPECT_TRUE(rest->map->scattered);
        EXPECT_FALSE(holds(rest->bytes, Bytes(tune().module.begin(), tune().module.begin() + 32)))
            << "the whole files' sectors are theirs alone: no tune twice";
        EXPECT_TRUE(anyNoteStartsWith(*unpacked, "its directory at sector 361 holds " +
                                                     std::to_string(c.whole) + " file"));
    }
}

// A directory that names files none of which reads is a file system given up: its sectors read
// in order carry the files' link bytes, and no module found in them is whole. One that names
// nothing says nothing, and its disk is a boot disk like any other.
TEST(DiskFaults, AGivenUpFileSystemsSectorsHoldNoWholeModule) {
    MadeDisk named(720, 128);
    named.entry(kDirectory, 0, 0x42, 3, 40, "FIRST.CMC"); // sector 40 carries file number 0...
    named.entry(kDirectory, 1, 0x42, 3, 50, "SECOND.CMC");
    named.sector(40)[125] = 7 << 2; // ... but says 7
    named.sector(50)[125] = 9 << 2;
    const auto givenUp = unpackContainer(named.atr());
    ASSERT_TRUE(givenUp);
    EXPECT_EQ(givenUp->kind, ContainerKind::AtrBoot);
    ASSERT_FALSE(givenUp->notes.empty());
    EXPECT_EQ(givenUp->notes.front(),
              "no file system reads (its directory at sector 361 names 2 files, none of whose "
              "sector chains reads whole): its sectors are read in order, and a tune in them may "
              "be cut by its file's link bytes");
    ASSERT_EQ(givenUp->members.size(), 1u);
    ASSERT_TRUE(givenUp->members[0].map);
    EXPECT_TRUE(givenUp->members[0].map->scattered);

    const auto plain = unpackContainer(MadeDisk(720, 128).atr());
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->notes.empty());
    ASSERT_EQ(plain->members.size(), 1u);
    ASSERT_TRUE(plain->members[0].map);
    EXPECT_FALSE(plain->members[0].map->scattered);

    // The same module, whole where its bytes are the file's, not where they may be cut.
    const Bytes& module = tune().module;
    AddressMap map;
    map.kind = ImageKind::Binary;
    map.stretches.push_back(
        {ImageOffset(0), static_cast<std::int64_t>(module.size()), AtariAddress(tune().address)});
    const auto whole = recogniseCmcModule(module, ImageOffset(0), map);
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->complete());
    map.scattered = true;
    const auto cut = recogniseCmcModule(module, ImageOffset(0), map);
    ASSERT_TRUE(cut);
    EXPECT_FALSE(cut->complete());
    EXPECT_EQ(cut->incomplete.count(), 2u) << "both patterns its song plays";
}

// A header that counts fewer sectors than the file holds: the file in the sectors past its count
// is read, and the note says why.
TEST(DiskFaults, AnAtrHeaderWrittenShortReadsTheSectorsTheFileHolds) {
    MadeDisk disk(720, 128);
    const Bytes file = test::tuneFile(tune());
    disk.put(0, "LATE.CMC", file, disk.run(700, file));
    Bytes atr = disk.atr();
    const std::size_t units = 650 * 128 / 16;
    atr[2] = static_cast<std::uint8_t>(units);
    atr[3] = static_cast<std::uint8_t>(units >> 8);
    const auto unpacked = unpackContainer(atr);
    ASSERT_TRUE(unpacked);
    const Member* late = memberNamed(*unpacked, "LATE.CMC");
    ASSERT_TRUE(late);
    EXPECT_EQ(late->bytes, file);
    EXPECT_EQ(unpacked->notes, std::vector<std::string>{"the disk image holds 70 sectors more "
                                                        "than its header counts; read as the "
                                                        "disk's"});
    // A part of a sector after them is no sector.
    atr.resize(atr.size() + 100);
    const auto disk2 = DiskImage::fromAtr(atr);
    ASSERT_TRUE(disk2);
    EXPECT_EQ(disk2->sectors(), 720);
}

// MyDOS's flag $04 asks for 16-bit links on disks of 1023 sectors and more only; on a smaller one
// its file number is in the links, as in any DOS 2 file.
TEST(DiskFaults, AFileFlaggedForLongLinksOnASmallDiskHasShortOnes) {
    MadeDisk disk(720, 128);
    const Bytes file = test::patternBytes(600, 3);
    // In slot 5 its number fills the links' high bits, which 16-bit links would read as sectors.
    int from = 4;
    for (int k = 0; k < 5; ++k) {
        const Bytes before = test::patternBytes(50, static_cast<std::uint32_t>(k));
        disk.put(k, test::numbered("BEFORE", k), before, {from++});
    }
    disk.put(5, "SMALL.DAT", file, disk.run(from, file), 0x46);
    const auto unpacked = unpackContainer(disk.atr());
    ASSERT_TRUE(unpacked);
    const Member* small = memberNamed(*unpacked, "SMALL.DAT");
    ASSERT_TRUE(small) << testing::PrintToString(unpacked->notes);
    EXPECT_EQ(small->bytes, file);
}

// A deleted file whose last sector a live file took since holds the live file's bytes there:
// it is no file any more, though its chain still ends where its entry says.
TEST(DiskFaults, ADeletedFileWhoseSectorALiveFileTookIsGone) {
    MadeDisk disk(2000, 256);
    const Bytes old = test::patternBytes(700, 4); // three sectors of 253
    const Bytes now = test::patternBytes(100, 5);
    disk.put(0, "OLD.DAT", old, {1100, 1101, 1102}, 0x84, kDirectory, true);
    disk.put(1, "NEW.DAT", now, {1102}, 0x46, kDirectory, true);
    const auto unpacked = unpackContainer(disk.atr());
    ASSERT_TRUE(unpacked);
    EXPECT_FALSE(memberNamed(*unpacked, "OLD.DAT"));
    const Member* live = memberNamed(*unpacked, "NEW.DAT");
    ASSERT_TRUE(live);
    EXPECT_EQ(live->bytes, now);
}

// SpartaDOS's holes are zeros no sector holds: entries that all name one sparse file are
// cross-linked before a byte of theirs is made, and a file whose holes would pass the disk is
// none a disk was written with. Either way the members hold no more than the disk.
TEST(DiskFaults, SparseSpartaFilesCostNoMoreThanTheirDisk) {
    const auto sparse = [](int entries, std::int64_t length) {
        test::SpartaWriter w(128, 720);
        const std::vector<int> dirSectors = {w.reserve(), w.reserve(), w.reserve(), w.reserve(),
                                             w.reserve(), w.reserve(), w.reserve(), w.reserve(),
                                             w.reserve(), w.reserve(), w.reserve(), w.reserve(),
                                             w.reserve(), w.reserve(), w.reserve(), w.reserve(),
                                             w.reserve(), w.reserve(), w.reserve(), w.reserve()};
        std::set<std::size_t> holes;
        const std::size_t slots = 200 * 1024 / 128;
        for (std::size_t k = 0; k + 1 < slots; ++k)
            holes.insert(k);
        const auto file = w.writeFile(Bytes(slots * 128, 0x55), {}, holes);
        std::vector<test::SpartaWriter::Entry> list;
        for (int k = 0; k < entries; ++k)
            list.push_back({0x08, file.map, length, test::numbered("F", 1000 + k), "DAT"});
        w.setMainDirectory(w.writeDirectory(list, 0, dirSectors).map);
        return w.atr();
    };
    struct Case {
        std::string what;
        int entries;
        std::int64_t length;
        std::string note;
    };
    const std::vector<Case> cases = {
        {"100 entries naming one sparse file", 100, 0xFFFFFF, "F1000.DAT: its sector maps end"},
        {"one file of holes larger than the disk", 1, 200 * 1024,
         "F1000.DAT: its holes would make the disk's files hold more than the disk; left out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes atr = sparse(c.entries, c.length);
        std::uint64_t most = 0;
        ContainerLimits limits;
        limits.hold = [&](std::uint64_t bytes) { most = std::max(most, bytes); };
        const auto unpacked = unpackContainer(atr, limits);
        ASSERT_TRUE(unpacked);
        EXPECT_EQ(unpacked->kind, ContainerKind::AtrSparta);
        EXPECT_TRUE(unpacked->members.empty());
        EXPECT_LE(most, 2 * atr.size()) << "asked no more than the disk can give";
        EXPECT_TRUE(anyNoteStartsWith(*unpacked, c.note))
            << testing::PrintToString(unpacked->notes);
        EXPECT_GE(unpacked->notes.size(), static_cast<std::size_t>(c.entries));
    }
}

} // namespace
} // namespace zebrin
