/*
 * Builds SAP files with sapFile, from bytes given directly, and with sapFileOf, from ranges of an
 * image, then reads them back. parseSap splits a file into header lines and addressed segments, so
 * text and bytes are compared apart, and mapAddresses turns the header into SapTags again for a
 * round trip. Refused input is caught by errorText, whose string is compared with the expected
 * message, or with "(no error)" where the call should go through. The last test works on fixture
 * files and skips itself without them.
 */
#include "export/SapFile.h"

#include "SapReader.h"
#include "TestFiles.h"
#include "image/AddressMap.h"
#include "image/ImageLoader.h"
#include "tune/CmcModule.h"
#include "tune/CmcReplayRoutine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zebrin {
namespace {

using test::ParsedSap;
using test::parseSap;

TEST(SapFile, HeaderLinesThenTheModuleAndTheRoutineAsSegments) {
    // The two blocks differ in length, so segments written in the wrong order could not compare
    // equal.
    const Bytes module = test::patternBytes(0x340, 1);
    const Bytes routine = test::patternBytes(0x7C2, 2);
    struct Case {
        int songs;
        std::vector<std::string> lines;
    };
    const std::vector<std::string> before = {"SAP", "AUTHOR \"<?>\"", "NAME \"<?>\"",
                                             "DATE \"<?>\""};
    const std::vector<std::string> after = {"TYPE C", "PLAYER 0500", "MUSIC A0F0"};
    // Puts the varying lines between DATE and TYPE, where the header's order wants them:
    // join({"SONGS 2"}) gives SAP, AUTHOR, NAME, DATE, SONGS 2, TYPE C, PLAYER, MUSIC.
    const auto join = [&](std::vector<std::string> middle) {
        std::vector<std::string> all = before;
        all.insert(all.end(), middle.begin(), middle.end());
        all.insert(all.end(), after.begin(), after.end());
        return all;
    };
    // A count of 1 writes no SONGS line, 2 is the least that does, and 12 shows that the count is
    // decimal, unlike the hexadecimal addresses.
    const Case cases[] = {{1, join({})}, {2, join({"SONGS 2"})}, {12, join({"SONGS 12"})}};
    for (const Case& c : cases) {
        const ParsedSap sap = parseSap(
            sapFile({AtariAddress(0xA0F0), module}, {AtariAddress(0x0500), routine}, c.songs));
        EXPECT_EQ(sap.lines, c.lines) << c.songs;
        ASSERT_EQ(sap.segments.size(), 2u);
        EXPECT_EQ(sap.segments[0].address, 0xA0F0);
        EXPECT_TRUE(sap.segments[0].bytes == module);
        EXPECT_EQ(sap.segments[1].address, 0x0500);
        EXPECT_TRUE(sap.segments[1].bytes == routine);
    }
}

// The tags of the SAP file a tune came from, in the order players write them, and read back the
// same; AUTHOR, NAME and DATE stand in every file.
TEST(SapFile, StatesTheTagsItIsGiven) {
    const Bytes module = test::patternBytes(0x340, 1);
    const Bytes routine = test::patternBytes(0x7C2, 2);
    SapTags all;
    all.author = "Jakub Husak";
    all.name = "Helix";
    all.date = "1995";
    all.songs = 3;
    // Songs count from 0 here, so with three songs 1 is the second one and 2 would be the last
    // allowed.
    all.defsong = 1;
    all.fastplay = 104;
    all.stereo = true;
    all.times = {"01:02.03 LOOP", "00:10.00", "02:00.50"};
    SapTags rateOnly;
    rateOnly.fastplay = 156;
    struct Case {
        const char* what;
        SapTags tags;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"every tag",
         all,
         {"SAP", "AUTHOR \"Jakub Husak\"", "NAME \"Helix\"", "DATE \"1995\"", "SONGS 3",
          "DEFSONG 1", "STEREO", "TYPE C", "FASTPLAY 104", "PLAYER 0500", "MUSIC A0F0",
          "TIME 01:02.03 LOOP", "TIME 00:10.00", "TIME 02:00.50"}},
        {"a rate alone",
         rateOnly,
         {"SAP", "AUTHOR \"<?>\"", "NAME \"<?>\"", "DATE \"<?>\"", "TYPE C", "FASTPLAY 156",
          "PLAYER 0500", "MUSIC A0F0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file =
            sapFile({AtariAddress(0xA0F0), module}, {AtariAddress(0x0500), routine}, c.tags);
        const ParsedSap sap = parseSap(file);
        EXPECT_EQ(sap.lines, c.lines);
        ASSERT_EQ(sap.segments.size(), 2u);
        EXPECT_TRUE(sap.segments[0].bytes == module);
        // Reads the written bytes with the program's own reader, so a tag that writer and reader
        // treat differently fails here even if its line looks right.
        const std::optional<SapTags> read = mapAddresses(file).sapTags;
        ASSERT_TRUE(read);
        SapTags expected = c.tags;
        // The header states "<?>" for a missing text, so the reader returns that string and not an
        // empty optional. The loop goes over pointers because it has to change expected itself.
        for (std::optional<std::string>* text : {&expected.author, &expected.name, &expected.date})
            *text = text->value_or("<?>");
        expected.player = AtariAddress(0x0500); // the routine written
        EXPECT_TRUE(*read == expected);
    }
}

// The songs a SAP file it came from states stand, also where the module counts others; where it
// states none, the module's count does.
TEST(SapFile, OfAModuleStatesTheSongsGivenElseItsOwn) {
    // Both ranges lie inside these 0x2000 bytes: the module at offsets 0x1000 to 0x133F, the
    // routine at 0x100 to 0x2FF. Offsets and Atari addresses differ on purpose, so mixing them up
    // would show.
    const Bytes image = test::patternBytes(0x2000, 3);
    CmcModule module;
    module.first = ImageOffset(0x1000);
    module.length = 0x340;
    module.address = AtariAddress(0x4000);
    module.songs = 3;
    const CmcReplayRoutine routine{ImageOffset(0x100), 0x200, AtariAddress(0x0500)};
    // Yields the first SONGS line or "(none)". The fallback is an explicit std::string because
    // both returns of the lambda must have the same type.
    const auto songsLine = [](const ParsedSap& sap) {
        for (const std::string& line : sap.lines)
            if (line.starts_with("SONGS "))
                return line;
        return std::string("(none)");
    };
    // A stated count of 1 is written out, although the same count taken from the module leaves the
    // line away, as the last check shows.
    SapTags stated;
    stated.songs = 1;
    EXPECT_EQ(songsLine(parseSap(sapFileOf(image, module, image, routine, stated))), "SONGS 1");
    EXPECT_EQ(songsLine(parseSap(sapFileOf(image, module, image, routine))), "SONGS 3");
    module.songs = 1;
    EXPECT_EQ(songsLine(parseSap(sapFileOf(image, module, image, routine))), "(none)");
}

// A routine that overlaps the module would overwrite it as the file loads.
TEST(SapFile, ARoutineOverlappingTheModuleIsRefused) {
    const Bytes module(0x100, 1); // $1000-$10FF
    struct Case {
        std::uint16_t address;
        std::size_t length;
        bool overlaps;
    };
    // The edges are tried from both sides: $0F00 plus 0x100 bytes ends at $0FFF and only touches
    // the module, $0F01 ends at $1000 and shares one byte, and $1100 starts right behind it. The
    // last case, $0800 to $17FF, encloses the whole module, so neither of its ends lies inside.
    const Case cases[] = {
        {0x0F00, 0x100, false}, {0x0F01, 0x100, true},  {0x1000, 1, true},      {0x1080, 4, true},
        {0x10FF, 1, true},      {0x1100, 0x100, false}, {0x0800, 0x1000, true},
    };
    for (const Case& c : cases) {
        const Bytes routine(c.length, 2);
        const std::string error = test::errorText([&] {
            (void)sapFile({AtariAddress(0x1000), module}, {AtariAddress(c.address), routine}, 1);
        });
        EXPECT_EQ(error != "(no error)", c.overlaps) << c.address << ": " << error;
    }
    // The message gives inclusive ends: $0F01 + 0x100 - 1 is $1000.
    EXPECT_EQ(test::errorText([&] {
                  (void)sapFile({AtariAddress(0x1000), module},
                                {AtariAddress(0x0F01), Bytes(0x100, 2)}, 1);
              }),
              "The replay routine ($0F01-$1000) overlaps the module ($1000-$10FF) in memory");
}

TEST(SapFile, SegmentsMustFitTheAddressSpace) {
    // With 0x20 bytes the last address is the start plus 0x1F: $FFE0 reaches exactly $FFFF, while
    // $FFE1 is already one byte too far.
    const Bytes bytes(0x20, 1);
    EXPECT_EQ(test::errorText([&] {
                  (void)sapFile({AtariAddress(0xFFF0), bytes}, {AtariAddress(0x0500), bytes}, 1);
              }),
              "The module does not fit below address $FFFF");
    EXPECT_EQ(test::errorText([&] {
                  (void)sapFile({AtariAddress(0x1000), bytes}, {AtariAddress(0xFFE1), bytes}, 1);
              }),
              "The replay routine does not fit below address $FFFF");
    EXPECT_EQ(test::errorText([&] {
                  (void)sapFile({AtariAddress(0x1000), {}}, {AtariAddress(0x0500), bytes}, 1);
              }),
              "The module is empty");
    EXPECT_EQ(test::errorText([&] {
                  (void)sapFile({AtariAddress(0xFFE0), bytes}, {AtariAddress(0x0500), bytes}, 1);
              }),
              "(no error)")
        << "a segment may end at $FFFF";
}

// From the memory of a program playing a tune: the module is the tune file's own segment at its
// address, the routine the one the program ran.
TEST(SapFile, OfAStateFileHoldsTheTuneAndTheRoutineItPlayedWith) {
    const auto states = test::fixturesDir("atari800");
    const auto cmc = test::fixturesDir();
    if (!states || !cmc)
        GTEST_SKIP() << "no state files on this machine";
    const Bytes image = loadImage(*states / "dangerouscity_music.a8s");
    const Bytes tune = test::readFile(*cmc / "tunes" / "dangerouscity_music.cmc");
    // Finds the tune by 58 of its bytes, from 6, behind the load file's header of marker, start
    // and end address, up to 0x3F. The header itself is not part of what lies in memory.
    const auto at = std::search(image.begin(), image.end(), tune.begin() + 6, tune.begin() + 0x40);
    // Has to stop the test here, since the offset computed next from an end iterator would point
    // behind the image.
    ASSERT_NE(at, image.end());
    const auto module = recogniseCmcModule(image, at - image.begin());
    ASSERT_TRUE(module);
    const auto routines = findCmcReplayRoutines(image);
    // Exactly one match is demanded, so routines[0] exists and is not a choice among several.
    ASSERT_EQ(routines.size(), 1u);

    const ParsedSap sap = parseSap(sapFileOf(image, *module, image, routines[0]));
    // No tags are passed, so no TIME lines follow and MUSIC is the last line, with PLAYER just
    // before it.
    EXPECT_EQ(sap.lines.back(), "MUSIC 5000");
    EXPECT_EQ(sap.lines[sap.lines.size() - 2], "PLAYER 0500");
    ASSERT_EQ(sap.segments.size(), 2u);
    // Compares the whole segment, so a wrong module length or a change behind the bytes searched
    // for is noticed too.
    EXPECT_TRUE(sap.segments[0].bytes == Bytes(tune.begin() + 6, tune.end()))
        << "the tune file's segment";
    EXPECT_EQ(sap.segments[1].address, 0x0500);
    // The routine's first is an offset into the image, not its Atari address, so it can be added
    // to begin() directly.
    const auto routineAt = image.begin() + routines[0].first.value;
    EXPECT_TRUE(sap.segments[1].bytes == Bytes(routineAt, routineAt + routines[0].length));
}

} // namespace
} // namespace zebrin
