// A module a file holds in several segments, as archives keep tunes whose unplayed patterns they
// dropped: its fixed part in one segment, its patterns in the ones after it. It is found whole,
// by its signature or by its structure, and saved as memory held it, the dropped bytes zero.
#include "ModuleMaker.h"

#include "export/TuneFiles.h"
#include "search/SignatureSearch.h"
#include "tune/ListedTune.h"
#include "tune/StructureScan.h"
#include "tune/TuneEntries.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zebrin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::Text;

constexpr std::uint16_t kAt = 0x4000;

// Four patterns of 5 bytes each from $300; the song plays 0, 1 and 3, not 2 (splitTune drops it).
Bytes moduleWith(Text text) {
    return test::makeModule(
        {test::kShortPattern, test::kShortPattern, test::kShortPattern, test::kShortPattern},
        {{0, 1}, {3}}, kAt, {text});
}

TEST(SpreadModule, IsFoundWholeAndSavedAsMemoryHeldIt) {
    struct Case {
        const char* name;
        Text text;
        bool bySignature;
    };
    const Case cases[] = {
        {"the editor's text", Text::Editor, true},
        {"its text overwritten", Text::EndBytes, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes module = moduleWith(c.text);
        const test::SplitTune s = test::splitTune(module, kAt);
        const AddressMap map = mapAddresses(s.file);
        ASSERT_EQ(map.kind, ImageKind::Binary);
        const TuneImage image{.bytes = s.file, .map = map};
        const ImageOffset first(6);

        std::optional<CmcModule> m;
        if (c.bySignature) {
            ASSERT_TRUE(cmcSignatureAt(s.file, 7));
            m = moduleAtSignature(s.file, ImageOffset(7), map);
            EXPECT_TRUE(modulesByStructure(image).empty());
        } else {
            const std::vector<CmcModule> found = modulesByStructure(image);
            ASSERT_EQ(found.size(), 1u);
            m = found.front();
        }
        ASSERT_TRUE(m);
        EXPECT_EQ(m->first, first);
        EXPECT_EQ(m->address.value, kAt);
        EXPECT_EQ(m->length, static_cast<std::int64_t>(module.size()));
        EXPECT_TRUE(m->complete());
        EXPECT_TRUE(std::ranges::equal(bytesOf(s.file, *m), s.held));

        // An entry at its first byte stands for it, selects its bytes in the file, headers and
        // all, and saves it as memory held it.
        const ListedTune tune = listedTune(image, first);
        ASSERT_TRUE(tune.module);
        EXPECT_EQ(tune.selectionStart(), first);
        EXPECT_EQ(tune.moduleLength(), s.lastInFile - first.value + 1);
        EXPECT_EQ(tuneFile(tune), test::loadFile(kAt, s.held));
    }
}

// Segments that do not follow one another in memory hold no module between them.
TEST(SpreadModule, OnlySegmentsThatFollowInMemory) {
    const Bytes module = moduleWith(Text::EndBytes);
    // The patterns' segment first, below the fixed part's: the file holds them before it.
    Bytes file = {0xFF, 0xFF};
    test::addSegment(file, kAt + 0x300, module, 0x300, module.size());
    test::addSegment(file, kAt, module, 0, 0x300);
    const ImageOffset fixedPartAt(static_cast<std::int64_t>(file.size()) - 0x300);
    const AddressMap map = mapAddresses(file);
    const TuneImage image{.bytes = file, .map = map};
    EXPECT_TRUE(modulesByStructure(image).empty());
    EXPECT_FALSE(listedTune(image, fixedPartAt).module);
}

} // namespace
} // namespace zebrin
