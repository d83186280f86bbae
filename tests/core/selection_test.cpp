/*
 * Checks the helpers that read and show a position in an image: two 16-bit words taken from just
 * before it, the song length as their difference, the range in which such a length is plausible,
 * and the position's hexadecimal text. The inputs sit on the edges of those rules, where an index,
 * a sign or a width would go wrong first.
 */
#include "common/HexCaption.h"
#include "image/SegmentHeader.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace zebrin {
namespace {

TEST(TuneWordsBefore, ReadsTheTwoLittleEndianWordsBeforeThePosition) {
    // p - 5 .. p - 2 hold 00 30 FF 3B; p - 1 is not read.
    const std::vector<std::uint8_t> image = {0x11, 0x00, 0x30, 0xFF, 0x3B, 0x99, 0x22};
    // Position 6 puts p - 5 at offset 1. The low byte comes first, so 00 30 is $3000 and FF 3B is
    // $3BFF; the length is w2 - w1 = $0BFF = 3071.
    const auto words = tuneWordsBefore(image, 6);
    ASSERT_TRUE(words);
    EXPECT_EQ(words->w1, 0x3000);
    EXPECT_EQ(words->w2, 0x3BFF);
    EXPECT_EQ(words->length(), 3071);

    const std::vector<std::uint8_t> falling = {0x10, 0x30, 0x00, 0x30, 0x00};
    EXPECT_EQ(tuneWordsBefore(falling, 5)->length(), -16);
    const std::vector<std::uint8_t> equal = {0x34, 0x12, 0x34, 0x12, 0x00};
    EXPECT_EQ(tuneWordsBefore(equal, 5)->length(), 0);
    // $0000 - $FFFF must stay -65535, so the difference needs a type wider than 16 bits.
    const std::vector<std::uint8_t> extremes = {0xFF, 0xFF, 0x00, 0x00, 0x00};
    EXPECT_EQ(tuneWordsBefore(extremes, 5)->length(), -65535);
}

TEST(TuneWordsBefore, OnlyWhenAllFourBytesAreInsideTheImage) {
    const std::vector<std::uint8_t> image = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const auto size = static_cast<std::int64_t>(image.size());
    struct Case {
        std::int64_t p;
        std::optional<std::uint16_t> w1; // nothing: no words
    };
    // Offsets p - 5 to p - 2 must lie in 0 to 9: p = 4 would begin at -1, p = 12 would end at 10.
    // At the smallest int64, p - 5 itself would overflow.
    const std::vector<Case> cases = {
        {-1, std::nullopt},
        {0, std::nullopt},
        {4, std::nullopt},
        {5, 0x0201},        // first byte at offset 0
        {size + 1, 0x0807}, // p - 2 is the last byte
        {size + 2, std::nullopt},
        {1000, std::nullopt},
        {std::numeric_limits<std::int64_t>::min(), std::nullopt},
        {std::numeric_limits<std::int64_t>::max(), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto words = tuneWordsBefore(image, c.p);
        ASSERT_EQ(words.has_value(), c.w1.has_value()) << "p = " << c.p;
        if (words) {
            EXPECT_EQ(words->w1, *c.w1) << "p = " << c.p;
        }
    }
    EXPECT_EQ(tuneWordsBefore(image, size + 1)->w2, 0x0A09);
    EXPECT_FALSE(tuneWordsBefore({}, 5));
}

TEST(IsPlausibleSongLength, OneToNineThousandNineHundredNinetyNine) {
    EXPECT_TRUE(isPlausibleSongLength(1));
    EXPECT_TRUE(isPlausibleSongLength(3071));
    EXPECT_TRUE(isPlausibleSongLength(9999));
    EXPECT_FALSE(isPlausibleSongLength(10000));
    EXPECT_FALSE(isPlausibleSongLength(0));
    EXPECT_FALSE(isPlausibleSongLength(-16));
}

TEST(HexCaption, DollarAndAtLeastFourUpperCaseDigits) {
    struct Case {
        std::int64_t position;
        const char* caption;
    };
    // A negative position is a minus sign before the digits of its magnitude, not two's
    // complement. The smallest int64 has the magnitude 2^63, which int64 cannot hold.
    const std::vector<Case> cases = {
        {0, "$0000"},
        {10, "$000A"},
        {255, "$00FF"},
        {4096, "$1000"},
        {43981, "$ABCD"},
        {65535, "$FFFF"},
        {65536, "$10000"},
        {std::numeric_limits<std::int32_t>::max(), "$7FFFFFFF"},
        {-1, "-$0001"},
        {-4096, "-$1000"},
        {-65536, "-$10000"},
        {std::numeric_limits<std::int32_t>::min(), "-$80000000"},
        {std::numeric_limits<std::int64_t>::min(), "-$8000000000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hexCaption(c.position), c.caption) << c.position;
}

} // namespace
} // namespace zebrin
