// What a tune is (CMC, CM3, CMR, DMC or CMS) and how often it is played: told by the routine's
// bytes, the module's patterns and a SAP file's tags, and carried by the listed tune into the
// files saved of it.
#include "ArchiveMaker.h"
#include "ModuleMaker.h"
#include "RoutineMaker.h"
#include "SapReader.h"
#include "containers/JoinedImage.h"
#include "export/TuneFiles.h"
#include "tune/CmcVariant.h"
#include "tune/ListedTune.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace zebrin {

// GoogleTest looks this up through the argument's own namespace, so it stands outside the unnamed
// one; failures then print the variant's name.
void PrintTo(CmcVariant v, std::ostream* out) {
    *out << variantName(v);
}

namespace {

using Bytes = std::vector<std::uint8_t>;
using test::kEnd;
using test::kModuleAt;
using test::note;
using test::pause;

constexpr std::uint16_t kRoutineAt = 0x2000;

// An empty fastplay here means a SAP file that has no FASTPLAY tag, which is not the same as no
// tags at all.
SapTags rated(std::optional<int> fastplay, bool stereo = false) {
    SapTags t;
    t.fastplay = fastplay;
    t.stereo = stereo;
    return t;
}

// `first` and `then` one after the other.
Bytes joined(const Bytes& first, const Bytes& then) {
    Bytes both(first.size() + then.size());
    std::copy(first.begin(), first.end(), both.begin());
    std::copy(then.begin(), then.end(), both.begin() + static_cast<std::ptrdiff_t>(first.size()));
    return both;
}

// The cases fix which source wins. A SAP file's tags alone set the rate, so a given rate counts
// only without them. STEREO makes the tune CMS, and 48-row patterns make CM3 of CMC's routine but
// not of CMR's. The rate 156 makes DMC only of what would otherwise be CMC, which is why CM3, CMR
// and CMS keep their names at that rate.
TEST(CmcVariant, WhatTellsATuneAndItsRate) {
    using enum CmcVariant;
    struct Case {
        const char* what;
        CmcVariant routine;
        bool threeQuarter;
        std::optional<SapTags> tags; // the file's, where it is a SAP file
        std::optional<int> given;
        CmcVariant variant;
        // Empty stands for once a frame. The rate is in screen lines: of a PAL frame's 312, 156 is
        // twice a frame and 78 four times.
        std::optional<int> fastplay;
    };
    const Case cases[] = {
        {"nothing tells", Cmc, false, {}, {}, Cmc, {}},
        {"a rate given", Cmc, false, {}, 104, Cmc, 104},
        {"CMC given DMC's rate", Cmc, false, {}, 156, Dmc, 156},
        {"a SAP file's FASTPLAY 156", Cmc, false, rated(156), {}, Dmc, 156},
        {"a SAP file's rate over the one given", Cmc, false, rated(78), 156, Cmc, 78},
        {"a SAP file without FASTPLAY, once a frame", Cmc, false, rated({}), 104, Cmc, {}},
        {"a SAP file's STEREO", Cmc, false, rated({}, true), {}, Cms, {}},
        {"STEREO at a rate of its own", Cmc, false, rated(156, true), {}, Cms, 156},
        {"the stereo routine", Cms, false, {}, {}, Cms, {}},
        {"the CM3 routine", Cm3, false, {}, {}, Cm3, {}},
        {"48-row patterns", Cmc, true, {}, {}, Cm3, {}},
        {"48-row patterns at DMC's rate", Cmc, true, {}, 156, Cm3, 156},
        {"CMR four times a frame", Cmr, false, rated(78), {}, Cmr, 78},
        {"CMR at DMC's rate", Cmr, false, {}, 156, Cmr, 156},
        {"the CMR routine over 48-row patterns", Cmr, true, {}, {}, Cmr, {}},
        {"DMC at any rate plays twice a frame", Dmc, false, {}, {}, Dmc, 156},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TunePlay play =
            tunePlay(c.routine, c.threeQuarter, c.tags ? &*c.tags : nullptr, c.given);
        EXPECT_EQ(play.variant, c.variant);
        EXPECT_EQ(play.fastplay, c.fastplay);
    }
}

TEST(CmcVariant, EachHasItsNameAndExtension) {
    using enum CmcVariant;
    const std::tuple<CmcVariant, const char*, const char*, const char*> cases[] = {
        {Cmc, "cmc", ".cmc", "CMC"}, {Cm3, "cm3", ".cm3", "CM3"}, {Cmr, "cmr", ".cmr", "CMR"},
        {Dmc, "dmc", ".dmc", "DMC"}, {Cms, "cms", ".cms", "CMS"},
    };
    for (const auto& [variant, name, extension, title] : cases) {
        EXPECT_EQ(variantName(variant), name);
        EXPECT_EQ(variantExtension(variant), extension);
        EXPECT_EQ(variantTitle(variant), title);
        EXPECT_EQ(tuneFileName("game", AtariAddress(0x5000), {}, variantExtension(variant)),
                  std::string("game-5000") + extension);
    }
}

// Routines made for the test, found in memory as any routine is: the table or the row wrap lies
// among the bytes the routine reaches.
TEST(CmcVariant, ARoutineTellsItsMemberByItsBytes) {
    Bytes patched = test::kCmcFrequencies;
    patched[21] = 0x5C; // as programs that patched CMC's routine left it
    Bytes cmrCut(test::kCmrFrequencies.begin(), test::kCmrFrequencies.begin() + 40);
    // The run both tables open with, then bytes 24, 31 and 36 as neither holds them, or one of
    // CMC's, one of CMR's and one of neither's.
    Bytes neither = test::kCmcFrequencies;
    neither[24] = neither[31] = neither[36] = 0x11;
    Bytes tied = neither;
    tied[24] = test::kCmcFrequencies[24];
    tied[31] = test::kCmrFrequencies[31];
    Bytes runAlone(test::kCmcFrequencies.begin(), test::kCmcFrequencies.begin() + 22);
    struct Case {
        const char* what;
        Bytes tables;
        CmcVariant variant;
    };
    const Case cases[] = {
        {"no table", {}, CmcVariant::Cmc},
        {"CMC's table", test::kCmcFrequencies, CmcVariant::Cmc},
        {"CMR's table", test::kCmrFrequencies, CmcVariant::Cmr},
        {"CMR's table up to byte 39", cmrCut, CmcVariant::Cmr},
        {"CMC's table with CMR's byte 21", patched, CmcVariant::Cmc},
        {"a table whose telling bytes are neither's", neither, CmcVariant::Cmc},
        {"a table telling CMC and CMR once each", tied, CmcVariant::Cmc},
        {"the run alone, no telling byte after it", runAlone, CmcVariant::Cmc},
        {"CMC's row wrap", {0xE8, 0x8A, 0x29, 0x3F}, CmcVariant::Cmc},
        {"CM3's row wrap", {0xE8, 0xE0, 0x30}, CmcVariant::Cm3},
        {"CM3's row wrap and CMR's table", joined({0xE8, 0xE0, 0x30}, test::kCmrFrequencies),
         CmcVariant::Cm3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes routine = test::makeReplayRoutine(kRoutineAt, c.tables);
        const Bytes memory = test::memoryWith({{kRoutineAt, routine}});
        const std::vector<CmcReplayRoutine> found = findCmcReplayRoutines(memory);
        ASSERT_EQ(found.size(), 1u);
        ASSERT_EQ(found[0].length, static_cast<std::int64_t>(routine.size()));
        EXPECT_EQ(routineVariant(memory, found[0]), c.variant);
    }
    // The table beyond the routine's bytes is another's.
    Bytes memory = test::memoryWith({{kRoutineAt, test::makeReplayRoutine(kRoutineAt)}});
    const std::vector<CmcReplayRoutine> found = findCmcReplayRoutines(memory);
    ASSERT_EQ(found.size(), 1u);
    std::copy(test::kCmrFrequencies.begin(), test::kCmrFrequencies.end(),
              memory.begin() + found[0].first.value + found[0].length);
    EXPECT_EQ(routineVariant(memory, found[0]), CmcVariant::Cmc);
}

// The stereo routine stands three NOPs at PLAYER, where CMC has its BASIC entry, and its song
// start $315 bytes in.
TEST(CmcVariant, TheStereoRoutineIsToldByItsLayout) {
    // The jump's operand is low byte first: 4C 15 08 goes to $0815, and $0815 - $0500 = $315.
    // Taken as lying at $0600, the same bytes would jump only $215 in, so the address is part of
    // the check.
    constexpr std::uint16_t kAt = 0x0500;
    Bytes stereo(0xC00, 0x00);
    const Bytes layout = {0xEA, 0xEA, 0xEA, 0x4C, 0x15, 0x08, 0x4C, 0x60, 0x0F};
    std::copy(layout.begin(), layout.end(), stereo.begin());
    const CmcReplayRoutine routine{ImageOffset(0), static_cast<std::int64_t>(stereo.size()),
                                   AtariAddress(kAt)};
    EXPECT_EQ(routineVariant(stereo, routine), CmcVariant::Cms);
    // Assembled elsewhere, the same layout.
    EXPECT_EQ(routineVariant(stereo, {ImageOffset(0), routine.length, AtariAddress(0x0600)}),
              CmcVariant::Cmc)
        << "its song start is not $315 bytes in for PLAYER $0600";
    // Each change breaks one byte of the layout, and one is enough to make it CMC again. Writing
    // 0x16 at 4 moves the jump to $0816, $316 bytes in.
    struct Change {
        const char* what;
        std::size_t at;
        std::uint8_t value;
    };
    const Change changes[] = {
        {"a BASIC entry at PLAYER", 0, 0x4C},
        {"two NOPs", 2, 0x00},
        {"the song start elsewhere", 4, 0x16},
        {"no JMP to the song start", 3, 0x20},
    };
    for (const Change& c : changes) {
        Bytes other = stereo;
        other[c.at] = c.value;
        EXPECT_EQ(routineVariant(other, routine), CmcVariant::Cmc) << c.what;
    }
}

// Where the file says its routine lies, as a SAP file's PLAYER does, the bytes there tell the
// variant, code or not.
TEST(CmcVariant, TheBytesAtAFilesPlayerTellItsVariant) {
    // The segment starts at $3000 with 0x100 zero bytes and has CMR's table at $3100. From $3000
    // the table is met 256 bytes on, and from $3100 at once. From $3105 its first five bytes are
    // already behind, and what is left is not taken for the table.
    const Bytes file = test::loadFile(0x3000, joined(Bytes(0x100, 0x00), test::kCmrFrequencies));
    const AddressMap map = mapAddresses(file);
    ASSERT_EQ(map.kind, ImageKind::Binary);
    EXPECT_EQ(variantAt(file, map, AtariAddress(0x3000)), CmcVariant::Cmr);
    EXPECT_EQ(variantAt(file, map, AtariAddress(0x3100)), CmcVariant::Cmr);
    EXPECT_EQ(variantAt(file, map, AtariAddress(0x3105)), CmcVariant::Cmc)
        << "the table's run starts before PLAYER";
    EXPECT_EQ(variantAt(file, map, AtariAddress(0x2FFF)), CmcVariant::Cmc) << "not in the file";
    // An empty map places no address, so the answer is the same CMC as for an address outside the
    // file.
    EXPECT_EQ(variantAt(file, AddressMap{}, AtariAddress(0x3000)), CmcVariant::Cmc);
}

// The module made of `patterns` with them one byte earlier: the first at the fixed part's last
// byte, which the song table leaves free for one.
Bytes fromTheFixedPartsLastByte(const std::vector<Bytes>& patterns,
                                const std::vector<test::Row>& song) {
    Bytes module = test::makeModule(patterns, song);
    module.erase(module.begin() + 0x2FF);
    for (std::size_t k = 0; k < patterns.size(); ++k) {
        const std::size_t entry = 0x14 + k, high = 0x54 + k;
        const int address = (module[entry] | module[high] << 8) - 1;
        test::setSlot(module, static_cast<int>(k), static_cast<std::uint16_t>(address));
    }
    return module;
}

TEST(CmcVariant, AModuleWhosePatternsAllHold48RowsIsCm3) {
    const Bytes rows48 = {0x03, note(1), pause(47), kEnd};
    const Bytes rows48Split = {note(1), pause(23), 0x05, note(2), pause(23), kEnd};
    const Bytes rows64 = {note(1), pause(63), kEnd};
    struct Case {
        const char* what;
        std::vector<Bytes> patterns;
        bool cm3;
        bool atLastByte = false; // the first pattern at the fixed part's last byte
    };
    const Case cases[] = {
        {"48 rows each", {rows48, rows48Split}, true},
        {"one pattern alone", {rows48}, true},
        {"one of 47 rows", {rows48, {note(1), pause(46), kEnd}}, false},
        {"one of 49 rows", {rows48, {note(1), pause(48), kEnd}}, false},
        {"64 rows", {{note(1), pause(63), kEnd}}, false},
        {"CMC's short pattern", {rows48, test::kShortPattern}, false},
        {"48 rows ended by another end byte", {rows48, {note(1), pause(47), 0xC0}}, false},
        {"48 rows from the fixed part's last byte", {rows48}, true, true},
        {"64 rows from the fixed part's last byte, then 48", {rows64, rows48}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<test::Row> song;
        for (std::size_t k = 0; k < c.patterns.size(); ++k)
            song.push_back({static_cast<std::uint8_t>(k)});
        const Bytes made = c.atLastByte ? fromTheFixedPartsLastByte(c.patterns, song)
                                        : test::makeModule(c.patterns, song);
        const Bytes memory = test::memoryWith({{kModuleAt, made}});
        const std::optional<CmcModule> module = recogniseCmcModule(memory, kModuleAt);
        ASSERT_TRUE(module);
        ASSERT_EQ(module->length, static_cast<std::int64_t>(made.size()));
        EXPECT_EQ(holdsThreeQuarterPatterns(memory, *module), c.cm3);
        // The tune at its entry is CM3, and so the name of its file.
        const AddressMap map = memoryFromZero(static_cast<std::int64_t>(memory.size()));
        const ListedTune tune = listedTune({memory, map, {}, std::nullopt}, ImageOffset(kModuleAt));
        ASSERT_TRUE(tune.module);
        EXPECT_EQ(tune.variant, c.cm3 ? CmcVariant::Cm3 : CmcVariant::Cmc);
        EXPECT_FALSE(tune.fastplay);
    }
}

// A module and the CMR routine that plays it, as a SAP file with the tags given.
Bytes sapFileWith(const std::vector<std::string>& tags, const Bytes& module) {
    return test::sapFileWith(
        tags, {kModuleAt, module},
        {kRoutineAt, test::makeReplayRoutine(kRoutineAt, test::kCmrFrequencies)});
}

// Patterns 0 and 1 are parted by the row 0x8F, which ends the first song, so the module counts as
// two songs. It is built once and returned by reference, so begin() and end() from two calls
// belong to the same vector.
const Bytes& twoSongs() {
    static const Bytes module =
        test::makeModule({test::kShortPattern, test::kShortPattern}, {{0}, {0x8F}, {1}});
    return module;
}

// Where the module lies in a SAP file made by sapFileWith.
ImageOffset moduleIn(const Bytes& sap) {
    // Gives an offset in the file, not an address. The file must hold the module's bytes
    // unchanged; without a match the result is the file's length.
    const auto at = std::search(sap.begin(), sap.end(), twoSongs().begin(), twoSongs().end());
    return ImageOffset(at - sap.begin());
}

std::vector<std::string> linesOf(const Bytes& sap) {
    return test::parseSap(sap).lines;
}

TEST(CmcVariant, ATuneFromASapFileKeepsItsTagsAndRate) {
    const Bytes sap = sapFileWith({"AUTHOR \"Adam Bienias\"", "NAME \"Zdzisio\"", "DATE \"1996\"",
                                   "SONGS 3", "DEFSONG 1", "FASTPLAY 78", "TIME 01:00.00",
                                   "TIME 00:30.00 LOOP", "TIME 00:05.00"},
                                  twoSongs());
    const AddressMap map = mapAddresses(sap);
    const std::vector<CmcReplayRoutine> routines = findCmcReplayRoutines(sap);
    ASSERT_EQ(routines.size(), 1u);
    // The rate the user gives does not stand against the file's.
    const TuneImage image{.bytes = sap,
                          .map = map,
                          .routines = routines,
                          .player = playingRoutine(sap, routines, nullptr),
                          .fastplay = 104};
    const ListedTune tune = listedTune(image, moduleIn(sap));
    ASSERT_TRUE(tune.module);
    EXPECT_EQ(tune.variant, CmcVariant::Cmr);
    EXPECT_EQ(tune.fastplay, 78);
    ASSERT_TRUE(tune.sapTags);
    EXPECT_EQ(tune.sapTags->author, "Adam Bienias");
    EXPECT_EQ(linesOf(tuneSapFile(tune)),
              (std::vector<std::string>{"SAP", "AUTHOR \"Adam Bienias\"", "NAME \"Zdzisio\"",
                                        "DATE \"1996\"", "SONGS 3", "DEFSONG 1", "TYPE C",
                                        "FASTPLAY 78", "PLAYER 2000", "MUSIC 4000", "TIME 01:00.00",
                                        "TIME 00:30.00 LOOP", "TIME 00:05.00"}));

    // STEREO makes it CMS, and its SAP file says so again.
    const Bytes stereo = sapFileWith({"STEREO"}, twoSongs());
    const AddressMap stereoMap = mapAddresses(stereo);
    const std::vector<CmcReplayRoutine> stereoRoutines = findCmcReplayRoutines(stereo);
    const ListedTune cms = listedTune(
        {stereo, stereoMap, stereoRoutines, playingRoutine(stereo, stereoRoutines, nullptr)},
        moduleIn(stereo));
    EXPECT_EQ(cms.variant, CmcVariant::Cms);
    std::vector<std::string> lines = linesOf(tuneSapFile(cms));
    ASSERT_EQ(lines.size(), 11u);
    lines.resize(9); // and a TIME line for each song
    EXPECT_EQ(lines, (std::vector<std::string>{"SAP", "AUTHOR \"<?>\"", "NAME \"<?>\"",
                                               "DATE \"<?>\"", "SONGS 2", "STEREO", "TYPE C",
                                               "PLAYER 2000", "MUSIC 4000"}));
}

// In a memory dump nothing but the routine tells; the user's rate stands, and at 156 the CMC tune
// is DMC.
TEST(CmcVariant, ATuneOfADumpTakesTheRateGiven) {
    const Bytes memory = test::memoryWith(
        {{kModuleAt, twoSongs()}, {kRoutineAt, test::makeReplayRoutine(kRoutineAt)}});
    const AddressMap map = memoryFromZero(static_cast<std::int64_t>(memory.size()));
    const std::vector<CmcReplayRoutine> routines = findCmcReplayRoutines(memory);
    ASSERT_EQ(routines.size(), 1u);
    struct Case {
        std::optional<int> given;
        CmcVariant variant;
        std::vector<std::string> rateLines;
    };
    const Case cases[] = {
        {std::nullopt, CmcVariant::Cmc, {}},
        {104, CmcVariant::Cmc, {"FASTPLAY 104"}},
        {156, CmcVariant::Dmc, {"FASTPLAY 156"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.value_or(0));
        const TuneImage image{.bytes = memory,
                              .map = map,
                              .routines = routines,
                              .player = playingRoutine(memory, routines, nullptr),
                              .fastplay = c.given};
        const ListedTune tune = listedTune(image, ImageOffset(kModuleAt));
        ASSERT_TRUE(tune.module);
        EXPECT_EQ(tune.variant, c.variant);
        EXPECT_EQ(tune.fastplay, c.given);
        EXPECT_FALSE(tune.sapTags);
        std::vector<std::string> rate;
        for (const std::string& line : linesOf(tuneSapFile(tune)))
            if (line.starts_with("FASTPLAY"))
                rate.push_back(line);
        EXPECT_EQ(rate, c.rateLines);
    }
}

// A SAP file in an archive is a file of its own: its tags count for the tunes inside it, not for
// the archive's other files.
TEST(CmcVariant, ASapFileInAnArchiveKeepsItsTags) {
    const Bytes sap = sapFileWith({"NAME \"Inside\"", "FASTPLAY 156"}, twoSongs());
    const Bytes tune = test::tuneFile({kModuleAt, twoSongs()});
    std::optional<Unpacked> unpacked =
        unpackContainer(test::makeZip({{"TUNE.CMC", tune}, {"MUSIC.SAP", sap}}));
    ASSERT_TRUE(unpacked);
    const JoinedImage joined = joinMembers(std::move(*unpacked));
    ASSERT_EQ(joined.parts.size(), 2u);
    const std::vector<CmcReplayRoutine> routines = findCmcReplayRoutines(joined.bytes);
    const AddressMap none;
    const TuneImage image{.bytes = joined.bytes,
                          .map = none,
                          .routines = routines,
                          .player = playingRoutine(joined.bytes, routines, nullptr),
                          .parts = joined.parts};
    const ListedTune fromTune = listedTune(image, joined.parts[0].offset + 6);
    const ListedTune fromSap = listedTune(image, joined.parts[1].offset + moduleIn(sap).value);
    ASSERT_TRUE(fromTune.module);
    ASSERT_TRUE(fromSap.module);
    EXPECT_FALSE(fromTune.sapTags);
    EXPECT_FALSE(fromTune.fastplay);
    ASSERT_TRUE(fromSap.sapTags);
    EXPECT_EQ(fromSap.sapTags->name, "Inside");
    EXPECT_EQ(fromSap.fastplay, 156);
    // The SAP file's own routine, the CMR one, and so no DMC.
    EXPECT_EQ(fromSap.variant, CmcVariant::Cmr);
}

} // namespace
} // namespace zebrin
