// Atari DOS 2.0S / 2.5 / 2.0D and MyDOS disks: the fixture disks' files read back byte for byte,
// disks built here with broken file systems giving only the files' own bytes and a note for each
// fault, MyDOS's 16-bit links and subdirectories, and other disks not taken for DOS 2 ones.
#include "DiskMaker.h"
#include "DiskManifest.h"
#include "TestFiles.h"
#include "containers/Container.h"
#include "containers/DiskImage.h"
#include "containers/FileSystems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zebrin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::MadeDisk;
using test::patternBytes;

// The first sector of the main directory, 361 in the notes expected below. It takes eight sectors,
// 361-368, and a subdirectory is named by its own first sector in the same argument.
constexpr int kDirectory = test::kDos2Directory;

// Folds path, order and the deleted mark into one list of strings, so that a single comparison
// checks all three.
std::vector<std::string> memberNames(const Unpacked& unpacked) {
    std::vector<std::string> names;
    for (const Member& m : unpacked.members)
        names.push_back(memberName(m) + (m.deleted ? " (deleted)" : ""));
    return names;
}

// Finds a member by its plain name, without the " (deleted)" that memberNames() adds, so deleted
// files are found too. The first match wins. The pointer leads into `unpacked` and is valid only
// as long as that object is kept unchanged; null means no such member.
const Member* memberNamed(const Unpacked& unpacked, const std::string& name) {
    for (const Member& m : unpacked.members)
        if (memberName(m) == name)
            return &m;
    return nullptr;
}

// Goes straight to the DOS 2 reader, past the dispatcher, so the notes are the file system's own.
// What unpackContainer() adds, such as the note on an image that ends early, is not among them. No
// value means that either the image or the file system was refused.
std::optional<Unpacked> readAtr(const Bytes& atr) {
    const auto disk = DiskImage::fromAtr(atr);
    if (!disk)
        return std::nullopt;
    return readDos2(*disk);
}

// ---- The fixture disks, read through the dispatcher as the scan reads them.

// The fillers: plain text, one line again and again.
bool isFiller(const Bytes& bytes) {
    // \x9b is the Atari's end-of-line character. The text may stop in the middle of a line, as the
    // index simply wraps at the line's length.
    const std::string line = "FILLER: plain text that pads the disk, no tune in it.\x9b";
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != static_cast<std::uint8_t>(line[i % line.size()]))
            return false;
    // An empty file would pass the loop without a single comparison, so it is ruled out here.
    return !bytes.empty();
}

// Checks each image in two ways: the full list of names in directory order, and the bytes of each
// file against where it came from. Tunes and PROG.COM are found through the manifest, fillers by
// their text.
TEST(Dos2Disk, FixtureDisksGiveEveryFileByteForByte) {
    const auto disks = test::fixturesDir("disks");
    const auto archive = test::fixturesDir("cmc-archive");
    if (!disks || !archive)
        GTEST_SKIP() << "no fixtures/disks or fixtures/cmc-archive on this machine";
    // PROG.COM differs between the disks, so each case names the source file it was made from.
    struct Case {
        const char* image;
        ContainerKind kind;
        const char* program;              // disks/src/ file that PROG.COM is
        std::vector<std::string> members; // in directory order
    };
    const std::vector<std::string> sd = {"DARKABYS.CMC", "TECHNOID.CMC", "TRAIN.CMC",
                                         "FILL1.DAT",    "PROG.COM",     "PYRAMID.CMC"};
    // Shared by the three 256-byte images, which must give the same files however sectors 1-3 are
    // stored.
    const std::vector<std::string> dd = {
        "RPG.CMC",    "STARBALL.CMC",        "TIM.CMC", "PROG.COM", "FILL1.DAT",
        "CRYPTS.CMC", "SIBONE.CMC (deleted)"};
    const Case cases[] = {
        {"dos20s.atr", ContainerKind::AtrDos2, "SD_PROG.COM", sd},
        {"dos20s.xfd", ContainerKind::XfdDos2, "SD_PROG.COM", sd},
        {"dos25.atr",
         ContainerKind::AtrDos2,
         "ED_PROG.COM",
         {"BELLS.CMC", "FILL1.DAT", "RAIN.CMC", "FILL2.DAT", "ACID2.CMC", "SPECULAT.CMC",
          "PROG.COM"}},
        {"dos20d.atr", ContainerKind::AtrDos2, "DD_PROG.COM", dd},
        {"dos20d-physical.atr", ContainerKind::AtrDos2, "DD_PROG.COM", dd},
        {"dos20d-sio2pc.atr", ContainerKind::AtrDos2, "DD_PROG.COM", dd},
    };
    const std::vector<test::DiskPlacement> rows = test::readDiskManifest(*disks);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        const Bytes file = test::readFile(*disks / c.image);
        const std::optional<Unpacked> unpacked = unpackContainer(file);
        ASSERT_TRUE(unpacked.has_value());
        EXPECT_EQ(unpacked->kind, c.kind);
        EXPECT_EQ(memberNames(*unpacked), c.members);
        // The streamed message is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(unpacked->notes.empty()) << unpacked->notes.front();
        // Counts the manifest's rows for this image. Without the check after the loop, a manifest
        // that names none of its files would let the case pass with no bytes compared.
        int listed = 0;
        for (const test::DiskPlacement& row : rows) {
            if (row.image != c.image)
                continue;
            ++listed;
            SCOPED_TRACE(row.file);
            const Member* m = memberNamed(*unpacked, row.file);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->deleted, row.deleted);
            EXPECT_EQ(m->container, c.kind);
            // A file in a DOS 2 directory comes without a memory map.
            EXPECT_FALSE(m->map.has_value());
            const Bytes source = row.file == "PROG.COM"
                                     ? test::readFile(*disks / "src" / c.program)
                                     : test::readFile(*archive / "tunes" / row.tune);
            // Compared inside EXPECT_TRUE so that a failure prints two sizes and not two whole
            // files.
            EXPECT_TRUE(m->bytes == source) << m->bytes.size() << " bytes, not " << source.size();
        }
        EXPECT_GE(listed, 5);
        for (const Member& m : unpacked->members) {
            if (memberName(m).starts_with("FILL")) {
                EXPECT_TRUE(isFiller(m.bytes)) << memberName(m);
            }
        }
    }
}

// Both images must be readable as sectors, so that a refusal comes from the file system check and
// not from the ATR header.
TEST(Dos2Disk, SpartaAndBootFixturesAreNoDos2Disks) {
    const auto disks = test::fixturesDir("disks");
    if (!disks)
        GTEST_SKIP() << "no fixtures/disks on this machine";
    for (const char* image : {"sparta.atr", "boot.atr"}) {
        SCOPED_TRACE(image);
        const Bytes file = test::readFile(*disks / image);
        const auto disk = DiskImage::fromAtr(file);
        ASSERT_TRUE(disk.has_value());
        EXPECT_FALSE(readDos2(*disk).has_value());
        const auto unpacked = unpackContainer(file);
        // The dispatcher may know the disk as some other kind or not at all; this test only
        // demands that it is not called a DOS 2 disk.
        if (unpacked) {
            EXPECT_NE(unpacked->kind, ContainerKind::AtrDos2);
        }
    }
}

// ---- Broken file systems: only the files' own bytes, a note for each fault.

// Two good files in slots 0 and 1, a third in slot 2 at sectors 100-104 that each case spoils.
struct Broken {
    // Declared first because members are initialised in order of declaration, and the size of
    // `broken` is taken from disk.dataSize().
    MadeDisk disk;
    Bytes good1, good2, broken;
    std::vector<int> brokenSectors;

    // The spoiled file fills four sectors and leaves its fifth nine bytes short: 5 * 125 - 9 = 616
    // bytes with 128-byte sectors, 5 * 253 - 9 = 1256 with 256-byte ones. Its chain is thus five
    // sectors long for both sizes, and the cases can name sectors 100-104 without asking which
    // disk they are on.
    explicit Broken(int sectorSize)
        : disk(720, sectorSize), good1(patternBytes(700, 1)), good2(patternBytes(300, 2)),
          broken(patternBytes(static_cast<std::size_t>(disk.dataSize()) * 5 - 9, 3)) {
        disk.put(0, "GOOD1.CMC", good1, disk.run(4, good1));
        disk.put(1, "GOOD2.DAT", good2, disk.run(20, good2));
        brokenSectors = disk.run(100, broken);
        disk.put(2, "BROKEN.CMC", broken, brokenSectors);
    }
};

// What should come out beyond the two good files, which have to survive in each case. Notes are
// compared exactly, wording and order included.
struct Expected {
    std::vector<std::pair<std::string, Bytes>> members; // besides GOOD1.CMC and GOOD2.DAT
    std::vector<std::string> notes;
};

// `spoil` changes a freshly made disk. `expected` is a function too, since the wanted bytes depend
// on the sector size and are taken from the same Broken object.
struct BrokenCase {
    const char* what;
    std::function<void(Broken&)> spoil;
    std::function<Expected(const Broken&)> expected;
    bool cut = false; // the image ends after sector 402
};

// The bytes held by the first sectors of the chain, for files that end early. Three sectors give
// 375 bytes on a 128-byte disk and 759 on a 256-byte one.
Bytes firstSectors(const Broken& b, int sectors) {
    return Bytes(b.broken.begin(), b.broken.begin() + sectors * b.disk.dataSize());
}

// Sorts the faults into three groups. A chain that cannot be followed or is not the file's own
// costs a live file its place and leaves a note. A wrong sector count in a live entry only leaves
// a note. A deleted file that is no longer intact disappears without a note, since its sectors may
// rightly belong to others by now.
std::vector<BrokenCase> brokenCases(int sectorSize) {
    // The last three bytes of a sector hold file number, link and byte count, so the data is
    // sectorSize - 3 bytes: 125 or 253. The count written by the case is one more, 126 or 254.
    const std::string tooMany = std::to_string(sectorSize - 2);
    const std::string holds = std::to_string(sectorSize - 3);
    return {
        {"nothing spoiled", [](Broken&) {},
         [](const Broken& b) {
             return Expected{{{"BROKEN.CMC", b.broken}}, {}};
         }},
        {"a link past the disk", [](Broken& b) { b.disk.link(102, 800); },
         [](const Broken&) {
             // 800 fits a 10-bit link, which reaches 1023, but the disk has only 720 sectors.
             return Expected{
                 {}, {"BROKEN.CMC: its sector chain links past the disk, to sector 800; left out"}};
         }},
        {"a loop", [](Broken& b) { b.disk.link(104, 101); },
         [](const Broken&) {
             // The link is set in the last sector, so the chain runs 100 to 104 and comes back to
             // 101, the sector the note names.
             return Expected{{}, {"BROKEN.CMC: its sector chain loops at sector 101; left out"}};
         }},
        {"a link to itself", [](Broken& b) { b.disk.link(100, 100); },
         [](const Broken&) {
             return Expected{{}, {"BROKEN.CMC: its sector chain loops at sector 100; left out"}};
         }},
        {"an entry pointing at sector 0",
         [](Broken& b) { b.disk.entry(kDirectory, 2, 0x42, 5, 0, "BROKEN.CMC"); },
         [](const Broken&) {
             return Expected{{}, {"BROKEN.CMC: its directory entry points at sector 0; left out"}};
         }},
        {"an entry pointing past the disk",
         [](Broken& b) { b.disk.entry(kDirectory, 2, 0x42, 5, 721, "BROKEN.CMC"); },
         [](const Broken&) {
             // 721 is the first number past the end of a 720-sector disk, so this tests the limit
             // itself.
             return Expected{
                 {},
                 {"BROKEN.CMC: its directory entry points past the disk, at sector 721; left out"}};
         }},
        {"a wrong file number", [](Broken& b) { b.disk.sector(102)[b.disk.dataSize()] ^= 5 << 2; },
         [](const Broken&) {
             // The file number sits in the upper six bits of the first byte after the data.
             // Flipping 5 << 2 turns 2 into 7 and leaves the two link bits below it alone, so the
             // chain is still good and only the owner is wrong.
             return Expected{
                 {}, {"BROKEN.CMC: its sector 102 holds file number 7, not its own 2; left out"}};
         }},
        {"a link into another file's sector (a shared sector with another file number)",
         [](Broken& b) { b.disk.link(101, 20); },
         [](const Broken&) {
             // Sector 20 is the first of GOOD2.DAT, in slot 1. The file number gives the intruder
             // away, so GOOD2.DAT itself stays.
             return Expected{
                 {}, {"BROKEN.CMC: its sector 20 holds file number 1, not its own 2; left out"}};
         }},
        {"two entries, one first sector",
         [](Broken& b) { b.disk.entry(kDirectory, 3, 0x42, 5, 100, "TWIN.CMC"); },
         [](const Broken& b) {
             // The sectors carry number 2, which settles the matter: the file in slot 2 keeps them
             // and the one in slot 3 is left out.
             return Expected{
                 {{"BROKEN.CMC", b.broken}},
                 {"TWIN.CMC: its sector 100 holds file number 2, not its own 3; left out"}};
         }},
        {"a link into the directory", [](Broken& b) { b.disk.link(103, 362); },
         [](const Broken&) {
             // 362 is the second of the main directory's eight sectors.
             return Expected{
                 {},
                 {"BROKEN.CMC: its sector chain runs into a directory at sector 362; left out"}};
         }},
        {"a byte count past the sector's data",
         [](Broken& b) {
             // The byte count is the last byte of a sector; one more than the data size is the
             // smallest count that cannot be true.
             b.disk.sector(101).back() = static_cast<std::uint8_t>(b.disk.dataSize() + 1);
         },
         [tooMany, holds](const Broken&) {
             return Expected{{},
                             {"BROKEN.CMC: its sector 101 counts " + tooMany +
                              " bytes, more than the " + holds + " a sector holds; left out"}};
         }},
        {"an entry counting more sectors than its chain holds",
         [](Broken& b) { b.disk.entry(kDirectory, 2, 0x42, 7, 100, "BROKEN.CMC"); },
         [](const Broken& b) {
             // The chain decides what the file holds; the entry's count of 7 against five sectors
             // is only noted.
             return Expected{
                 {{"BROKEN.CMC", b.broken}},
                 {"BROKEN.CMC: its directory entry counts 7 sectors, its chain holds 5"}};
         }},
        {"a chain that ends early, the entry's count kept", [](Broken& b) { b.disk.link(102, 0); },
         [](const Broken& b) {
             // A link of 0 ends a chain, so the file stops after sectors 100-102. It is given with
             // what the chain holds, even though the entry still counts 5.
             return Expected{
                 {{"BROKEN.CMC", firstSectors(b, 3)}},
                 {"BROKEN.CMC: its directory entry counts 5 sectors, its chain holds 3"}};
         }},
        {"a truncated image",
         [](Broken& b) { b.disk.put(2, "BROKEN.CMC", b.broken, b.disk.run(400, b.broken)); },
         [](const Broken&) {
             // The file lies at 400-404 and the image stops inside 403. The three sectors before
             // that are readable, yet no partial file is given.
             return Expected{{}, {"BROKEN.CMC: the image ends before its sector 403; left out"}};
         },
         true},
        {"a deleted file, whole",
         [](Broken& b) {
             // 400 bytes take four sectors on a 128-byte disk, 200-203, and two on a 256-byte one,
             // 200-201. The cases that follow touch only sector 201, which is in the chain for
             // both sizes.
             const Bytes gone = patternBytes(400, 9);
             b.disk.put(3, "GONE.CMC", gone, b.disk.run(200, gone), 0x80);
         },
         [](const Broken& b) {
             // Flag $80 marks the file as deleted. Its chain and count still agree and no live
             // file has its sectors, so it is given back whole, marked as deleted.
             return Expected{
                 {{"BROKEN.CMC", b.broken}, {"GONE.CMC (deleted)", patternBytes(400, 9)}}, {}};
         }},
        {"a deleted file whose sector a live file reused",
         [](Broken& b) {
             const Bytes gone = patternBytes(400, 9);
             b.disk.put(3, "GONE.CMC", gone, b.disk.run(200, gone), 0x80);
             const Bytes fresh = patternBytes(100, 10);
             // Takes sector 201 out of the middle or end of the deleted chain, and gives it file
             // number 4.
             b.disk.put(4, "FRESH.DAT", fresh, {201});
         },
         [](const Broken& b) {
             return Expected{{{"BROKEN.CMC", b.broken}, {"FRESH.DAT", patternBytes(100, 10)}}, {}};
         }},
        {"a deleted file one of whose links was overwritten",
         [](Broken& b) {
             const Bytes gone = patternBytes(400, 9);
             b.disk.put(3, "GONE.CMC", gone, b.disk.run(200, gone), 0x80);
             // Sector 4 carries file number 0, not the 3 of the deleted file. On a 256-byte disk,
             // 201 was the last sector, so the chain now goes on where it used to end.
             b.disk.link(201, 4); // now into GOOD1.CMC's sectors
         },
         [](const Broken& b) {
             return Expected{{{"BROKEN.CMC", b.broken}}, {}};
         }},
        {"a deleted file whose entry counts fewer sectors",
         [](Broken& b) {
             const Bytes gone = patternBytes(400, 9);
             b.disk.put(3, "GONE.CMC", gone, b.disk.run(200, gone), 0x80);
             // Only the count changes, from the real length to 1. A live file would be kept with a
             // note; for a deleted one the mismatch is enough to drop it.
             b.disk.entry(kDirectory, 3, 0x80, 1, 200, "GONE.CMC");
         },
         [](const Broken& b) {
             return Expected{{{"BROKEN.CMC", b.broken}}, {}};
         }},
        {"an entry that is no entry among good ones",
         [](Broken& b) { b.disk.entry(kDirectory, 3, 0x0A, 5, 100, "JUNK.CMC"); },
         [](const Broken& b) {
             // One unreadable entry does not spoil the directory: the files before it are kept,
             // and the note gives slot, directory sector and flag, but no name.
             return Expected{{{"BROKEN.CMC", b.broken}},
                             {"entry 3 of the directory at sector 361 does not read as a file "
                              "(flag $0A); left out"}};
         }},
    };
}

TEST(Dos2Disk, BrokenFileSystemsGiveOnlyTheFilesOwnBytes) {
    for (const int sectorSize : {128, 256}) {
        for (const BrokenCase& c : brokenCases(sectorSize)) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(sectorSize) + "-byte sectors");
            // Made anew for each case, so that no damage carries over to the next.
            Broken b(sectorSize);
            c.spoil(b);
            Bytes atr = b.disk.atr();
            // 16 bytes of header, then 402 whole sectors, then 17 bytes of the next. On a 256-byte
            // disk the first three sectors take 128 bytes each, hence 3 * 128 + 399 * 256 = 102528
            // bytes of data, against 402 * 128 = 51456 on the smaller one.
            if (c.cut) // after sector 402 and 17 bytes of 403
                atr.resize(16 + (sectorSize == 128 ? 402 * 128 : 3 * 128 + 399 * 256) + 17);
            const auto unpacked = readAtr(atr);
            ASSERT_TRUE(unpacked.has_value());
            const Expected expected = c.expected(b);
            // Members come in directory order, and the good files hold slots 0 and 1, so they lead
            // the list.
            std::vector<std::pair<std::string, Bytes>> want = {{"GOOD1.CMC", b.good1},
                                                               {"GOOD2.DAT", b.good2}};
            want.insert(want.end(), expected.members.begin(), expected.members.end());
            std::vector<std::pair<std::string, Bytes>> got;
            for (const Member& m : unpacked->members) {
                got.emplace_back(memberName(m) + (m.deleted ? " (deleted)" : ""), m.bytes);
                EXPECT_FALSE(m.map.has_value());
            }
            // Has to stop the test on a mismatch, because the loop below indexes both lists by the
            // same number.
            ASSERT_EQ(got.size(), want.size()) << ::testing::PrintToString(memberNames(*unpacked));
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].first, want[i].first);
                EXPECT_TRUE(got[i].second == want[i].second) << got[i].first;
            }
            EXPECT_EQ(unpacked->notes, expected.notes);
            // The same image through the dispatcher: it is still taken for a DOS 2 disk, and the
            // note on the missing end comes after the file system's own notes.
            if (c.cut) {
                const auto whole = unpackContainer(atr);
                ASSERT_TRUE(whole.has_value());
                EXPECT_EQ(whole->kind, ContainerKind::AtrDos2);
                std::vector<std::string> notes = expected.notes;
                notes.push_back("the disk image ends before its last sector");
                EXPECT_EQ(whole->notes, notes);
            }
        }
    }
}

// ---- MyDOS: 16-bit links on a large disk, subdirectories.

TEST(Dos2Disk, MyDosLongLinksAndSubdirectories) {
    // Puts 16-bit and 10-bit links, nested directories and a deleted file on one disk. Files made
    // with 16-bit links have flag bit $04 set, $46 or $84, where the others have $42 or $80; the
    // reader has to choose the link format file by file.
    for (const int sectorSize : {128, 256}) {
        SCOPED_TRACE(std::to_string(sectorSize) + "-byte sectors");
        MadeDisk disk(4096, sectorSize);
        disk.sector(360)[0] = 3;
        // 1500 full sectors and 17 bytes take 1501 sectors, 2000-3500, none of which a 10-bit link
        // could reach.
        const Bytes big = patternBytes(static_cast<std::size_t>(disk.dataSize()) * 1500 + 17, 1);
        const Bytes small = patternBytes(90, 2);
        const Bytes tune = patternBytes(2000, 3);
        const Bytes older = patternBytes(500, 4);
        const Bytes gone = patternBytes(700, 5);
        const Bytes low = patternBytes(600, 6);
        // A file far past sector 1023, its sectors out of order.
        std::vector<int> bigSectors = disk.run(2000, big);
        // Entries 100-599 of the chain now run from sector 2599 down to 2100. A reader that took
        // sectors in rising order instead of following the links would give the wrong bytes.
        std::reverse(bigSectors.begin() + 100, bigSectors.begin() + 600);
        disk.put(0, "BIG.DAT", big, bigSectors, 0x46, kDirectory, true);
        disk.put(1, "SMALL.TXT", small, {1200}, 0x46, kDirectory, true);
        // Flag $10 makes the entry a subdirectory; its start sector is that of an eight-sector
        // directory and not of a chain.
        disk.entry(kDirectory, 2, 0x10, 8, 1100, "MUSIC");
        disk.put(3, "LOW.COM", low, disk.run(10, low)); // 10-bit links on the same disk
        // Slots count from 0 again in each directory, so this file shares its slot number with
        // BIG.DAT.
        disk.put(0, "TUNE.CMC", tune, disk.run(1300, tune), 0x46, 1100, true);
        disk.entry(1100, 1, 0x10, 8, 1400, "OLD");
        disk.put(0, "OLDER.CMC", older, disk.run(1500, older), 0x46, 1400, true);
        disk.put(1, "GONE.CMC", gone, disk.run(1600, gone), 0x84, 1400, true);
        const auto unpacked = readAtr(disk.atr());
        ASSERT_TRUE(unpacked.has_value());
        // A subdirectory's files appear where its entry stands: MUSIC is in slot 2, so its
        // contents, and those of OLD within it, come before LOW.COM in slot 3. The path is joined
        // with slashes.
        EXPECT_EQ(memberNames(*unpacked),
                  (std::vector<std::string>{"BIG.DAT", "SMALL.TXT", "MUSIC/TUNE.CMC",
                                            "MUSIC/OLD/OLDER.CMC", "MUSIC/OLD/GONE.CMC (deleted)",
                                            "LOW.COM"}));
        EXPECT_TRUE(unpacked->notes.empty()) << unpacked->notes.front();
        const std::pair<const char*, const Bytes*> files[] = {{"BIG.DAT", &big},
                                                              {"SMALL.TXT", &small},
                                                              {"MUSIC/TUNE.CMC", &tune},
                                                              {"MUSIC/OLD/OLDER.CMC", &older},
                                                              {"MUSIC/OLD/GONE.CMC", &gone},
                                                              {"LOW.COM", &low}};
        for (const auto& [name, bytes] : files) {
            const Member* m = memberNamed(*unpacked, name);
            ASSERT_NE(m, nullptr) << name;
            EXPECT_TRUE(m->bytes == *bytes) << name;
        }
    }
}

TEST(Dos2Disk, MyDosFaults) {
    // B.CMC: slot 0, 10-bit links, sectors 900-903; A.CMC: slot 1, 16-bit links, 2000-2003;
    // SUB at 1700-1707 holding C.CMC: its slot 0, 10-bit links, sectors 800-801.
    struct Case {
        const char* what;
        std::function<void(MadeDisk&)> spoil;
        std::vector<std::string> members;
        std::vector<std::string> notes;
    };
    // Faults in the links of live files, then in subdirectories. When two files claim one sector
    // and file numbers cannot settle whose it is, both are left out. The subdirectory at 4093
    // starts on the disk, but its eight sectors would run to 4100, past 4096. LOOP points back at
    // the directory that holds it, which must end the descent while C.CMC beside it is still read.
    const Case cases[] = {
        {"nothing spoiled", [](MadeDisk&) {}, {"B.CMC", "A.CMC", "SUB/C.CMC"}, {}},
        {"a 16-bit link past the disk",
         [](MadeDisk& d) { d.longLink(2001, 5000); },
         {"B.CMC", "SUB/C.CMC"},
         {"A.CMC: its sector chain links past the disk, to sector 5000; left out"}},
        {"a 16-bit loop",
         [](MadeDisk& d) { d.longLink(2003, 2000); },
         {"B.CMC", "SUB/C.CMC"},
         {"A.CMC: its sector chain loops at sector 2000; left out"}},
        {"a 16-bit link into another file's sector",
         [](MadeDisk& d) { d.longLink(2001, 901); },
         {"SUB/C.CMC"},
         {"B.CMC: its sector 901 lies in A.CMC's chain too; left out",
          "A.CMC: its sector 901 lies in B.CMC's chain too; left out"}},
        {"the same slot in two directories, one sector",
         [](MadeDisk& d) { d.link(801, 902); },
         {"A.CMC"},
         {"B.CMC: its sector 902 lies in SUB/C.CMC's chain too; left out",
          "SUB/C.CMC: its sector 902 lies in B.CMC's chain too; left out"}},
        {"a subdirectory past the disk",
         [](MadeDisk& d) { d.entry(kDirectory, 2, 0x10, 8, 4093, "SUB"); },
         {"B.CMC", "A.CMC"},
         {"SUB: its directory at sector 4093 lies past the disk; left out"}},
        {"a subdirectory in the main directory",
         [](MadeDisk& d) { d.entry(kDirectory, 2, 0x10, 8, 361, "SUB"); },
         {"B.CMC", "A.CMC"},
         {"SUB: its directory at sector 361 overlaps the VTOC or another directory; left out"}},
        {"a subdirectory of junk",
         [](MadeDisk& d) {
             // Fills all eight sectors of the subdirectory, each from its own seed.
             for (int s = 1700; s < 1708; ++s)
                 d.sector(s) = patternBytes(d.sector(s).size(), static_cast<std::uint32_t>(s));
             // $42 is the flag of an ordinary file, so the first entry starts out plausible and
             // the directory has to be refused for the rest of its content.
             d.sector(1700)[0] = 0x42;
         },
         {"B.CMC", "A.CMC"},
         {"SUB: its directory at sector 1700 does not read as one; left out"}},
        {"a subdirectory inside itself",
         [](MadeDisk& d) { d.entry(1700, 1, 0x10, 8, 1700, "LOOP"); },
         {"B.CMC", "A.CMC", "SUB/C.CMC"},
         {"SUB/LOOP: its directory at sector 1700 overlaps the VTOC or another directory; "
          "left out"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MadeDisk disk(4096, 256);
        const Bytes a = patternBytes(1000, 1), b = patternBytes(1000, 2), cc = patternBytes(400, 3);
        // Slot 0 matters here. A 10-bit link shares its first byte with the file number, and
        // number 0 leaves those bits clear, so B.CMC's links read the same as 16-bit ones. When
        // A.CMC is linked to sector 901, it can therefore follow B.CMC's chain to its end, and
        // only the shared sector shows the fault.
        disk.put(0, "B.CMC", b, disk.run(900, b));
        disk.put(1, "A.CMC", a, disk.run(2000, a), 0x46, kDirectory, true);
        disk.entry(kDirectory, 2, 0x10, 8, 1700, "SUB");
        // Also slot 0, in another directory, so its sectors carry the same file number as B.CMC's.
        // A link from 801 to 902 passes the number check and is found only because two chains hold
        // the sector.
        disk.put(0, "C.CMC", cc, disk.run(800, cc), 0x42, 1700);
        // Spoiled after everything is in place, so that each case changes just what it names.
        c.spoil(disk);
        const auto unpacked = readAtr(disk.atr());
        ASSERT_TRUE(unpacked.has_value());
        EXPECT_EQ(memberNames(*unpacked), c.members);
        EXPECT_EQ(unpacked->notes, c.notes);
        for (const Member& m : unpacked->members) {
            // Any name other than A.CMC and B.CMC is held against C.CMC's bytes.
            const Bytes& want = memberName(m) == "A.CMC" ? a : memberName(m) == "B.CMC" ? b : cc;
            EXPECT_TRUE(m.bytes == want) << memberName(m);
        }
    }
}

// Names as the letters they show, every flag a file has, an entry that is none inside a
// subdirectory, the directory's end at the first entry never used.
TEST(Dos2Disk, NamesAndFlags) {
    MadeDisk disk(1040, 128);
    const Bytes x = patternBytes(300, 1);
    // The next free sector, moved on by each put. 300 bytes take three sectors, so the ten files
    // fill 4-33 and stay clear of the directories at 361 and 500.
    int from = 4;
    const auto put = [&](int slot, const std::string& name, std::uint8_t flag,
                         int directory = kDirectory) {
        const std::vector<int> sectors = disk.run(from, x);
        disk.put(slot, name, x, sectors, flag, directory);
        from = sectors.back() + 1;
    };
    put(0, "PLAIN.CMC", 0x42);
    put(1, "LOCKED.CMC", 0x62);
    put(2, "ABOVE.CMC", 0x03); // DOS 2.5, sectors above 719
    put(3, "OPEN.CMC", 0x01);
    put(4, "NOEXT", 0x42);
    put(5, "INVERSE.CMC", 0x42);
    // An entry is 16 bytes with its name in bytes 5-15, eight letters and three of extension. The
    // high bit is set on the padding as well, and the name must still read INVERSE.CMC.
    for (std::size_t i = 5; i < 16; ++i)
        disk.sector(kDirectory)[5 * 16 + i] |= 0x80; // inverse video
    put(6, "lower.cmc", 0x42);
    disk.entry(kDirectory, 7, 0x10, 8, 500, "DIR");
    put(0, "INNER.CMC", 0x42, 500);
    // Its flag is a good one, so only the name can make this entry fail.
    disk.entry(500, 1, 0x42, 3, 600, "BAD");
    // Entry 1 starts at byte 16 and its name at 16 + 5, so this is the second letter.
    disk.sector(500)[16 + 6] = 0x1B; // an escape character in its name
    // Shows that the search goes on after an entry that was left out.
    put(2, "AFTER.CMC", 0x42, 500);
    // A 128-byte directory sector holds eight entries, so slot 8 is the first of sector 362.
    put(8, "NEXT.CMC", 0x42); // in the second directory sector
    // An entry after the end of the directory (junk as OS/A+ leaves it) is never read.
    disk.entry(kDirectory, 10, 0x42, 3, 700, "LATE.CMC");
    const auto unpacked = readAtr(disk.atr());
    ASSERT_TRUE(unpacked.has_value());
    EXPECT_EQ(memberNames(*unpacked),
              (std::vector<std::string>{"PLAIN.CMC", "LOCKED.CMC", "ABOVE.CMC", "OPEN.CMC", "NOEXT",
                                        "INVERSE.CMC", "lower.cmc", "DIR/INNER.CMC",
                                        "DIR/AFTER.CMC", "NEXT.CMC"}));
    for (const Member& m : unpacked->members)
        EXPECT_TRUE(m.bytes == x) << memberName(m);
    EXPECT_EQ(unpacked->notes,
              (std::vector<std::string>{"DIR: entry 1 of its directory at sector 500 does not read "
                                        "as a file (flag $42); left out"}));
}

// ---- Disks that are no DOS 2 disks.

TEST(Dos2Disk, OtherDisksAreNoDos2Disks) {
    // Each disk is built by a function, so only one is in memory at a time apart from copies; the
    // largest has 65535 sectors.
    struct Case {
        const char* what;
        std::function<MadeDisk()> make;
    };
    const Case cases[] = {
        {"all zeros", [] { return MadeDisk(720, 128); }},
        {"an empty DOS 2 directory", [] { return MadeDisk(720, 256); }},
        {"random sectors",
         [] {
             MadeDisk d(720, 128);
             // A seed of its own for each sector, so the directory sectors do not repeat one
             // another.
             for (int s = 1; s <= 720; ++s)
                 d.sector(s) = patternBytes(128, static_cast<std::uint32_t>(s));
             return d;
         }},
        {"text in every sector of a large disk",
         [] {
             MadeDisk d(65535, 128);
             const std::string text = "Deep in the jungle a drum beats; MUSIC plays on. ";
             // The text is shifted by the sector number, so that sectors start at different
             // letters and entries fall on different parts of the sentence.
             for (int s = 1; s <= 65535; ++s)
                 for (std::size_t i = 0; i < 128; ++i)
                     d.sector(s)[i] = static_cast<std::uint8_t>(text[(i + s) % text.size()]);
             return d;
         }},
        {"entries whose sectors carry other file numbers",
         [] {
             MadeDisk d(720, 128);
             const Bytes x = patternBytes(500, 1);
             d.put(0, "A.CMC", x, d.run(100, x));
             d.put(1, "B.CMC", x, d.run(200, x));
             // The two entries trade their start sectors. Each chain is sound in itself but
             // carries the other file's number, so no file is left that speaks for a DOS 2 disk.
             // In the spoiled disks further up, good files beside the bad one kept the disk
             // recognised.
             d.entry(kDirectory, 0, 0x42, 4, 200, "A.CMC"); // B's sectors
             d.entry(kDirectory, 1, 0x42, 4, 100, "B.CMC"); // A's
             return d;
         }},
        {"SpartaDOS's flags",
         [] {
             MadeDisk d(720, 128);
             const Bytes x = patternBytes(500, 1);
             d.put(0, "A.CMC", x, d.run(100, x), 0x08);
             return d;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(readAtr(c.make().atr()).has_value());
    }
}

// A disk too short to hold the directory is none.
TEST(Dos2Disk, ADiskEndingBeforeItsDirectoryIsNone) {
    // The file lies at 100-103, well inside both cut images, so only the directory's last sector
    // makes the difference.
    MadeDisk disk(720, 128);
    const Bytes x = patternBytes(500, 1);
    disk.put(0, "A.CMC", x, disk.run(100, x));
    Bytes atr = disk.atr();
    // 367 sectors: the image ends just before 368, the last sector of the directory.
    atr.resize(16 + 367 * 128);
    EXPECT_FALSE(readAtr(atr).has_value());
    // Taken from the disk again, because growing the cut copy would fill sector 368 with zeros
    // instead of its own bytes.
    atr = disk.atr();
    atr.resize(16 + 368 * 128);
    EXPECT_TRUE(readAtr(atr).has_value());
}

// An empty file (one sector holding no byte) is a file without bytes, beside the others.
TEST(Dos2Disk, AnEmptyFileIsAFileWithoutBytes) {
    MadeDisk disk(720, 128);
    const Bytes x = patternBytes(300, 2);
    // A file without bytes still takes one sector, here 4, which is why the next file starts at 5.
    disk.put(0, "EMPTY.DAT", {}, disk.run(4, Bytes{}));
    disk.put(1, "A.CMC", x, disk.run(5, x));
    const auto unpacked = readAtr(disk.atr());
    ASSERT_TRUE(unpacked.has_value());
    // Stops the test if the list differs, as the lines below index the members.
    ASSERT_EQ(memberNames(*unpacked), (std::vector<std::string>{"EMPTY.DAT", "A.CMC"}));
    EXPECT_TRUE(unpacked->members[0].bytes.empty());
    EXPECT_EQ(unpacked->members[1].bytes, x);
}

// 65535 sectors of 256 bytes, nearly all of them in files, 16-bit links: every file whole. (How
// fast is bench/core_containers.cpp's to say.)
TEST(Dos2Disk, ALargeDiskGivesEveryFile) {
    // 64 files fill the directory's eight sectors of eight entries, so there is no unused entry to
    // end it. Each file takes 253 * 1000 / 253 = 1000 sectors, 64000 of the 65535 together.
    const Bytes atr = test::largeDos2Disk(64, 253 * 1000);
    const auto image = DiskImage::fromAtr(atr);
    ASSERT_TRUE(image.has_value());
    const auto unpacked = readDos2(*image);
    ASSERT_TRUE(unpacked.has_value());
    ASSERT_EQ(unpacked->members.size(), 64U);
    // File k consists of the byte k throughout, so a sector taken from another file would show at
    // once.
    for (std::size_t k = 0; k < 64; ++k)
        EXPECT_EQ(unpacked->members[k].bytes, Bytes(253 * 1000, static_cast<std::uint8_t>(k)));
    EXPECT_TRUE(unpacked->notes.empty());
}

} // namespace
} // namespace zebrin
