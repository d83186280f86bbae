/*
 * Breaks a text into rows of a given pixel width and converts between character offsets, rows and
 * x positions. The queries rest on what the last layout() left. When all advances are equal, a
 * row's start is worked out from perRow_; otherwise it is looked up in rowStarts_, which ascends
 * from 0.
 */
#include "ui/TextLayout.h"

#include <algorithm>

namespace zebrin {

void TextLayout::layout(std::span<const char> text, const Advances& advances, std::int32_t width) {
    text_ = text;
    // At least 1, as the advances are divided by below.
    for (std::size_t i = 0; i < advances.size(); ++i)
        advances_[i] = std::max<std::int32_t>(1, advances[i]);
    monospace_ = std::all_of(advances_.begin(), advances_.end(),
                             [&](std::int32_t a) { return a == advances_[0]; });
    rowStarts_.clear();
    const std::int64_t n = size();

    if (monospace_) {
        // At least one character a row, however narrow the width. The row count rounds up, so 25
        // characters at 10 a row take (25 + 9) / 10 = 3 rows; an empty text has one.
        perRow_ = std::max<std::int64_t>(1, width / advances_[0]);
        rowCount_ = std::max<std::int64_t>(1, (n + perRow_ - 1) / perRow_);
        return;
    }

    // One pass over the text; the guess keeps reallocation rare for typical widths.
    const std::int64_t meanAdvance = std::max<std::int32_t>(1, advances_['n']);
    rowStarts_.reserve(
        static_cast<std::size_t>(n / std::max<std::int64_t>(1, width / meanAdvance) + 16));
    rowStarts_.push_back(0);
    std::int64_t used = 0;
    const char* p = text_.data();
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int32_t a = advances_[static_cast<std::uint8_t>(p[i])];
        // A character wider than the row still gets a row of its own, so no row is empty. With
        // width 10 and advances 6, 4 and 3, the first two fill a row exactly and the third starts
        // the next.
        if (used + a > width && i != rowStarts_.back()) {
            rowStarts_.push_back(i);
            used = 0;
        }
        used += a;
    }
    rowCount_ = static_cast<std::int64_t>(rowStarts_.size());
}

std::int64_t TextLayout::rowStart(std::int64_t row) const {
    row = std::clamp<std::int64_t>(row, 0, rowCount_ - 1);
    if (monospace_)
        return row * perRow_;
    return rowStarts_[static_cast<std::size_t>(row)];
}

std::int64_t TextLayout::rowEnd(std::int64_t row) const {
    if (row >= rowCount_ - 1)
        return size();
    return rowStart(row + 1);
}

std::int64_t TextLayout::rowOf(std::int64_t offset) const {
    if (offset <= 0)
        return 0;
    // The end of the text belongs to the last row: at 10 a row, offset 20 of 20 gives 2, held to
    // row 1.
    if (monospace_)
        return std::min(offset / perRow_, rowCount_ - 1);
    // The row before the first one starting past `offset`: with starts 0, 4 and 9, offset 4 finds
    // the 9 and gives row 1.
    const auto next = std::upper_bound(rowStarts_.begin(), rowStarts_.end(), offset);
    return static_cast<std::int64_t>(next - rowStarts_.begin()) - 1;
}

std::int32_t TextLayout::xInRow(std::int64_t row, std::int64_t offset) const {
    const std::int64_t start = rowStart(row);
    offset = std::clamp(offset, start, rowEnd(row));
    if (monospace_)
        return static_cast<std::int32_t>((offset - start) * advances_[0]);
    std::int32_t x = 0;
    for (std::int64_t i = start; i < offset; ++i)
        x += advance(text_[static_cast<std::size_t>(i)]);
    return x;
}

std::int64_t TextLayout::offsetAt(std::int32_t x, std::int64_t row) const {
    const std::int64_t start = rowStart(row);
    const std::int64_t end = rowEnd(row);
    if (x <= 0)
        return start;
    if (monospace_) {
        const std::int64_t a = advances_[0];
        // Rounds to the nearer character edge: with advance 8, x = 3 stays before the first
        // character and x = 4 goes after it.
        return std::min(end, start + (x + a / 2) / a);
    }
    std::int32_t left = 0;
    for (std::int64_t i = start; i < end; ++i) {
        const std::int32_t a = advance(text_[static_cast<std::size_t>(i)]);
        if (x < left + (a + 1) / 2)
            return i;
        left += a;
    }
    return end;
}

TextLayout::RowRange TextLayout::rowsIn(std::int64_t top, std::int64_t bottom,
                                        int rowHeight) const {
    RowRange range;
    if (rowHeight <= 0 || bottom <= top || bottom <= 0)
        return range;
    range.first = std::max<std::int64_t>(0, top / rowHeight);
    // `bottom` is exclusive: 20 to 40 at height 10 gives rows 2 to 3. Below the text, `first`
    // exceeds `last`.
    range.last = std::min(rowCount_ - 1, (bottom - 1) / rowHeight);
    return range;
}

} // namespace zebrin
