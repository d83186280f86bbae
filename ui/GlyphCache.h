// Pre-rendered cells of the view text's characters in one font, at one device pixel ratio and in
// the viewer's two looks (text on base, highlighted text on the highlight), so that the viewer
// paints a row by copying pixels instead of drawing text.
#pragma once

#include "ui/TextLayout.h"

#include <QFont>
#include <QImage>
#include <QRgb>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

class QPaintDevice;

namespace zebrin {

// The pixel size of the em of a pixel font, one whose outlines are straight lines on a square
// grid that divides its em; 0 for any other font. At whole multiples of it every font pixel
// covers whole screen pixels.
[[nodiscard]] int designPixelSize(const QFont& font);

class GlyphCache {
public:
    struct Colours {
        QRgb text = 0;
        QRgb base = 0;
        QRgb highlightedText = 0;
        QRgb highlight = 0;
        bool operator==(const Colours&) const = default;
    };

    // Measures `font` as `device` resolves it and drops the cells drawn in the font before.
    void setFont(const QFont& font, const QPaintDevice* device);
    const QFont& font() const { return font_; }

    // Every code's advance in whole logical pixels: each cell then starts on a whole pixel, and
    // one image serves every place a code stands.
    const TextLayout::Advances& advancesPx() const { return advancesPx_; }
    int rowHeightPx() const { return rowHeightPx_; }

    // Draws the cells for `scale` device pixels a logical pixel in `colours`, unless they are
    // drawn already.
    void prepare(qreal scale, const Colours& colours);

    // Paints the device rows [topDev, bottomDev) of `frame` (Format_RGB32, at the prepared
    // scale): the characters of `row` from `leftPx` logical pixels on, those in [selFrom, selTo)
    // highlighted, and base around them. Ink above or below a row is not drawn.
    void paintRow(QImage& frame, int topDev, int bottomDev, int leftPx, std::span<const char> row,
                  std::size_t selFrom, std::size_t selTo);
    // Fills the device rows [topDev, bottomDev) of `frame` with base.
    void paintBlank(QImage& frame, int topDev, int bottomDev) const;

private:
    // The characters drawn, 0x20 to 0x80, one slot each; any other code shows the stray mark.
    static constexpr int kSlots = 0x80 - 0x20 + 1;
    static int slotOf(char code);
    void drawCells(int look, QRgb ink, QRgb paper, int padDev);
    void measureSpills(int padDev);
    int deviceX(int xPx) const { return qRound(xPx * scale_); }

    QFont font_;
    TextLayout::Advances advancesPx_{};
    int rowHeightPx_ = 1;
    int ascentPx_ = 0;

    qreal scale_ = 0; // 0: nothing drawn yet
    Colours colours_;
    int cellHeightDev_ = 0;
    std::array<int, kSlots> cellXDev_{};     // where each slot's cell starts in the atlases
    std::array<int, kSlots> cellWidthDev_{}; // the widest a cell can land at this scale
    // Look 0 is text on base, look 1 highlighted text on the highlight: all cells side by side.
    std::array<QImage, 2> atlas_;

    // Ink that a glyph draws beside its own cell, blended over its neighbours after the copy.
    struct Spill {
        int leftDev = 0;
        int rightDev = 0;
        std::vector<std::uint8_t> coverage; // per device row: left columns, then right ones
    };
    std::array<Spill, kSlots> spills_;
    bool anySpill_ = false;

    // Per character of the row being painted: where it lands and which cell it copies.
    struct Placed {
        int xDev;
        int slot;
        int look;
    };
    std::vector<Placed> placed_;
};

} // namespace zebrin
