// The names both front ends give a tune's file: the image's stem, the address once, the member's
// extension, at most 255 bytes.
#include "export/TuneFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace zebrin {
namespace {

TEST(TuneFileName, TheStemAndTheAddressOnce) {
    struct Case {
        std::string stem;
        std::uint16_t address;
        std::string name;
    };
    const Case cases[] = {
        {"game", 0x5000, "game-5000.cmc"},
        // A file named with its tune's address already gets it once, in either case.
        {"dangerouscity_music-5000", 0x5000, "dangerouscity_music-5000.cmc"},
        {"music-a000", 0xA000, "music-a000.cmc"},
        // Another address, or digits that are no address of four, are no such name.
        {"music-5001", 0x5000, "music-5001-5000.cmc"},
        {"track-500", 0x0500, "track-500-0500.cmc"},
        {"-5000", 0x5000, "-5000.cmc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tuneFileName(c.stem, AtariAddress(c.address), {}, ".cmc"), c.name) << c.stem;
}

TEST(TuneFileName, ALongStemIsCutToTheLongestName) {
    const std::string stem(300, 'x');
    const std::string name = tuneFileName(stem, AtariAddress(0x5000), {}, ".cmc");
    EXPECT_EQ(name.size(), 255u);
    EXPECT_TRUE(name.ends_with("x-5000.cmc")) << name;
}

} // namespace
} // namespace zebrin
