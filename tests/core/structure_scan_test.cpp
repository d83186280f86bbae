// Modules found by their structure, where their text carries no signature: each text the editors
// and the programs leave, CMS's six song columns, CM3's 48-row patterns, the files they lie in,
// and the bytes where none lies.
#include "ModuleChecks.h"
#include "ModuleMaker.h"
#include "RoutineMaker.h"
#include "TestFiles.h"
#include "image/AddressMap.h"
#include "tune/CmcVariant.h"
#include "tune/ListedTune.h"
#include "tune/ModuleText.h"
#include "tune/StructureScan.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zebrin {

void PrintTo(CmcVariant v, std::ostream* out) {
    *out << variantName(v);
}

namespace {

using Bytes = std::vector<std::uint8_t>;
using From = CmcModule::AddressFrom;
using test::kEnd;
using test::makeModule;
using test::note;
using test::pause;
using test::Row;
using test::Text;

constexpr std::uint16_t kAt = test::kModuleAt;

// Three patterns the song plays from two rows, as a tune's are: a run of them packed after the
// fixed part.
const std::vector<Bytes>& threePatterns() {
    static const std::vector<Bytes> patterns = {
        test::kShortPattern,
        {0x01, note(3), pause(8), note(4), pause(2), kEnd},
        {0x02, note(7), 0x04, note(9), pause(30), kEnd},
    };
    return patterns;
}
const std::vector<Row> kSong = {{0, 1, 2}, {1, 2, 0}};

Bytes moduleWith(const test::ModuleForm& form, std::uint16_t address = kAt) {
    return makeModule(threePatterns(), kSong, address, form);
}

std::vector<CmcModule> allByStructure(const Bytes& image, const AddressMap& map) {
    return modulesByStructure(image, map, ImageOffset(0),
                              ImageOffset(static_cast<std::int64_t>(image.size())));
}

AddressMap ramMap(const Bytes& image) {
    return memoryFromZero(static_cast<std::int64_t>(image.size()));
}

TuneImage tuneImage(const Bytes& image, const AddressMap& map) {
    return TuneImage{.bytes = image, .map = map};
}

// A module with a signature in its text is the signature's: the structure search passes it by.
// Every other is found by its structure alone, once, whole.
TEST(StructureScan, EachTextIsFoundOneWayOnly) {
    struct Case {
        const char* name;
        Text text;
        std::optional<std::int64_t> signatureAt; // from the module's first byte
        std::optional<std::string> reads;        // what the text reads, where it is one
        std::size_t room = 0;                    // blank bytes before the patterns
    };
    // One composer's patterns start at $4E7, after blank room.
    constexpr std::size_t kBlankTo4E7 = 0x1E7;
    const Case cases[] = {
        {"the editor's", Text::Editor, 1, "cmc data file"},
        {"CM3's composer's", Text::ThreeQuarter, 1, "0cmc data file"},
        {"2.1aTR's", Text::Tr21, 0, "cmc 2.1aTR file"},
        {"new data", Text::NewData, 5, "new cmc data"},
        {"the editor's, room before the patterns", Text::Editor, 1, "cmc data file", kBlankTo4E7},
        {"new data, room before the patterns", Text::NewData, 5, "new cmc data", kBlankTo4E7},
        {"CMC+'s", Text::CmcPlus, std::nullopt, "CMC+ datafile"},
        {"overwritten by $FF", Text::EndBytes, std::nullopt, std::nullopt},
        {"overwritten by zeros", Text::Zeros, std::nullopt, std::nullopt},
        {"overwritten by code", Text::Code, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes module = moduleWith({.text = c.text, .room = Bytes(c.room, 0x00)});
        const auto whole = static_cast<std::int64_t>(module.size());
        const Bytes memory = test::memoryWith({{kAt, module}});
        const AddressMap map = ramMap(memory);
        const std::vector<CmcModule> found = allByStructure(memory, map);
        if (c.signatureAt) {
            test::expectModule(moduleAtSignature(memory, ImageOffset(kAt + *c.signatureAt), map),
                               kAt, kAt, From::Offset, whole, "by its signature");
            EXPECT_TRUE(found.empty()) << "found by structure too, at " << found.front().first;
        } else {
            ASSERT_EQ(found.size(), 1u);
            test::expectModule(found.front(), kAt, kAt, From::Offset, whole, "by its structure");
            EXPECT_EQ(found.front().layout, CmcLayout::Mono);
            EXPECT_TRUE(found.front().packed);
        }
        const ListedTune tune = listedTune(tuneImage(memory, map), ImageOffset(kAt));
        test::expectModule(tune.module, kAt, kAt, From::Offset, whole, "listed");
        if (tune.module) {
            EXPECT_EQ(moduleTextOf(memory, *tune.module), c.reads);
        }
    }
}

// Two modules, the second right after the first: each found once, whole, where its first byte lies
// in the stretch searched, however far its bytes reach past it.
TEST(StructureScan, EachModuleIsFoundInTheStretchItsFirstByteLiesIn) {
    const Bytes one = moduleWith({.text = Text::EndBytes});
    const auto secondAt = static_cast<std::uint16_t>(kAt + one.size());
    const Bytes two = moduleWith({.text = Text::Zeros}, secondAt);
    const Bytes memory = test::memoryWith({{kAt, one}, {secondAt, two}});
    const AddressMap map = ramMap(memory);
    struct Case {
        std::int64_t from, to;
        bool first, second;
    };
    const Case cases[] = {
        {0, 0x10000, true, true},
        {0, kAt, false, false},
        {0, kAt + 1, true, false},
        {kAt, secondAt, true, false},
        {kAt + 1, 0x10000, false, true},
        {secondAt, secondAt + 1, false, true},
        {secondAt + 1, 0x10000, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " to " << c.to);
        const std::vector<CmcModule> found =
            modulesByStructure(memory, map, ImageOffset(c.from), ImageOffset(c.to));
        ASSERT_EQ(found.size(), (c.first ? 1u : 0u) + (c.second ? 1u : 0u));
        std::size_t k = 0;
        if (c.first)
            test::expectModule(found[k++], kAt, kAt, From::Offset,
                               static_cast<std::int64_t>(one.size()), "the first");
        if (c.second)
            test::expectModule(found[k], secondAt, secondAt, From::Offset,
                               static_cast<std::int64_t>(two.size()), "the second");
    }
}

// CMS's module: its song's columns 4-6 at $300, a master volume command in column 1 (a stop for
// CMC), a pattern only column 4 plays, and its text in screen codes.
TEST(StructureScan, ACmsModuleIsFoundWithItsSixColumns) {
    std::vector<Bytes> patterns = threePatterns();
    patterns.push_back({0x05, note(12), pause(62), kEnd});
    const std::vector<Row> song = {{0x80, 15, 15}, {0, 1, 2, 3, 0xFF, 1}, {1, 2, 0, 0xFF, 2, 0}};
    const Bytes module =
        makeModule(patterns, song, kAt, {.text = Text::DoubleScmc, .stereo = true});
    const auto whole = static_cast<std::int64_t>(module.size());
    ASSERT_EQ(whole, 0x400 + 5 + 6 + 6 + 4);
    const Bytes memory = test::memoryWith({{kAt, module}});
    const AddressMap map = ramMap(memory);

    const std::vector<CmcModule> found = allByStructure(memory, map);
    ASSERT_EQ(found.size(), 1u);
    test::expectModule(found.front(), kAt, kAt, From::Offset, whole, "CMS");
    EXPECT_EQ(found.front().layout, CmcLayout::Stereo);
    EXPECT_EQ(found.front().patterns, 4);
    EXPECT_EQ(tuneByStructure(tuneImage(memory, map), found.front()).variant, CmcVariant::Cms);

    const ListedTune tune = listedTune(tuneImage(memory, map), ImageOffset(kAt));
    test::expectModule(tune.module, kAt, kAt, From::Offset, whole, "listed");
    EXPECT_EQ(tune.variant, CmcVariant::Cms);
    EXPECT_EQ(moduleTextOf(memory, found.front()), "Double SCMC v2.02");
}

// Without a text, the patterns alone tell CM3: 48 rows each, then the end byte.
TEST(StructureScan, PatternsOf48RowsMakeTheModuleCm3) {
    struct Case {
        const char* name;
        std::vector<Bytes> patterns;
        CmcVariant variant;
    };
    const Bytes rows48 = {0x03, note(1), pause(47), kEnd};
    const Bytes rows48Split = {note(1), pause(23), 0x05, note(2), pause(23), kEnd};
    const Case cases[] = {
        {"48 rows each", {rows48, rows48Split, rows48}, CmcVariant::Cm3},
        {"64 rows each",
         {{0x03, note(1), pause(63), kEnd}, {note(2), pause(63), kEnd}, rows48},
         CmcVariant::Cmc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes module = makeModule(c.patterns, kSong, kAt, {.text = Text::Zeros});
        const Bytes memory = test::memoryWith({{kAt, module}});
        const AddressMap map = ramMap(memory);
        const std::vector<CmcModule> found = allByStructure(memory, map);
        ASSERT_EQ(found.size(), 1u);
        test::expectModule(found.front(), kAt, kAt, From::Offset,
                           static_cast<std::int64_t>(module.size()), c.name);
        EXPECT_EQ(tuneByStructure(tuneImage(memory, map), found.front()).variant, c.variant);
        EXPECT_EQ(listedTune(tuneImage(memory, map), ImageOffset(kAt)).variant, c.variant);
    }
}

// Bytes that hold no module, read as memory and as bytes whose place nothing tells.
TEST(StructureScan, NoModuleInFillsOrRandomBytes) {
    Bytes repeating(0x10000);
    for (std::size_t i = 0; i < repeating.size(); ++i)
        repeating[i] = static_cast<std::uint8_t>(3 + i % 8); // pages and patterns, every 8 bytes
    struct Case {
        const char* name;
        Bytes image;
    };
    const Case cases[] = {
        {"random bytes", test::patternBytes(0x10000, 5)},
        {"random bytes below $60", test::memoryWith({})},
        {"zeros", Bytes(0x10000, 0x00)},
        {"$FF", Bytes(0x10000, 0xFF)},
        {"$20", Bytes(0x10000, 0x20)},
        {"a run of 8 bytes repeated", repeating},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const AddressMap& map : {ramMap(c.image), AddressMap{}}) {
            const std::vector<CmcModule> found = allByStructure(c.image, map);
            EXPECT_TRUE(found.empty()) << found.size() << " found, the first at "
                                       << found.front().first << " for " << found.front().address;
        }
    }
}

// Editors save the first pattern right after the fixed part, some after room they leave blank;
// other bytes there are no room of the module's, and what follows them no module of its own.
TEST(StructureScan, OnlyBlankRoomMayComeBeforeThePatterns) {
    Bytes oneByte(0x40, 0x00);
    oneByte[0x20] = 0x01;
    struct Case {
        const char* name;
        Bytes room;
        bool found;
    };
    const Case cases[] = {
        {"none", {}, true},
        {"zeros to $4E7", Bytes(0x1E7, 0x00), true},
        {"16 zeros", Bytes(16, 0x00), true},
        {"random bytes", test::patternBytes(0x40, 7), false},
        {"$FF", Bytes(0x20, 0xFF), false},
        {"one byte not zero", oneByte, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes module = moduleWith({.text = Text::EndBytes, .room = c.room});
        const Bytes memory = test::memoryWith({{kAt, module}});
        const AddressMap map = ramMap(memory);
        const std::vector<CmcModule> found = allByStructure(memory, map);
        const ListedTune tune = listedTune(tuneImage(memory, map), ImageOffset(kAt));
        if (c.found) {
            ASSERT_EQ(found.size(), 1u);
            test::expectModule(found.front(), kAt, kAt, From::Offset,
                               static_cast<std::int64_t>(module.size()), c.name);
            EXPECT_EQ(found.front().room, static_cast<std::int64_t>(c.room.size()));
            test::expectModule(tune.module, kAt, kAt, From::Offset,
                               static_cast<std::int64_t>(module.size()), "listed");
        } else {
            EXPECT_TRUE(found.empty()) << "found at " << found.front().first;
            EXPECT_FALSE(tune.module);
        }
    }
}

Bytes joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The start and end words of a segment of `length` bytes from `address`.
Bytes segmentWords(std::uint16_t address, std::size_t length) {
    const auto last = static_cast<std::uint16_t>(address + length - 1);
    return {static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
            static_cast<std::uint8_t>(last), static_cast<std::uint8_t>(last >> 8)};
}

// The header lines of a SAP file for a module at $4000, as sapFileWith writes them where no tags
// are given.
const std::string kSapHeader = "SAP\r\nTYPE C\r\nPLAYER 0500\r\nMUSIC 4000\r\n";

// A file's module lies in the bytes the file loads, at the address it loads them: a module whose
// first bytes are a segment's header, or whose segment lies elsewhere than it was made for, is
// none, though its bytes read as one where nothing tells their place.
TEST(StructureScan, NoModuleOutsideItsPlaceInAFile) {
    const Bytes module = moduleWith({.text = Text::EndBytes});
    // The module's first six bytes overwritten by FF FF and the words of a segment that holds
    // the rest of it.
    Bytes marked = module;
    const Bytes rest = segmentWords(kAt + 6, module.size() - 6);
    marked[0] = marked[1] = 0xFF;
    std::copy(rest.begin(), rest.end(), marked.begin() + 2);
    // The same for a second segment, which has the words alone.
    Bytes unmarked = module;
    const Bytes words = segmentWords(kAt + 4, module.size() - 4);
    std::copy(words.begin(), words.end(), unmarked.begin());
    const Bytes first = test::loadFile(0x2000, test::patternBytes(16, 3));
    const Bytes madeForElsewhere = moduleWith({.text = Text::Zeros}, 0x5000);
    struct Case {
        const char* name;
        Bytes file;
        std::int64_t first;
        ImageKind kind;
        std::uint16_t madeFor;
    };
    const Case cases[] = {
        {"in a binary load file's header", marked, 0, ImageKind::Binary, kAt},
        {"in a SAP file's header", joined(Bytes(kSapHeader.begin(), kSapHeader.end()), marked),
         static_cast<std::int64_t>(kSapHeader.size()), ImageKind::Sap, kAt},
        {"in a second segment's header", joined(first, unmarked),
         static_cast<std::int64_t>(first.size()), ImageKind::Binary, kAt},
        {"in a segment at another address", test::loadFile(kAt, madeForElsewhere), 6,
         ImageKind::Binary, 0x5000},
        {"in memory at another address", test::memoryWith({{kAt, madeForElsewhere}}), kAt,
         ImageKind::Ram, 0x5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AddressMap map = mapAddresses(c.file);
        ASSERT_EQ(map.kind, c.kind);
        const std::optional<CmcModule> unplaced =
            moduleByStructure(c.file, ImageOffset(c.first), AddressMap{});
        ASSERT_TRUE(unplaced) << "the bytes read as a module where nothing tells their place";
        EXPECT_EQ(unplaced->address.value, c.madeFor);

        EXPECT_FALSE(moduleByStructure(c.file, ImageOffset(c.first), map));
        const std::vector<CmcModule> found = allByStructure(c.file, map);
        EXPECT_TRUE(found.empty())
            << "found at " << found.front().first << " for " << found.front().address;
        EXPECT_FALSE(listedTune(tuneImage(c.file, map), ImageOffset(c.first)).module);
    }
}

// A load file gives its segment's address, a SAP file too; in bytes whose place nothing tells the
// patterns give it.
TEST(StructureScan, FoundInFilesOfOtherKinds) {
    const Bytes module = moduleWith({.text = Text::Code});
    const Bytes first = test::loadFile(0x2000, test::patternBytes(16, 3));
    const Bytes raw = test::randomWith(0x6000, 0x1234, module, 9);
    const Bytes routine = test::makeReplayRoutine(0x0500);
    struct Case {
        const char* name;
        Bytes file;
        ImageKind kind;
        std::int64_t first;
        From from;
    };
    const Case cases[] = {
        {"a binary load file", test::loadFile(kAt, module), ImageKind::Binary, 6, From::Header},
        {"its second segment", joined(first, joined(segmentWords(kAt, module.size()), module)),
         ImageKind::Binary, static_cast<std::int64_t>(first.size()) + 4, From::Offset},
        {"a SAP file", test::sapFileWith({}, {kAt, module}, {0x0500, routine}), ImageKind::Sap,
         static_cast<std::int64_t>(kSapHeader.size()) + 6, From::Header},
        {"raw bytes", raw, ImageKind::Raw, 0x1234, From::Patterns},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AddressMap map = mapAddresses(c.file);
        ASSERT_EQ(map.kind, c.kind);
        const std::vector<CmcModule> found = allByStructure(c.file, map);
        ASSERT_EQ(found.size(), 1u);
        test::expectModule(found.front(), c.first, kAt, c.from,
                           static_cast<std::int64_t>(module.size()), c.name);
        const ListedTune tune = listedTune(tuneImage(c.file, map), ImageOffset(c.first));
        test::expectModule(tune.module, c.first, kAt, c.from,
                           static_cast<std::int64_t>(module.size()), "listed");
        EXPECT_EQ(tune.variant, CmcVariant::Cmc);
    }
}

// A segment that holds two modules one after the other: the second's first byte ends the first,
// though the segment reaches further.
TEST(StructureScan, TwoModulesInOneSegmentAreTwo) {
    const Bytes one = moduleWith({.text = Text::Zeros});
    const auto secondAt = static_cast<std::uint16_t>(kAt + one.size());
    const Bytes two = moduleWith({.text = Text::EndBytes}, secondAt);
    const Bytes file = test::loadFile(kAt, joined(one, two));
    const AddressMap map = mapAddresses(file);
    const std::vector<CmcModule> found = allByStructure(file, map);
    ASSERT_EQ(found.size(), 2u) << "the first found is "
                                << (found.empty() ? 0 : found.front().length) << " bytes long";
    test::expectModule(found[0], 6, kAt, From::Header, static_cast<std::int64_t>(one.size()),
                       "the first");
    test::expectModule(found[1], 6 + static_cast<std::int64_t>(one.size()), secondAt, From::Offset,
                       static_cast<std::int64_t>(two.size()), "the second");
}

} // namespace
} // namespace zebrin
