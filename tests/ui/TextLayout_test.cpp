// Rows, offsets and points of the wrapped view text, for fixed and varying advances.
#include "ui/TextLayout.h"

#include <gtest/gtest.h>

#include <string>

namespace zebrin {
namespace {

// Gives every character code the same advance. The proportional test starts from this table and
// overwrites single entries by character code.
TextLayout::Advances uniform(std::int32_t advance) {
    TextLayout::Advances a;
    a.fill(advance);
    return a;
}

// The span points into the string without copying it, so the string must outlive every use of the
// span.
std::span<const char> spanOf(const std::string& s) {
    return {s.data(), s.size()};
}

// 40 characters, 10 units each, in 95 units: 9 to a row, the last row holds 4.
class MonospaceLayout : public ::testing::Test {
protected:
    void SetUp() override { layout.layout(spanOf(text), uniform(10), 95); }
    std::string text = std::string(40, 'A');
    TextLayout layout;
};

TEST_F(MonospaceLayout, RowsAndTheirBounds) {
    EXPECT_TRUE(layout.isMonospace());
    EXPECT_EQ(layout.charsPerRow(), 9);
    EXPECT_EQ(layout.rowCount(), 5);
    EXPECT_EQ(layout.rowStart(4), 36);
    EXPECT_EQ(layout.rowEnd(3), 36);
    // The last row ends with the text at 40, not at the 45 that a full row would reach.
    EXPECT_EQ(layout.rowEnd(4), 40);

    struct Case {
        std::int64_t offset, row;
        std::int32_t x;
    };
    // An offset on a row break belongs to the row it starts: 9 is row 1 at x 0, not row 0 at x 90.
    // Offset 40, the end of the text, has no row after it and stays in row 4 at x 40.
    for (const Case c : {Case{0, 0, 0}, Case{8, 0, 80}, Case{9, 1, 0}, Case{17, 1, 80},
                         Case{39, 4, 30}, Case{40, 4, 40}}) {
        EXPECT_EQ(layout.rowOf(c.offset), c.row) << c.offset;
        EXPECT_EQ(layout.xOf(c.offset), c.x) << c.offset;
    }
}

TEST_F(MonospaceLayout, OffsetAtPointPicksTheNearestBoundaryOfTheRow) {
    struct Case {
        std::int32_t x;
        std::int64_t row, offset;
    };
    // Halfway between two boundaries goes to the right one: in row 1, x 4 gives 9 but x 5 gives
    // 10. Points outside are clamped to the row's own ends, so x 1000 gives 18 in row 1, although
    // 18 also starts row 2.
    for (const Case c :
         {Case{-5, 1, 9}, Case{0, 1, 9}, Case{4, 1, 9}, Case{5, 1, 10}, Case{14, 1, 10},
          Case{86, 1, 18}, Case{1000, 1, 18}, Case{1000, 4, 40}, Case{25, 4, 39}}) {
        EXPECT_EQ(layout.offsetAt(c.x, c.row), c.offset) << c.x << " in row " << c.row;
    }
}

TEST(TextLayoutEdges, FullLastRowEmptyTextAndWidthBelowOneGlyph) {
    TextLayout layout;
    const std::string full(36, 'A');
    // 36 characters fill four rows of 9 exactly; the end offset must not open an empty fifth row.
    layout.layout(spanOf(full), uniform(10), 95);
    EXPECT_EQ(layout.rowCount(), 4);
    EXPECT_EQ(layout.rowOf(36), 3);
    EXPECT_EQ(layout.xOf(36), 90);

    const std::string empty;
    // Empty text still has one row, so offset 0 has a place.
    layout.layout(spanOf(empty), uniform(10), 95);
    EXPECT_EQ(layout.rowCount(), 1);
    EXPECT_EQ(layout.rowOf(0), 0);
    EXPECT_EQ(layout.rowEnd(0), 0);

    const std::string five(5, 'A');
    for (std::int32_t width : {7, 0, -3}) {
        layout.layout(spanOf(five), uniform(10), width);
        EXPECT_EQ(layout.charsPerRow(), 1) << width;
        EXPECT_EQ(layout.rowCount(), 5) << width;
        EXPECT_EQ(layout.rowOf(3), 3) << width;
    }
}

TEST(TextLayoutProportional, RowsBreakWhereTheNextAdvanceWouldOverflow) {
    TextLayout::Advances a = uniform(5);
    a['i'] = 2;
    a['W'] = 9;
    const std::string text = "iiiiiiWWiWW";
    TextLayout layout;
    layout.layout(spanOf(text), a, 12);

    EXPECT_FALSE(layout.isMonospace());
    EXPECT_EQ(layout.charsPerRow(), 0);
    // "iiiiii" fills 12 exactly; a W alone is 9, "Wi" 11; the last W stands alone.
    ASSERT_EQ(layout.rowCount(), 5);
    // Row 2 is "Wi" at 9 + 2 = 11; another W would make 20, over 12.
    const std::int64_t starts[] = {0, 6, 7, 9, 10};
    for (std::int64_t row = 0; row < 5; ++row)
        EXPECT_EQ(layout.rowStart(row), starts[row]) << row;
    EXPECT_EQ(layout.rowEnd(4), 11);

    EXPECT_EQ(layout.rowOf(5), 0);
    EXPECT_EQ(layout.rowOf(6), 1);
    EXPECT_EQ(layout.rowOf(8), 2);
    EXPECT_EQ(layout.rowOf(11), 4);
    EXPECT_EQ(layout.xOf(8), 9);
    // Offset 9 starts row 3, but measured within row 2 it is that row's right end.
    EXPECT_EQ(layout.xInRow(2, 9), 11);

    // Row 2 has boundaries at x 0, 9 and 11, so the choice changes at 4.5 and at 10.
    EXPECT_EQ(layout.offsetAt(4, 2), 7);
    EXPECT_EQ(layout.offsetAt(5, 2), 8);
    EXPECT_EQ(layout.offsetAt(9, 2), 8);
    EXPECT_EQ(layout.offsetAt(10, 2), 9);
    EXPECT_EQ(layout.offsetAt(50, 2), 9);

    // A glyph wider than the whole width still takes a row of its own.
    layout.layout(spanOf(text), a, 4);
    EXPECT_EQ(layout.rowCount(), 8); // "ii" "ii" "ii" W W "i" W W
    EXPECT_EQ(layout.rowStart(3), 6);
    EXPECT_EQ(layout.rowOf(9), 6);
}

TEST(TextLayoutRowsIn, RowsIntersectingAPixelRange) {
    const std::string text(45, 'A');
    TextLayout layout;
    layout.layout(spanOf(text), uniform(10), 95); // 5 rows
    struct Case {
        std::int64_t top, bottom, first, last;
    };
    // The bottom is exclusive and the last row inclusive: 0..10 touches row 0 only, 9..11 rows 0
    // and 1. Ranges reaching past the text are cut to its rows.
    for (const Case c : {Case{0, 10, 0, 0}, Case{5, 25, 0, 2}, Case{9, 11, 0, 1},
                         Case{35, 1000, 3, 4}, Case{-20, 1, 0, 0}}) {
        const auto range = layout.rowsIn(c.top, c.bottom, 10);
        EXPECT_EQ(range.first, c.first) << c.top << ".." << c.bottom;
        EXPECT_EQ(range.last, c.last) << c.top << ".." << c.bottom;
    }
    // Five rows of 10 end at 50, so a range starting there meets none.
    EXPECT_TRUE(layout.rowsIn(50, 70, 10).empty());
    EXPECT_TRUE(layout.rowsIn(10, 10, 10).empty());
}

} // namespace
} // namespace zebrin
