/*
 * Builds SpartaDOS disk images in memory and checks which files come back from them, with which
 * bytes and which notes. Most tests write files and directories through SpartaWriter, take the ATR
 * bytes, damage them or the writer's sectors where the case needs it, and read the result with
 * unpackContainer or readSparta. The first unpacks whatever container it is given; the second
 * answers nothing where the disk is not to be read as SpartaDOS. The last two tests read fixture
 * disks and are skipped where those are not present.
 */
#include "containers/Container.h"
#include "containers/FileSystems.h"

#include "DiskManifest.h"
#include "SpartaMaker.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zebrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

using test::SpartaWriter;

// The disk every broken case starts from, and where its parts lie.
struct Disk {
    SpartaWriter writer;
    // The directories' sectors come first, so that a disk cut short keeps them.
    std::vector<int> mainSectors, musicSectors;
    // The first sector of each directory, by which a parent field, a directory entry or the boot
    // sector refers to it.
    int main = 0, music = 0;
    SpartaWriter::Placed mainDir, musicDir, longFile, shortFile, tune, old;
    Bytes longBytes = test::patternBytes(9000, 1); // two maps on a 128-byte disk
    Bytes shortBytes = test::patternBytes(300, 2); // three data sectors
    Bytes tuneBytes = test::patternBytes(1000, 3);
    Bytes oldBytes = test::patternBytes(700, 4); // deleted, its sectors free and whole
    std::vector<SpartaWriter::Entry> mainEntries, musicEntries;

    // Places the files at once but only lists them in the entry vectors, which a case may still
    // change until atr() writes them. OLD's maps and data sectors are marked free in the bitmap,
    // since a deleted file is given back only while its sectors are free.
    explicit Disk(int sectorSize = 128) : writer(sectorSize) {
        for (int k = 0; k < 3; ++k)
            mainSectors.push_back(writer.reserve());
        for (int k = 0; k < 2; ++k)
            musicSectors.push_back(writer.reserve());
        main = mainSectors[0];
        music = musicSectors[0];
        longFile = writer.writeFile(longBytes);
        shortFile = writer.writeFile(shortBytes);
        tune = writer.writeFile(tuneBytes);
        old = writer.writeFile(oldBytes);
        for (const int s : old.maps)
            writer.markFree(s);
        for (const int s : old.data)
            writer.markFree(s);
        // An entry is flags, first map sector, length, name and extension. Flags $08 mark a file
        // in use, $28 a subdirectory in use and $10 a deleted file.
        mainEntries = {
            {0x08, longFile.map, 9000, "LONG", "CMC"},
            {0x08, shortFile.map, 300, "SHORT", "DAT"},
            {0x28, music, 23 * 3, "MUSIC", ""},
            {0x10, old.map, 700, "OLD", "CMC"},
        };
        musicEntries = {{0x08, tune.map, 1000, "TUNE", "CMC"}};
    }

    // Writes the directories (after the entries are changed, where a case changes them).
    Bytes atr() {
        // musicDir and mainDir hold their sector numbers only from here on, so a case that patches
        // a directory's bytes has to call atr() first and change the returned image.
        musicDir = writer.writeDirectory(musicEntries, main, musicSectors, "MUSIC");
        mainDir = writer.writeDirectory(mainEntries, 0, mainSectors);
        writer.setMainDirectory(main);
        return writer.atr();
    }
};

// The disk keeps a view of `file`, which must outlive it.
std::optional<DiskImage> atrDisk(const Bytes& file) {
    return DiskImage::fromAtr(file);
}

// Keys are full paths such as MUSIC/TUNE.CMC. The pointers lead into u.members, so the Unpacked
// must outlive the map; of two members with the same name the later one would win.
std::map<std::string, const Member*> byName(const Unpacked& u) {
    std::map<std::string, const Member*> members;
    for (const Member& m : u.members)
        members[memberName(m)] = &m;
    return members;
}

// Each note ends in a line feed, so an empty result means that there were no notes at all.
std::string allNotes(const Unpacked& u) {
    std::string all;
    for (const std::string& n : u.notes)
        all += n + "\n";
    return all;
}

// The first n bytes, filled up with zeros where the file is shorter: prefix(shortBytes, 384) is
// its 300 bytes and 84 zeros. Without the min the end iterator would run past the vector.
Bytes prefix(const Bytes& bytes, std::size_t n) {
    Bytes p(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, bytes.size())));
    p.resize(n, 0); // a whole last sector: the writer's zeros after the file
    return p;
}

// With 128-byte sectors LONG.CMC needs 71 data sectors and a second map; with 256-byte ones 36
// sectors hold it. The deleted OLD.CMC is given too, marked as deleted, because its sectors are
// still free.
TEST(SpartaDisk, ReadsAWrittenDiskOfEitherSectorSize) {
    for (const int size : {128, 256}) {
        Disk d(size);
        const Bytes file = d.atr();
        const auto unpacked = unpackContainer(file);
        ASSERT_TRUE(unpacked) << size;
        EXPECT_EQ(unpacked->kind, ContainerKind::AtrSparta) << size;
        EXPECT_EQ(allNotes(*unpacked), "") << size;
        const auto members = byName(*unpacked);
        ASSERT_EQ(members.size(), 4u) << size;
        EXPECT_EQ(members.at("LONG.CMC")->bytes, d.longBytes) << size;
        EXPECT_EQ(members.at("SHORT.DAT")->bytes, d.shortBytes) << size;
        EXPECT_EQ(members.at("MUSIC/TUNE.CMC")->bytes, d.tuneBytes) << size;
        EXPECT_EQ(members.at("OLD.CMC")->bytes, d.oldBytes) << size;
        for (const auto& [name, m] : members) {
            EXPECT_EQ(m->deleted, name == "OLD.CMC") << name;
            EXPECT_EQ(m->container, ContainerKind::AtrSparta) << name;
            EXPECT_FALSE(m->map) << name << ": the content tells";
        }
    }
}

TEST(SpartaDisk, AHoleReadsAsZeros) {
    SpartaWriter w;
    const int main = w.reserve();
    Bytes bytes = test::patternBytes(1000, 5);
    // Bytes 256 to 383 are the data sector of index 2 on a 128-byte disk, the index passed to
    // writeFile as the hole. Zeroing them here makes the source equal to what the reader must
    // return.
    std::fill(bytes.begin() + 256, bytes.begin() + 384, std::uint8_t{0});
    const auto placed = w.writeFile(bytes, {}, {2});
    w.writeDirectory({{0x08, placed.map, 1000, "HOLE", "DAT"}}, 0, {main});
    w.setMainDirectory(main);
    const Bytes file = w.atr();
    const auto disk = atrDisk(file);
    ASSERT_TRUE(disk);
    const auto files = readSparta(*disk);
    ASSERT_TRUE(files);
    ASSERT_EQ(files->members.size(), 1u);
    EXPECT_EQ(files->members[0].bytes, bytes);
    EXPECT_EQ(allNotes(*files), "");
}

// A SpartaDOS disk with no files is still one: the result is present and its member list empty,
// unlike the absent result for a disk that is not SpartaDOS.
TEST(SpartaDisk, AnEmptyDiskHasNoMembers) {
    SpartaWriter w;
    const int main = w.reserve();
    w.writeDirectory({}, 0, {main});
    w.setMainDirectory(main);
    const Bytes file = w.atr();
    const auto disk = atrDisk(file);
    ASSERT_TRUE(disk);
    const auto files = readSparta(*disk);
    ASSERT_TRUE(files);
    EXPECT_TRUE(files->members.empty());
}

// A disk with a fault: the members it still gives (name, their bytes) and words each note
// must hold, the file it names first.
struct Broken {
    std::string what;
    // Changes the disk's sectors or entries before atr(), or the image after it, and returns the
    // image to be read.
    std::function<Bytes(Disk&)> make;
    std::function<std::map<std::string, Bytes>(const Disk&)> members;
    // An empty list demands that there be no note at all, as for the deleted files that are left
    // out without a word.
    std::vector<std::string> notes;
};

std::map<std::string, Bytes> whole(const Disk& d) {
    return {{"LONG.CMC", d.longBytes},
            {"SHORT.DAT", d.shortBytes},
            {"MUSIC/TUNE.CMC", d.tuneBytes},
            {"OLD.CMC", d.oldBytes}};
}

// Takes the map by value and returns the changed copy, so calls can be nested. Bytes replace or
// add the member; nullopt removes it, for a file of which nothing is kept.
std::map<std::string, Bytes> with(std::map<std::string, Bytes> members, const std::string& name,
                                  std::optional<Bytes> bytes) {
    if (bytes)
        members[name] = *bytes;
    else
        members.erase(name);
    return members;
}

TEST(SpartaDisk, FaultsKeepWhatIsTheFilesOwnAndSaySo) {
    const std::vector<Broken> cases = {
        {"a map past the disk",
         [](Disk& d) {
             // A map sector is a row of 16-bit words: the next map at offset 0, the previous one
             // at 2, data sectors from 4 on. That leaves 62 data sectors in 128 bytes, so the
             // first map alone covers 62 * 128 = 7936 bytes, which are kept when its link to the
             // second is bad.
             SpartaWriter::put(d.writer.sector(d.longFile.maps[0]), 0, 5000);
             return d.atr();
         },
         [](const Disk& d) { return with(whole(d), "LONG.CMC", prefix(d.longBytes, 62 * 128)); },
         {"LONG.CMC: its sector map 5000 lies past the disk (720 sectors); kept its first 7936 "
          "of 9000 bytes"}},
        {"a map chain that loops",
         [](Disk& d) {
             // The second map now leads back to the first. The two list 71 data sectors, 9088
             // bytes, so the length is raised to 20000 to make the file need a further map and the
             // loop matter.
             SpartaWriter::put(d.writer.sector(d.longFile.maps[1]), 0, d.longFile.maps[0]);
             d.mainEntries[0].length = 20000;
             return d.atr();
         },
         [](const Disk& d) { return with(whole(d), "LONG.CMC", prefix(d.longBytes, 71 * 128)); },
         {"LONG.CMC: its sector maps loop back to sector", "kept its first 9088 of 20000 bytes"}},
        {"a map that is its own next",
         [](Disk& d) {
             // Three data sectors give 384 bytes, enough for the real length of 300; the length of
             // 1000 sends the reader on to the next map, which is this one again.
             SpartaWriter::put(d.writer.sector(d.shortFile.map), 0, d.shortFile.map);
             d.mainEntries[1].length = 1000;
             return d.atr();
         },
         [](const Disk& d) { return with(whole(d), "SHORT.DAT", prefix(d.shortBytes, 384)); },
         {"SHORT.DAT: its sector maps loop back to sector"}},
        {"maps shorter than the length",
         [](Disk& d) {
             // The map lists 3 * 128 = 384 bytes. The rest up to 1000 is not filled with zeros as
             // a hole would be, but reported, and the file ends there.
             d.mainEntries[1].length = 1000;
             return d.atr();
         },
         [](const Disk& d) { return with(whole(d), "SHORT.DAT", prefix(d.shortBytes, 384)); },
         {"SHORT.DAT: its sector maps end after 384 of its 1000 bytes; kept its first 384 of "
          "1000 bytes"}},
        {"a data sector past the disk",
         [](Disk& d) {
             // Offset 6 is the second data sector, so only the first one's 128 bytes come before
             // the fault.
             SpartaWriter::put(d.writer.sector(d.shortFile.map), 6, 900);
             return d.atr();
         },
         [](const Disk& d) { return with(whole(d), "SHORT.DAT", prefix(d.shortBytes, 128)); },
         {"SHORT.DAT: its data sector 900 lies past the disk (720 sectors)"}},
        {"a data sector in the boot sectors",
         [](Disk& d) {
             // Offset 4 is the first data sector. With no good sector before the fault the file
             // has no bytes to keep, and it is left out rather than given as an empty member.
             SpartaWriter::put(d.writer.sector(d.shortFile.map), 4, 2);
             return d.atr();
         },
         [](const Disk& d) { return with(whole(d), "SHORT.DAT", std::nullopt); },
         {"SHORT.DAT: its data sector 2 lies in the boot sectors; nothing of it kept"}},
        {"a map that does not point back",
         [](Disk& d) {
             // The word at offset 2 should name the first map. A second map that points elsewhere
             // may belong to another file, so its data sectors are not used and the file ends
             // after the first map's 7936 bytes.
             SpartaWriter::put(d.writer.sector(d.longFile.maps[1]), 2, 7);
             return d.atr();
         },
         [](const Disk& d) { return with(whole(d), "LONG.CMC", prefix(d.longBytes, 7936)); },
         {"LONG.CMC: its sector map", "points back at sector 7, not at",
          "kept its first 7936 of 9000 bytes"}},
        {"two files that share a sector",
         [](Disk& d) {
             // SHORT.DAT's second data sector is now also LONG.CMC's tenth. Nothing tells whose it
             // is, so both files stop before it: LONG.CMC after 9 * 128 = 1152 bytes, SHORT.DAT
             // after 128.
             SpartaWriter::put(d.writer.sector(d.shortFile.map), 6, d.longFile.data[9]);
             return d.atr();
         },
         [](const Disk& d) {
             auto m = with(whole(d), "LONG.CMC", prefix(d.longBytes, 9 * 128));
             return with(m, "SHORT.DAT", prefix(d.shortBytes, 128));
         },
         {"LONG.CMC: its sector", "is also SHORT.DAT's; kept its first 1152 of 9000 bytes",
          "SHORT.DAT: its sector", "is also LONG.CMC's; kept its first 128 of 300 bytes"}},
        {"a directory that loops back to the main one",
         [](Disk& d) {
             // The extra entry comes after TUNE in the directory. It is noted and not entered
             // again, so the reading ends and no file is given twice.
             d.musicEntries.push_back({0x28, d.main, 23 * 5, "BACK", ""});
             return d.atr();
         },
         whole,
         {"MUSIC/BACK: its directory is one already read: the directories loop"}},
        {"a directory that holds itself",
         [](Disk& d) {
             d.musicEntries.push_back({0x28, d.music, 23 * 3, "SELF", ""});
             return d.atr();
         },
         whole,
         {"MUSIC/SELF: its directory is one already read: the directories loop"}},
        {"a subdirectory that is a file",
         [](Disk& d) {
             // The entry leads to SHORT.DAT's data, which has no directory header. SHORT.DAT
             // itself stays whole: being named by a false directory does not count as sharing its
             // sectors.
             d.mainEntries[2].map = d.shortFile.map;
             return d.atr();
         },
         [](const Disk& d) { return with(whole(d), "MUSIC/TUNE.CMC", std::nullopt); },
         {"MUSIC: its directory's header is not one"}},
        {"a subdirectory whose header names another parent",
         [](Disk& d) {
             // atr() comes first because it writes the header to be patched and fills musicDir
             // with its sector. Sectors count from 1, after the 16 bytes of the ATR header.
             Bytes file = d.atr();
             // The parent field of MUSIC's header: its first data sector, bytes 1-2.
             file[16 + static_cast<std::size_t>(d.musicDir.data[0] - 1) * 128 + 1] = 0x33;
             return file;
         },
         [](const Disk& d) { return with(whole(d), "MUSIC/TUNE.CMC", std::nullopt); },
         {"MUSIC: its directory names sector"}},
        {"an entry of a subdirectory that is not one",
         [](Disk& d) {
             // The bad entry is put before TUNE, so the stop at entry 1 costs the good file behind
             // it. The entries are counted from 1, the directory's header left out.
             d.musicEntries.insert(d.musicEntries.begin(), {0x88, d.tune.map, 1000, "BAD", ""});
             return d.atr();
         },
         [](const Disk& d) { return with(whole(d), "MUSIC/TUNE.CMC", std::nullopt); },
         {"MUSIC: entry 1 is not one; the entries after it are skipped"}},
        {"a deleted file whose sector a live file took",
         [](Disk& d) {
             // Offset 8 is SHORT.DAT's third data sector. Marking the sector as used keeps the
             // bitmap in step with the live file that took it.
             SpartaWriter::put(d.writer.sector(d.shortFile.map), 8, d.old.data[1]);
             d.writer.markUsed(d.old.data[1]);
             return d.atr();
         },
         [](const Disk& d) {
             // SHORT.DAT has 300 - 256 = 44 bytes in its third sector, which now come from OLD's
             // second sector, its bytes 128 to 171. The live file is read as it stands and OLD is
             // dropped.
             Bytes taken = d.shortBytes;
             std::copy(d.oldBytes.begin() + 128, d.oldBytes.begin() + 128 + 44,
                       taken.begin() + 256);
             return with(with(whole(d), "OLD.CMC", std::nullopt), "SHORT.DAT", taken);
         },
         {}},
        {"a deleted file whose sectors the bitmap holds in use",
         [](Disk& d) {
             // One sector in use is enough to drop the whole deleted file, even though no live
             // file names that sector.
             d.writer.markUsed(d.old.data[3]);
             return d.atr();
         },
         [](const Disk& d) { return with(whole(d), "OLD.CMC", std::nullopt); },
         {}},
        {"a deleted file whose map another deleted file names",
         [](Disk& d) {
             // Two deleted entries claim the same map, and nothing tells which of them it belongs
             // to, so neither is given.
             d.mainEntries.push_back({0x10, d.old.map, 300, "OLDER", "CMC"});
             return d.atr();
         },
         [](const Disk& d) { return with(whole(d), "OLD.CMC", std::nullopt); },
         {}},
        {"a deleted file whose maps end early",
         [](Disk& d) {
             // OLD's 700 bytes fill six data sectors, 768 bytes, short of 5000. A live file would
             // keep that part with a note; a deleted one is given whole or not at all.
             d.mainEntries[3].length = 5000;
             return d.atr();
         },
         [](const Disk& d) { return with(whole(d), "OLD.CMC", std::nullopt); },
         {}},
        {"a deleted subdirectory",
         [](Disk& d) {
             // $30 is the subdirectory bit $20 with the deleted bit $10. Such a directory is not
             // entered, so the file in it goes too, although its own entry is intact.
             d.mainEntries[2].flags = 0x30;
             return d.atr();
         },
         [](const Disk& d) { return with(whole(d), "MUSIC/TUNE.CMC", std::nullopt); },
         {}},
    };
    // A new Disk for each case keeps one fault from reaching the next. The expected members are
    // asked for after make(), from the same disk it changed.
    for (const Broken& c : cases) {
        Disk d;
        const Bytes file = c.make(d);
        const auto unpacked = unpackContainer(file);
        ASSERT_TRUE(unpacked) << c.what;
        EXPECT_EQ(unpacked->kind, ContainerKind::AtrSparta) << c.what;
        const auto expected = c.members(d);
        const auto members = byName(*unpacked);
        // The names are compared apart from the bytes, so that a difference is reported as a short
        // list. The check does not stop the test, hence the look before at(), which would throw
        // for a name not found.
        std::set<std::string> names, expectedNames;
        for (const auto& [name, m] : members)
            names.insert(name);
        for (const auto& [name, bytes] : expected)
            expectedNames.insert(name);
        EXPECT_EQ(names, expectedNames) << c.what;
        for (const auto& [name, bytes] : expected) {
            if (members.count(name) != 0) {
                EXPECT_EQ(members.at(name)->bytes, bytes) << c.what << ": " << name;
            }
        }
        const std::string notes = allNotes(*unpacked);
        if (c.notes.empty()) {
            EXPECT_EQ(notes, "") << c.what;
        }
        // Only the listed words are looked for; further notes beside them do not fail the case.
        for (const std::string& words : c.notes)
            EXPECT_NE(notes.find(words), std::string::npos)
                << c.what << ": no note holds \"" << words << "\" in\n"
                << notes;
    }
}

TEST(SpartaDisk, ATruncatedImageKeepsTheSectorsItHolds) {
    Disk d;
    Bytes file = d.atr();
    // The image ends after the 30th data sector of LONG.CMC; the header still counts 720.
    const int last = d.longFile.data[29];
    // Keeps sectors 1 to `last` whole. The directories lie before them and still name the files,
    // while LONG.CMC has 30 * 128 = 3840 bytes left and the files written after it have lost their
    // maps.
    file.resize(16 + static_cast<std::size_t>(last) * 128);
    const auto unpacked = unpackContainer(file);
    ASSERT_TRUE(unpacked);
    const auto members = byName(*unpacked);
    ASSERT_EQ(members.count("LONG.CMC"), 1u);
    EXPECT_EQ(members.at("LONG.CMC")->bytes, prefix(d.longBytes, 30 * 128));
    EXPECT_EQ(members.count("SHORT.DAT"), 0u);
    EXPECT_EQ(members.count("MUSIC/TUNE.CMC"), 0u);
    EXPECT_EQ(members.count("OLD.CMC"), 0u);
    const std::string notes = allNotes(*unpacked);
    // The sector after `last` is LONG.CMC's next data sector, as the writer placed them in a row;
    // the note must give that number and the count of sectors the image really holds.
    for (const std::string& words :
         {std::string("LONG.CMC: its data sector ") + std::to_string(last + 1) +
              " lies past the image's end (it holds " + std::to_string(last) + " sectors)",
          std::string("SHORT.DAT: its sector map"), std::string("MUSIC/TUNE.CMC: its sector map"),
          std::string("the disk image ends before its last sector")})
        EXPECT_NE(notes.find(words), std::string::npos) << words << " in\n" << notes;
}

TEST(SpartaDisk, OtherDisksAreNoSpartaDosDisks) {
    // Applies the change to the finished image, so each case differs from a good disk in that one
    // point alone.
    const auto changed = [](const std::function<void(Disk&, Bytes&)>& change) {
        Disk d;
        Bytes file = d.atr();
        change(d, file);
        return file;
    };
    // Where the main directory's first data sector lies in the ATR file.
    const auto mainData = [](const Disk& d) {
        // The first data sector opens with the directory's 23-byte header, its parent field at
        // byte 1. The first entry follows at 23, flags first, its name 6 bytes further on.
        return 16 + static_cast<std::size_t>(d.mainDir.data[0] - 1) * 128;
    };
    // Returns a reference, so that the cases can assign to a byte of sector 1, counted from 0.
    // Bytes 9 and 10 name the main directory, low byte first: $20 in byte 10 makes it at least
    // 8192, past the 720 sectors.
    const auto firstSector = [](Bytes& file, std::size_t at) -> std::uint8_t& {
        return file[16 + at];
    };
    struct Case {
        std::string what;
        Bytes file;
    };
    Bytes random = test::patternBytes(16 + 720 * 128, 9);
    // Gives the random sectors a valid ATR header, so that they are taken as a disk at all. The
    // temporary disk's bytes live until the end of this statement, long enough for the copy.
    std::copy_n(Disk().atr().begin(), 16, random.begin());
    random[16 + 7] = 0x80;
    random[16 + 31] = 0x80;
    // Sector 10 is on the disk, so the boot sector's fields pass and only what lies there can show
    // that it is no directory.
    random[16 + 9] = 10;
    random[16 + 10] = 0;
    const std::vector<Case> cases = {
        {"no $80 at byte 7", changed([&](Disk&, Bytes& f) { firstSector(f, 7) = 0x60; })},
        {"the density of another disk", changed([&](Disk&, Bytes& f) { firstSector(f, 31) = 0; })},
        {"the main directory past the disk",
         changed([&](Disk&, Bytes& f) { firstSector(f, 10) = 0x20; })},
        {"no main directory",
         changed([&](Disk&, Bytes& f) { firstSector(f, 9) = firstSector(f, 10) = 0; })},
        {"a main directory whose header names a parent",
         changed([&](Disk& d, Bytes& f) { f[mainData(d) + 1] = 5; })},
        {"a name that does not print",
         changed([&](Disk& d, Bytes& f) { f[mainData(d) + 23 + 6] = 0x9B; })},
        {"flags no SpartaDOS writes",
         changed([&](Disk& d, Bytes& f) { f[mainData(d) + 23] = 0x48; })},
        {"random sectors with the mark", random},
    };
    for (const Case& c : cases) {
        const auto disk = atrDisk(c.file);
        // The image must still open as a disk; it is the file system that has to be refused, not
        // the ATR.
        ASSERT_TRUE(disk) << c.what;
        EXPECT_FALSE(readSparta(*disk)) << c.what;
    }
}

TEST(SpartaDisk, ADiskOfNothingButItsBootFileIsABootDisk) {
    // mkatr -b: the boot sectors load the disk's one file through its map (sector 1, 40-41).
    SpartaWriter w;
    const int main = w.reserve();
    // A binary load file of 9 bytes: the mark FF FF, one segment from $2000 to $2002, and its
    // three bytes, a jump to $2000.
    const Bytes program = {0xFF, 0xFF, 0x00, 0x20, 0x02, 0x20, 0x4C, 0x00, 0x20};
    const auto boot = w.writeFile(program);
    SpartaWriter::put(w.sector(1), 40, boot.map);
    w.writeDirectory({{0x08, boot.map, 9, "BOOT", "COM"}}, 0, {main});
    w.setMainDirectory(main);
    const Bytes file = w.atr();
    const auto disk = atrDisk(file);
    ASSERT_TRUE(disk);
    // Refused although the file system is good, which leaves the disk to the boot reader.
    EXPECT_FALSE(readSparta(*disk));

    // A boot file that is no binary load file: the boot reader would not give it.
    SpartaWriter basic;
    const int main1 = basic.reserve();
    const auto text = basic.writeFile(test::patternBytes(300, 8));
    SpartaWriter::put(basic.sector(1), 40, text.map);
    basic.writeDirectory({{0x08, text.map, 300, "BOOT", "BAS"}}, 0, {main1});
    basic.setMainDirectory(main1);
    const Bytes file1 = basic.atr();
    const auto disk1 = atrDisk(file1);
    ASSERT_TRUE(disk1);
    const auto read1 = readSparta(*disk1);
    ASSERT_TRUE(read1);
    EXPECT_EQ(read1->members.size(), 1u);

    // With another file beside it the file system gives more than the boot sectors do.
    SpartaWriter two;
    const int main2 = two.reserve();
    const auto boot2 = two.writeFile(program);
    const auto other = two.writeFile(test::patternBytes(200, 3));
    SpartaWriter::put(two.sector(1), 40, boot2.map);
    // The same boot file and boot link as in the first disk; the second entry alone turns the
    // answer.
    two.writeDirectory({{0x08, boot2.map, 9, "BOOT", "COM"}, {0x08, other.map, 200, "TUNE", "CMC"}},
                       0, {main2});
    two.setMainDirectory(main2);
    const Bytes file2 = two.atr();
    const auto disk2 = atrDisk(file2);
    ASSERT_TRUE(disk2);
    const auto files = readSparta(*disk2);
    ASSERT_TRUE(files);
    EXPECT_EQ(files->members.size(), 2u);
}

TEST(SpartaDisk, DamageAnywhereReadsNothingOutsideTheImage) {
    // Random bytes over the sectors that hold the file system: whatever reads, no member is
    // longer than its entry may say, and the reading ends (run under the sanitisers, no read
    // outside the image).
    Disk d;
    const Bytes good = d.atr();
    // A fixed seed and a generator of its own make a failing round repeatable by its number. The
    // unsigned product wraps at 2^32 as intended, and the shift drops the low bits, which repeat
    // soonest in such a generator.
    std::uint32_t seed = 1;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 300; ++round) {
        Bytes file = good;
        const int flips = 1 + static_cast<int>(next() % 8);
        for (int k = 0; k < flips; ++k) {
            // Sector 1 and the directories, or the files' maps.
            const std::size_t sector = next() % 2 == 0 ? 1 + next() % 10 : 10 + next() % 100;
            const std::size_t at = 16 + (sector - 1) * 128 + next() % 128;
            file[at] = static_cast<std::uint8_t>(next());
        }
        // Every third round also cuts the image, to between 16 and 92175 bytes, one less than the
        // whole. The ATR header stays, but the end may fall inside a sector.
        if (round % 3 == 0)
            file.resize(16 + (next() % 720) * 128 + next() % 128);
        const auto unpacked = unpackContainer(file);
        ASSERT_TRUE(unpacked) << round;
        // An entry's length field has three bytes, so 1 << 24 is above the largest length it can
        // state, however the bytes were changed.
        for (const Member& m : unpacked->members)
            EXPECT_LE(m.bytes.size(), std::size_t{1} << 24) << round << " " << memberName(m);
    }
}

// The fixtures: sparta.atr's files equal their sources; no other fixture disk is SpartaDOS.
TEST(SpartaDisk, TheFixtureDiskGivesItsFilesWhole) {
    const auto disks = test::fixturesDir("disks");
    const auto archive = test::fixturesDir("cmc-archive");
    if (!disks || !archive)
        GTEST_SKIP() << "no fixture disks here";
    const auto unpacked = unpackContainer(test::readFile(*disks / "sparta.atr"));
    ASSERT_TRUE(unpacked);
    EXPECT_EQ(unpacked->kind, ContainerKind::AtrSparta);
    EXPECT_EQ(allNotes(*unpacked), "");
    const auto members = byName(*unpacked);

    // The manifest tells which archive tune each file on the disk was made from. PROG.COM is no
    // tune, so its source is read from the disks' own src directory.
    std::map<std::string, Bytes> expected;
    for (const test::DiskPlacement& row : test::readDiskManifest(*disks)) {
        if (row.image != "sparta.atr")
            continue;
        expected[row.file] = row.file == "PROG.COM"
                                 ? test::readFile(*disks / "src" / "SPARTA_PROG.COM")
                                 : test::readFile(*archive / "tunes" / row.tune);
    }
    // Fails if the manifest gives too few rows for this disk, before its list is used to judge the
    // members.
    ASSERT_EQ(expected.size(), 4u);
    ASSERT_EQ(members.size(), expected.size());
    for (const auto& [name, bytes] : expected) {
        ASSERT_EQ(members.count(name), 1u) << name;
        EXPECT_EQ(members.at(name)->bytes, bytes) << name;
        EXPECT_FALSE(members.at(name)->deleted) << name;
        EXPECT_FALSE(members.at(name)->map) << name;
    }
}

TEST(SpartaDisk, NoOtherFixtureDiskReadsAsOne) {
    const auto disks = test::fixturesDir("disks");
    if (!disks)
        GTEST_SKIP() << "no fixture disks here";
    for (const char* name : {"dos20s.atr", "dos25.atr", "dos20d.atr", "dos20d-physical.atr",
                             "dos20d-sio2pc.atr", "boot.atr"}) {
        const Bytes file = test::readFile(*disks / name);
        const auto disk = DiskImage::fromAtr(file);
        ASSERT_TRUE(disk) << name;
        EXPECT_FALSE(readSparta(*disk)) << name;
    }
    // An XFD image is the bare sectors without the ATR header, so it is opened by its own
    // function; the answer must be the same.
    const Bytes xfd = test::readFile(*disks / "dos20s.xfd");
    const auto disk = DiskImage::fromXfd(xfd);
    ASSERT_TRUE(disk);
    EXPECT_FALSE(readSparta(*disk));
}

} // namespace
} // namespace zebrin
