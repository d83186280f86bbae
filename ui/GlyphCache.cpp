/*
 * Paints rows of view text by copying ready-drawn glyph cells, in device pixels, straight into a
 * frame image. setFont() measures the font and drops the cells; prepare() draws them anew, in
 * plain and highlighted colours, and must run before paintRow(), which reads them. Ink that
 * reaches outside a cell is kept apart as coverage and blended in once the row's cells are laid.
 * Separately, a font's outlines are examined for the pixel grid they were designed on.
 */
#include "ui/GlyphCache.h"

#include "ui/ViewGlyphs.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace zebrin {

namespace {

// A grid finer than this is an outline font's curves flattened, not pixels.
constexpr qint64 kMaxDesignPixels = 64;
constexpr qint64 kMinDesignPixels = 4;

// The small allowance keeps a product that floating point left a hair above a whole number from
// gaining a pixel: 10.0000000001 gives 10, while 10.2 gives 11.
int ceilDev(qreal value) {
    return static_cast<int>(std::ceil(value - 1e-9));
}

// `ink` over `paper` at coverage `alpha` (0 to 255).
QRgb blend(QRgb paper, QRgb ink, int alpha) {
    const int rest = 255 - alpha;
    // Adding 127 rounds to the nearest value: 255 over 0 at alpha 128 is (32640 + 127) / 255 =
    // 128. Alpha 0 returns the paper exactly and 255 the ink.
    const auto mix = [&](int a, int b) { return (a * alpha + b * rest + 127) / 255; };
    return qRgb(mix(qRed(ink), qRed(paper)), mix(qGreen(ink), qGreen(paper)),
                mix(qBlue(ink), qBlue(paper)));
}

QString drawnText(int slot) {
    return QString(QChar(viewGlyph(static_cast<char>(0x20 + slot))));
}

} // namespace

// Takes the greatest common divisor of the em, the advances and all outline coordinates as the
// size of one design pixel. With an em of 1024 and everything on multiples of 128, the answer is
// 8. Returns 0 for a font that has no such grid.
int designPixelSize(const QFont& font) {
    QFont outlines = font;
    outlines.setHintingPreference(QFont::PreferNoHinting);
    QRawFont raw = QRawFont::fromFont(outlines);
    if (!raw.isValid())
        return 0;
    const qint64 em = qRound64(raw.unitsPerEm());
    if (em <= 0)
        return 0;
    raw.setPixelSize(qreal(em)); // outlines and advances in font units
    QString sample;
    for (char16_t ch = 0x21; ch < 0x7F; ++ch)
        sample.append(QChar(ch));
    const QList<quint32> glyphs = raw.glyphIndexesForString(sample);
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
    qint64 grid = em;
    const auto onGrid = [&](qreal value) {
        const qreal whole = std::round(value);
        if (std::abs(value - whole) > 1e-3)
            return false;
        // A coordinate of 0 leaves the divisor as it is, and the sign is dropped because outlines
        // reach to both sides of the origin.
        grid = std::gcd(grid, static_cast<qint64>(std::abs(whole)));
        return true;
    };
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        // Index 0 is the missing glyph, so a font is judged only by the characters it has.
        if (glyphs[i] == 0)
            continue;
        if (i >= advances.size() || !onGrid(advances[i].x()))
            return 0;
        const QPainterPath path = raw.pathForGlyph(glyphs[i]);
        for (int e = 0; e < path.elementCount(); ++e) {
            const QPainterPath::Element element = path.elementAt(e);
            // One curve or one fractional coordinate is enough to show that the outlines are not
            // made of square pixels.
            if (!(element.isMoveTo() || element.isLineTo()) || !onGrid(element.x) ||
                !onGrid(element.y))
                return 0;
        }
    }
    // If no glyph was measured, the grid is still the whole em and this gives 1, which the lower
    // bound turns into 0.
    const qint64 pixels = em / grid;
    return pixels >= kMinDesignPixels && pixels <= kMaxDesignPixels ? static_cast<int>(pixels) : 0;
}

int GlyphCache::slotOf(char code) {
    // Unsigned first, since a plain char may be negative from 0x80 up. Code 0x41 then gets slot
    // 33, and codes outside 0x20 to 0x80 share the stray glyph's slot.
    const auto c = static_cast<std::uint8_t>(code);
    return c >= 0x20 && c <= 0x80 ? c - 0x20 : kStrayCodeGlyph - 0x20;
}

void GlyphCache::setFont(const QFont& font, const QPaintDevice* device) {
    font_ = font;
    const QFontMetricsF metrics(font, device);
    const QFontMetrics rowMetrics(font, device);
    rowHeightPx_ = std::max(1, rowMetrics.height());
    ascentPx_ = rowMetrics.ascent();
    const qreal space = metrics.horizontalAdvance(QLatin1Char(' '));
    for (int code = 0; code < 256; ++code) {
        qreal advance = metrics.horizontalAdvance(QChar(viewGlyph(static_cast<char>(code))));
        if (advance <= 0)
            advance = space;
        // At least one pixel, so that every code moves the row onward.
        advancesPx_[code] = std::max(1, qRound(advance));
    }
    // No real scale equals 0, so the next prepare() sees a change of scale and rebuilds the
    // layout, the atlases and the spills.
    scale_ = 0;
    atlas_ = {};
    spills_ = {};
    anySpill_ = false;
}

void GlyphCache::prepare(qreal scale, const Colours& colours) {
    if (scale == scale_ && colours == colours_)
        return;
    // New colours alone need only the cells redrawn: widths stay the same, and spills hold
    // coverage without colour.
    const bool rescaled = scale != scale_;
    scale_ = scale;
    colours_ = colours;
    if (rescaled) {
        cellHeightDev_ = std::max(1, ceilDev(rowHeightPx_ * scale));
        int x = 0;
        for (int slot = 0; slot < kSlots; ++slot) {
            // The cells lie side by side in one strip: widths of 10 and 9 put the first three
            // slots at 0, 10 and 19.
            cellXDev_[slot] = x;
            cellWidthDev_[slot] = std::max(1, ceilDev(advancesPx_[0x20 + slot] * scale));
            x += cellWidthDev_[slot];
        }
        for (QImage& atlas : atlas_)
            atlas = QImage(x, cellHeightDev_, QImage::Format_RGB32);
    }
    // A glyph keeps the ink it draws up to a row height beside its cell.
    const int padDev = cellHeightDev_;
    drawCells(0, colours.text, colours.base, padDev);
    drawCells(1, colours.highlightedText, colours.highlight, padDev);
    if (rescaled)
        measureSpills(padDev);
}

// Each glyph is drawn as text on its own paper, so font fallback supplies what the font lacks,
// and every pixel of its cell is what drawing it in place would give.
void GlyphCache::drawCells(int look, QRgb ink, QRgb paper, int padDev) {
    const int widest = *std::max_element(cellWidthDev_.begin(), cellWidthDev_.end());
    QImage canvas(widest + 2 * padDev, cellHeightDev_, QImage::Format_RGB32);
    canvas.setDevicePixelRatio(scale_);
    // The painter works in logical units once the pixel ratio is set, so sizes in device pixels
    // are divided by the scale.
    const QRectF all(QPointF(0, 0), QSizeF(canvas.size()) / scale_);
    const QPointF origin(padDev / scale_, ascentPx_);
    QImage& atlas = atlas_[look];
    QPainter painter(&canvas);
    painter.setFont(font_);
    painter.setPen(QColor(ink));
    for (int slot = 0; slot < kSlots; ++slot) {
        painter.fillRect(all, QColor(paper));
        painter.drawText(origin, drawnText(slot));
        const auto bytes = static_cast<std::size_t>(cellWidthDev_[slot]) * sizeof(QRgb);
        // Copies only the cell itself, leaving out the padding on either side where overhanging
        // ink lands.
        for (int y = 0; y < cellHeightDev_; ++y)
            std::memcpy(atlas.scanLine(y) + cellXDev_[slot] * sizeof(QRgb),
                        canvas.constScanLine(y) + padDev * sizeof(QRgb), bytes);
    }
}

// Draws each glyph in white on a transparent canvas, so that the alpha of a pixel is the ink's
// coverage there.
void GlyphCache::measureSpills(int padDev) {
    const int widest = *std::max_element(cellWidthDev_.begin(), cellWidthDev_.end());
    QImage canvas(widest + 2 * padDev, cellHeightDev_, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(scale_);
    const QRectF all(QPointF(0, 0), QSizeF(canvas.size()) / scale_);
    const QPointF origin(padDev / scale_, ascentPx_);
    QPainter painter(&canvas);
    painter.setFont(font_);
    painter.setPen(Qt::white);
    anySpill_ = false;
    for (int slot = 0; slot < kSlots; ++slot) {
        // Source mode replaces the pixels; painting transparent over them in the normal mode would
        // leave the previous glyph standing.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(all, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawText(origin, drawnText(slot));

        const auto coverage = [&](int x, int y) {
            return qAlpha(reinterpret_cast<const QRgb*>(canvas.constScanLine(y))[x]);
        };
        const auto inked = [&](int x) {
            for (int y = 0; y < cellHeightDev_; ++y)
                if (coverage(x, y) != 0)
                    return true;
            return false;
        };
        const int cellEnd = padDev + cellWidthDev_[slot];
        Spill& spill = spills_[slot];
        spill = {};
        // Searches from the outer edge inwards, so the first inked column sets the width: with a
        // padding of 20 and ink from column 18, the spill is 2 wide.
        for (int x = 0; x < padDev && spill.leftDev == 0; ++x)
            if (inked(x))
                spill.leftDev = padDev - x;
        for (int x = canvas.width() - 1; x >= cellEnd && spill.rightDev == 0; --x)
            if (inked(x))
                spill.rightDev = x - cellEnd + 1;
        if (spill.leftDev == 0 && spill.rightDev == 0)
            continue;
        anySpill_ = true;
        // Stored row by row, the left columns before the right ones; paintRow() reads them back in
        // this order.
        for (int y = 0; y < cellHeightDev_; ++y) {
            for (int x = padDev - spill.leftDev; x < padDev; ++x)
                spill.coverage.push_back(static_cast<std::uint8_t>(coverage(x, y)));
            for (int x = cellEnd; x < cellEnd + spill.rightDev; ++x)
                spill.coverage.push_back(static_cast<std::uint8_t>(coverage(x, y)));
        }
    }
}

void GlyphCache::paintRow(QImage& frame, int topDev, int bottomDev, int leftPx,
                          std::span<const char> row, std::size_t selFrom, std::size_t selTo) {
    const int width = frame.width();
    topDev = std::max(topDev, 0);
    bottomDev = std::min({bottomDev, frame.height(), topDev + cellHeightDev_});
    placed_.clear();
    int xPx = leftPx;
    for (std::size_t i = 0; i < row.size(); ++i) {
        // The selection is half open, so equal bounds highlight nothing. Each position is
        // converted from the running sum in logical pixels, which keeps rounding errors from
        // adding up along the row.
        placed_.push_back({deviceX(xPx), slotOf(row[i]), i >= selFrom && i < selTo ? 1 : 0});
        xPx += advancesPx_[static_cast<std::uint8_t>(row[i])];
    }
    const int startDev = std::min(width, deviceX(leftPx));
    const int endDev = std::min(width, deviceX(xPx));
    const QRgb base = colours_.base;

    for (int y = topDev; y < bottomDev; ++y) {
        auto* out = reinterpret_cast<QRgb*>(frame.scanLine(y));
        const int line = y - topDev;
        const QRgb* const cells[2] = {reinterpret_cast<const QRgb*>(atlas_[0].constScanLine(line)),
                                      reinterpret_cast<const QRgb*>(atlas_[1].constScanLine(line))};
        std::fill(out, out + startDev, base);
        for (std::size_t i = 0; i < placed_.size(); ++i) {
            const Placed& at = placed_[i];
            const int next = i + 1 < placed_.size() ? placed_[i + 1].xDev : endDev;
            // A cell is cut where the next glyph starts: 11 wide at 10 with the next at 20, it
            // gives 10 columns.
            const int count = std::min({next, width, at.xDev + cellWidthDev_[at.slot]}) - at.xDev;
            if (count <= 0)
                break;
            std::copy_n(cells[at.look] + cellXDev_[at.slot], count, out + at.xDev);
        }
        std::fill(out + endDev, out + width, base);
    }

    if (!anySpill_)
        return;
    // This waits until all cells are laid, because a neighbour's cell copied later would cover the
    // spilled ink.
    for (const Placed& at : placed_) {
        const Spill& spill = spills_[at.slot];
        const int columns = spill.leftDev + spill.rightDev;
        if (columns == 0)
            continue;
        const QRgb ink = at.look ? colours_.highlightedText : colours_.text;
        const int left = at.xDev - spill.leftDev;
        const int right = at.xDev + cellWidthDev_[at.slot];
        for (int y = topDev; y < bottomDev; ++y) {
            auto* out = reinterpret_cast<QRgb*>(frame.scanLine(y));
            const std::uint8_t* cover = spill.coverage.data() + (y - topDev) * columns;
            for (int c = 0; c < columns; ++c) {
                // With 2 columns on the left and 1 on the right, c = 0 and 1 fall just before the
                // cell and c = 2 just after it.
                const int x = c < spill.leftDev ? left + c : right + c - spill.leftDev;
                if (x >= 0 && x < width && cover[c] != 0)
                    out[x] = blend(out[x], ink, cover[c]);
            }
        }
    }
}

// Uses the base colour given to the last prepare(); rows outside the frame are left out.
void GlyphCache::paintBlank(QImage& frame, int topDev, int bottomDev) const {
    topDev = std::max(topDev, 0);
    bottomDev = std::min(bottomDev, frame.height());
    for (int y = topDev; y < bottomDev; ++y) {
        auto* out = reinterpret_cast<QRgb*>(frame.scanLine(y));
        std::fill(out, out + frame.width(), colours_.base);
    }
}

} // namespace zebrin
