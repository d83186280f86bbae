// The recogniser on modules made for each case: where the address and the length come from (the
// binary load header, the map of the image), and what is no module.
#include "tune/CmcModule.h"

#include "image/AddressMap.h"

#include "ModuleChecks.h"
#include "ModuleMaker.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zebrin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using From = CmcModule::AddressFrom;
using test::expectModule;
using test::kEnd;
using test::makeModule;
using test::note;
using test::pause;
using test::randomWith;
using test::Row;
using test::setSlot;

constexpr std::uint16_t kAt = test::kModuleAt;
const Bytes& kShort = test::kShortPattern;

TEST(RecogniseCmcModule, ImplausibleModules) {
    const Bytes highInstrument = {41, note(), kEnd};
    const Bytes instrumentBeforePause = {3, pause(2), note(), kEnd};
    const Bytes pausesOnly = {pause(4), pause(8), kEnd};
    struct Case {
        const char* name;
        std::vector<Bytes> patterns;
        std::vector<Row> song;
        bool module;
        int slotInFixedPart = -1; // a slot moved to $100 of the module
    };
    std::vector<Row> stale(30, Row{0xFE});
    stale[0] = {0};
    stale[20] = {0x41}; // a byte $40-$7F in column 1, even on a row the song never reaches
    const std::vector<Row> fewOthers = {{0, 0x40}, {0, 0xFF, 0xFD}, {1, 0xEB}};
    const std::vector<Row> manyOthers(9, Row{0, 0x40});
    const std::vector<Case> cases = {
        {"column 1 holds $40-$7F", {kShort}, stale, false},
        {"columns 2 and 3 hold a few other numbers", {kShort, kShort}, fewOthers, true},
        {"columns 2 and 3 hold many other numbers", {kShort}, manyOthers, false},
        {"a command's argument may be anything", {kShort}, {{0xCF, 0x63, 0x80}, {0}}, true},
        {"an instrument past 25", {kShort, highInstrument}, {{0, 1}}, true},
        {"an instrument before a pause", {kShort, instrumentBeforePause}, {{0, 1}}, true},
        {"a played pattern in the fixed part", {kShort, kShort}, {{0, 1}}, false, 1},
        {"an unplayed pattern in the fixed part", {kShort, kShort}, {{0}}, true, 1},
        {"a song that plays nothing", {kShort, kShort}, {{0xEF}}, false},
        {"a song that plays no note", {pausesOnly, kShort}, {{0}}, false},
    };
    for (const Case& c : cases) {
        Bytes module = makeModule(c.patterns, c.song);
        if (c.slotInFixedPart >= 0)
            setSlot(module, c.slotInFixedPart, kAt + 0x100);
        // Random bytes before the module and nothing after it.
        const Bytes image = randomWith(kAt + module.size(), kAt, module, 14);
        EXPECT_EQ(recogniseCmcModule(image, kAt).has_value(), c.module) << c.name;
    }
}

TEST(RecogniseCmcModule, TheHeaderGivesTheModuleItHoldsItsAddressAndLength) {
    const Bytes module = makeModule({kShort, kShort}, {{0, 1}});
    const auto length = static_cast<std::int64_t>(module.size());
    struct Case {
        const char* name;
        std::uint16_t start, end;
        From from;
        std::int64_t length;
        bool marked = true; // FF FF before the words
    };
    const std::vector<Case> cases = {
        {"the segment is the module", kAt, static_cast<std::uint16_t>(kAt + length - 1),
         From::Header, length},
        {"the segment holds more", kAt, static_cast<std::uint16_t>(kAt + length + 99), From::Header,
         length + 100},
        {"no FF FF: the words of a later segment", kAt,
         static_cast<std::uint16_t>(kAt + length + 99), From::Patterns, length + 100, false},
        {"the segment is a byte short", kAt, static_cast<std::uint16_t>(kAt + length - 2),
         From::Patterns, length},
        {"the segment ends with the image", kAt, kAt + 0xFF9, From::Header, 0xFFA},
        {"the segment ends a byte past the image", kAt, kAt + 0xFFA, From::Patterns, length},
        {"the segment runs far past the image", kAt, 0xFFFF, From::Patterns, length},
        {"end before start", kAt, kAt - 1, From::Patterns, length},
        {"a segment for another address", kAt + 1, kAt + 0x400, From::Patterns, length},
    };
    for (const Case& c : cases) {
        const std::uint8_t header[] = {c.marked ? std::uint8_t{0xFF} : std::uint8_t{0x12},
                                       c.marked ? std::uint8_t{0xFF} : std::uint8_t{0x34},
                                       static_cast<std::uint8_t>(c.start),
                                       static_cast<std::uint8_t>(c.start >> 8),
                                       static_cast<std::uint8_t>(c.end),
                                       static_cast<std::uint8_t>(c.end >> 8)};
        Bytes file(sizeof header + module.size());
        std::copy(std::begin(header), std::end(header), file.begin());
        std::copy(module.begin(), module.end(), file.begin() + sizeof header);
        // Above 64 KiB, so that the offset is no candidate; $FFA bytes from the module to the end.
        const Bytes image = randomWith(0x20000, 0x1F000, file, 16);
        expectModule(recogniseCmcModule(image, 0x1F006), 0x1F006, kAt, c.from, c.length, c.name);
    }
}

TEST(RecogniseCmcModule, TheMapGivesTheAddressAndTheSegmentEndsTheModule) {
    // The last pattern has no end byte in its segment: the run address's segment follows it in
    // the file, and its bytes would end the pattern if they were the module's.
    Bytes module = makeModule({kShort, kShort}, {{0, 1}});
    module.pop_back();
    const auto length = static_cast<std::int64_t>(module.size());
    const auto end = static_cast<std::uint16_t>(kAt + length - 1);
    // A program file: 16 RTS at $0500, the module's segment, the run address's segment.
    Bytes file = {0xFF, 0xFF, 0x00, 0x05, 0x0F, 0x05};
    file.resize(file.size() + 16, 0x60);
    for (const std::uint16_t word : {kAt, end}) {
        file.push_back(static_cast<std::uint8_t>(word));
        file.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    const auto first = static_cast<std::int64_t>(file.size());
    const Bytes run = {0xE0, 0x02, 0xE1, 0x02, 0x00, 0x05};
    file.insert(file.end(), module.begin(), module.end());
    file.insert(file.end(), run.begin(), run.end());
    const AddressMap map = mapAddresses(file);
    ASSERT_EQ(map.kind, ImageKind::Binary);

    expectModule(recogniseCmcModule(file, ImageOffset(first), map), first, kAt, From::Offset,
                 length, "in a program file");
    // A map that tells nothing leaves the header and the patterns, and the walk takes the next
    // segment's first byte for the end byte.
    expectModule(recogniseCmcModule(file, ImageOffset(first), AddressMap{}), first, kAt,
                 From::Patterns, length + 1, "with no map");
    // Where the map puts the module elsewhere than its patterns, the address it was made for
    // is still found.
    AddressMap elsewhere = map;
    elsewhere.stretches[1].address = AtariAddress(0x6000);
    expectModule(recogniseCmcModule(file, ImageOffset(first), elsewhere), first, kAt,
                 From::Patterns, length, "loaded elsewhere");
}

TEST(RecogniseCmcModule, RandomBytesHoldNoModule) {
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        Bytes image = test::patternBytes(0x10000, seed);
        for (std::int64_t first = 0; first + 0x300 <= 0x10000; first += 16) {
            // The signature "cmc " at offset 1, in inverse video.
            const Bytes saved(image.begin() + first + 1, image.begin() + first + 5);
            const std::uint8_t signature[] = {0xE3, 0xED, 0xE3, 0xA0};
            std::copy(std::begin(signature), std::end(signature), image.begin() + first + 1);
            EXPECT_FALSE(recogniseCmcModule(image, first)) << "seed " << seed << " at " << first;
            std::copy(saved.begin(), saved.end(), image.begin() + first + 1);
        }
    }
}

TEST(RecogniseCmcModule, OffsetsAtAndPastTheImagesEnds) {
    const Bytes module = makeModule({kShort, kShort}, {{0, 1}});
    const auto length = static_cast<std::int64_t>(module.size());
    // The image holds exactly the module, on the heap, so that a read past it is caught.
    const Bytes image = module;
    const auto size = static_cast<std::int64_t>(image.size());
    const std::int64_t offsets[] = {
        std::numeric_limits<std::int64_t>::min(),
        -0x300,
        -1,
        1,
        size - 0x300, // the fixed part ends with the image
        size - 0x2FF,
        size - 1,
        size,
        size + 1,
        std::numeric_limits<std::int64_t>::max() - 0x200,
        std::numeric_limits<std::int64_t>::max(),
    };
    for (const std::int64_t first : offsets)
        EXPECT_FALSE(recogniseCmcModule(image, first)) << first;
    expectModule(recogniseCmcModule(image, 0), 0, kAt, From::Patterns, length, "at offset 0");
    EXPECT_FALSE(recogniseCmcModule(std::span<const std::uint8_t>(), 0));

    // $FF bytes before it: fewer than six are no header, and six are one for $FFFF-$FFFF, which
    // none of its patterns fits.
    for (std::size_t before = 1; before <= 6; ++before) {
        Bytes shifted(before, 0xFF);
        shifted.insert(shifted.end(), module.begin(), module.end());
        const auto m = recogniseCmcModule(shifted, static_cast<std::int64_t>(before));
        expectModule(m, static_cast<std::int64_t>(before), kAt, From::Patterns, length,
                     std::to_string(before) + " bytes $FF before");
    }
}

} // namespace
} // namespace zebrin
