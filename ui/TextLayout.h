// Where each character of the view text stands when the text wraps at a width: rows, the row of
// an offset, the offset at a point. Pure geometry, so the viewer's painting and hit tests share
// one answer and it can be tested without a widget.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zebrin {

class TextLayout {
public:
    // Horizontal advance of the character drawn for each byte of the text, in any fixed unit
    // (the viewer uses 1/64 pixel so sums match the text engine exactly).
    using Advances = std::array<std::int32_t, 256>;

    struct RowRange {
        std::int64_t first = 0;
        std::int64_t last = -1; // inclusive; last < first when no row is in range
        bool empty() const { return last < first; }
    };

    // Lays out `text` (which must outlive the layout or the next call) in rows no wider than
    // `width`, each holding at least one character. An advance below 1 counts as 1.
    void layout(std::span<const char> text, const Advances& advances, std::int32_t width);

    // True when every code has the same advance: rows are then found by arithmetic alone.
    bool isMonospace() const { return monospace_; }
    // The length of every row but the last for a monospace layout; 0 when rows vary.
    std::int64_t charsPerRow() const { return monospace_ ? perRow_ : 0; }

    std::int64_t size() const { return static_cast<std::int64_t>(text_.size()); }
    // At least 1: an empty text has one empty row.
    std::int64_t rowCount() const { return rowCount_; }
    std::int64_t rowStart(std::int64_t row) const;
    // One past the row's last character: the next row's start, or the size for the last row.
    std::int64_t rowEnd(std::int64_t row) const;

    // The row holding the character at `offset`; an offset at a row boundary belongs to the later
    // row, the text's end to the last row.
    std::int64_t rowOf(std::int64_t offset) const;

    // The x of the boundary `offset` (rowStart(row) to rowEnd(row)) within `row`.
    std::int32_t xInRow(std::int64_t row, std::int64_t offset) const;
    std::int32_t xOf(std::int64_t offset) const { return xInRow(rowOf(offset), offset); }

    // The boundary in `row` nearest to `x`: rowStart(row) left of the row, rowEnd(row) right of it.
    std::int64_t offsetAt(std::int32_t x, std::int64_t row) const;

    // The rows that intersect the pixel range [top, bottom) when row r spans
    // [r * rowHeight, (r + 1) * rowHeight).
    RowRange rowsIn(std::int64_t top, std::int64_t bottom, int rowHeight) const;

private:
    std::int32_t advance(char c) const { return advances_[static_cast<std::uint8_t>(c)]; }

    std::span<const char> text_;
    Advances advances_{};
    bool monospace_ = true;
    std::int64_t perRow_ = 1;
    std::int64_t rowCount_ = 1;
    // Proportional layouts only: the start of every row.
    std::vector<std::int64_t> rowStarts_;
};

} // namespace zebrin
