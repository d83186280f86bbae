// The value of a listed entry: where its module starts, the module the map places there, and what
// the entry says where no module lies.
#include "ModuleMaker.h"
#include "RoutineMaker.h"
#include "tune/ListedTune.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace zebrin {
namespace {

using test::kModuleAt;

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(ListedTune, AnEntryStandsForTheSignatureAtItOrRightAfterIt) {
    std::string text(40, '.');
    text.replace(10, 4, "cmc ");
    text.replace(36, 4, "cmc ");
    std::vector<std::uint8_t> image = bytesOf(text);
    image[37] |= 0x80; // shown as the same character: the signature still lies there
    struct Case {
        std::int64_t entry;
        std::optional<std::int64_t> signature;
    };
    const Case cases[] = {
        {9, 10},            // as CMC 2.0 lists it: the byte before the signature
        {10, 10},           // as CMC 2.1aTR lists it: the signature itself
        {11, std::nullopt}, // inside the signature
        {8, std::nullopt},
        {35, 36},
        {36, 36}, // a signature that ends the image
        {37, std::nullopt},
        {-1, std::nullopt},
        {40, std::nullopt},
        {-2'000'000'000, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<ImageOffset> signature = signatureFor(image, ImageOffset(c.entry));
        ASSERT_EQ(signature.has_value(), c.signature.has_value()) << c.entry;
        if (signature) {
            EXPECT_EQ(signature->value, *c.signature) << c.entry;
        }
    }
}

// The module's text puts its signature 0, 1 or 5 bytes in: both entries of each select the module
// whole, from its first byte, and the scanner's signature finds the same module.
TEST(ListedTune, TheModulesTextTellsWhereItStarts) {
    struct Case {
        const char* name;
        std::string_view text; // the first 15 bytes, in inverse video
        std::int64_t signatureAt;
    };
    const Case cases[] = {
        {"the editor's", " cmc data file ", 1},
        {"CM3's", "0cmc data file ", 1},
        {"2.1aTR's", "cmc 2.1aTR file", 0},
        {"new data", " new cmc data  ", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> module =
            test::makeModule({test::kShortPattern, test::kShortPattern}, {{0, 1}});
        for (std::size_t k = 0; k < c.text.size(); ++k)
            module[k] = static_cast<std::uint8_t>(c.text[k] | 0x80);
        std::vector<std::uint8_t> image(0x10000, 0);
        std::copy(module.begin(), module.end(), image.begin() + kModuleAt);
        const AddressMap map = memoryFromZero(static_cast<std::int64_t>(image.size()));
        const TuneImage source{.bytes = image, .map = map};
        const ImageOffset signature(kModuleAt + c.signatureAt);
        for (const ImageOffset entry : {signature - 1, signature}) {
            const ListedTune tune = listedTune(source, entry);
            ASSERT_TRUE(tune.module) << entry;
            EXPECT_EQ(tune.module->first.value, kModuleAt);
            EXPECT_EQ(tune.module->address.value, kModuleAt);
            EXPECT_EQ(tune.module->length, static_cast<std::int64_t>(module.size()));
            EXPECT_EQ(tune.selectionStart().value, kModuleAt);
            EXPECT_FALSE(tune.asksBeforeSave());
        }
        const ListedTune found =
            tuneAtSignature(source, signature, moduleAtSignature(image, signature, map));
        ASSERT_TRUE(found.module);
        EXPECT_EQ(found.entry.value, kModuleAt);
    }
}

// Bytes before the editor's text that read as a word between spaces (" gxn" in plain and inverse
// video mixed, as other data may) are no " new cmc data  " text: the module starts at its own
// first byte, where its text puts the signature one byte in.
TEST(ListedTune, BytesBeforeTheTextThatReadAsAWordDoNotMoveTheStart) {
    const std::vector<std::uint8_t> module =
        test::makeModule({test::kShortPattern, test::kShortPattern}, {{0, 1}});
    std::vector<std::uint8_t> image(0x10000, 0);
    std::copy(module.begin(), module.end(), image.begin() + kModuleAt);
    const std::uint8_t before[] = {0x20, 0x67, 0xF8, 0x6E}; // " gxn"
    std::copy(std::begin(before), std::end(before), image.begin() + kModuleAt - 4);
    const AddressMap map = memoryFromZero(static_cast<std::int64_t>(image.size()));
    const ImageOffset signature(kModuleAt + 1);
    EXPECT_EQ(moduleFirstFor(image, signature).value, kModuleAt);
    const std::optional<CmcModule> m = moduleAtSignature(image, signature, map);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->first.value, kModuleAt);
    EXPECT_EQ(m->length, static_cast<std::int64_t>(module.size()));
}

// A segment holds the module and more bytes after its patterns, which are the module's too, but
// for a replay routine among them: the module ends where the routine starts, one the image holds
// or, where none is found there, the one a SAP file's PLAYER names.
TEST(ListedTune, TheModuleEndsBeforeARoutineItsSegmentHolds) {
    const std::vector<std::uint8_t> module =
        test::makeModule({test::kShortPattern, test::kShortPattern}, {{0, 1}});
    const std::vector<std::uint8_t> tail(40, 0x00);
    const auto routineAt = static_cast<std::uint16_t>(kModuleAt + module.size() + tail.size());
    struct Case {
        const char* name;
        std::vector<std::uint8_t> routine; // its bytes, in the segment after the tail
        bool sap;
    };
    const Case cases[] = {
        {"a routine the image holds", test::makeReplayRoutine(routineAt), false},
        {"PLAYER of a SAP file, no routine found there", std::vector<std::uint8_t>(64, 0xEA), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> segment = module;
        segment.insert(segment.end(), tail.begin(), tail.end());
        segment.insert(segment.end(), c.routine.begin(), c.routine.end());
        const test::PlacedTune placed{kModuleAt, segment};
        std::vector<std::uint8_t> file;
        if (c.sap) {
            char head[64];
            std::snprintf(head, sizeof head, "SAP\r\nTYPE C\r\nPLAYER %04X\r\nMUSIC %04X\r\n",
                          unsigned{routineAt}, unsigned{kModuleAt});
            file.assign(head, head + std::strlen(head));
        }
        const std::vector<std::uint8_t> tuneBytes = test::tuneFile(placed);
        file.insert(file.end(), tuneBytes.begin(), tuneBytes.end());
        const AddressMap map = mapAddresses(file);
        const std::vector<CmcReplayRoutine> routines = findCmcReplayRoutines(file);
        EXPECT_EQ(routines.empty(), c.sap);
        const TuneImage image{.bytes = file, .map = map, .routines = routines};
        const auto signature = static_cast<std::int64_t>(file.size() - segment.size()) + 1;
        const ListedTune tune = listedTune(image, ImageOffset(signature));
        ASSERT_TRUE(tune.module);
        EXPECT_EQ(tune.module->length, static_cast<std::int64_t>(module.size() + tail.size()));
    }
}

// A signature without a module is reported where a CMC 2.0 entry lists it, never before the
// image.
TEST(ListedTune, ASignatureWithoutAModuleIsReportedBeforeIt) {
    const std::vector<std::uint8_t> image = bytesOf("cmc ...cmc ...");
    const AddressMap map = memoryFromZero(static_cast<std::int64_t>(image.size()));
    const TuneImage source{.bytes = image, .map = map};
    EXPECT_EQ(tuneAtSignature(source, ImageOffset(0), std::nullopt).entry.value, 0);
    EXPECT_EQ(tuneAtSignature(source, ImageOffset(7), std::nullopt).entry.value, 6);
}

// A replay routine's text holds the signature: the entry names the routine whose bytes hold it.
TEST(ListedTune, ASignatureInAReplayRoutineIsNamedAsTheRoutine) {
    std::string text(1000, '.');
    text.replace(100, 4, "cmc ");
    const std::vector<std::uint8_t> image = bytesOf(text);
    const AddressMap map = memoryFromZero(static_cast<std::int64_t>(image.size()));
    struct Case {
        CmcReplayRoutine routine;
        std::optional<std::uint16_t> named;
    };
    const auto routine = [](std::int64_t first, std::int64_t length, std::uint16_t address) {
        return CmcReplayRoutine{ImageOffset(first), length, AtariAddress(address)};
    };
    const Case cases[] = {
        {routine(81, 2011, 0x0500), 0x0500},
        {routine(100, 1, 0x2000), 0x2000},        // the signature's first byte
        {routine(101, 50, 0xB600), std::nullopt}, // starts after the signature's first byte
        {routine(20, 80, 0x0500), std::nullopt},  // ends before it
    };
    for (const Case& c : cases) {
        for (const std::int64_t entry : {99, 100}) {
            const ListedTune tune = listedTune({image, map, std::span(&c.routine, 1), std::nullopt},
                                               ImageOffset(entry));
            EXPECT_TRUE(tune.signature);
            EXPECT_FALSE(tune.module);
            ASSERT_EQ(tune.routineText.has_value(), c.named.has_value()) << c.routine.first;
            if (c.named) {
                EXPECT_EQ(tune.routineText->address.value, *c.named);
            }
        }
    }
    const ListedTune nothing = listedTune({image, map, {}, std::nullopt}, ImageOffset(500));
    EXPECT_FALSE(nothing.signature);
    EXPECT_FALSE(nothing.routineText);
}

// A module made for $4000 lying 64 bytes early, as in a RAM dump loaded with its first 64 bytes
// skipped: the map says where it lay, and every figure of the entry follows from that.
TEST(ListedTune, TheMapPlacesTheModuleAndSaveFollowsTheEntry) {
    const std::vector<std::uint8_t> module =
        test::makeModule({test::kShortPattern, test::kShortPattern}, {{0, 1, 0xFF}});
    std::vector<std::uint8_t> image(0x10000 - 64, 0);
    const std::int64_t first = kModuleAt - 64;
    std::copy(module.begin(), module.end(), image.begin() + first);
    AddressMap map;
    map.kind = ImageKind::Ram;
    map.stretches = {{ImageOffset(0), static_cast<std::int64_t>(image.size()), AtariAddress(64)}};
    const TuneImage source{.bytes = image, .map = map};

    const ListedTune whole = listedTune(source, ImageOffset(first));
    ASSERT_TRUE(whole.module);
    EXPECT_EQ(whole.module->address.value, kModuleAt);
    EXPECT_EQ(whole.module->first.value, first);
    EXPECT_EQ(whole.module->length, static_cast<std::int64_t>(module.size()));
    EXPECT_EQ(whole.selectionStart().value, first);
    EXPECT_EQ(whole.selectionAddress.value, first);
    EXPECT_TRUE(whole.asksBeforeSave());
    EXPECT_EQ(whole.moduleLength(), static_cast<std::int64_t>(module.size()));

    // One byte in, as CMC 2.1aTR lists it: the same module, picked whole.
    const ListedTune inside = listedTune(source, ImageOffset(first + 1));
    ASSERT_TRUE(inside.module);
    EXPECT_EQ(inside.module->first.value, first);
    EXPECT_EQ(inside.selectionStart().value, first);
    EXPECT_TRUE(inside.asksBeforeSave());
    EXPECT_EQ(inside.moduleLength(), static_cast<std::int64_t>(module.size()));
}

} // namespace
} // namespace zebrin
