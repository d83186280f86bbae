// The text viewer: its text, selection, font, layout and painting. What keys and the mouse do
// is in TextViewerInput.cpp.
#include "ui/TextViewer.h"

#include "common/Allocation.h"
#include "ui/BandedPainting.h"

#include "ui/BuiltinFont.h"
#include "ui/ViewGlyphs.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cmath>

namespace zebrin {

namespace {

// Blank pixels kept at the left and right of the text. The wrap width is the viewport's width less
// twice this, and caretX, positionAt and drawRow shift by it; if they disagreed, clicks and the
// caret would miss the painted characters.
constexpr int kMarginPx = 2;

// Rounds towards minus infinity for a positive `b`, where plain division truncates towards zero.
// With rows of 8 pixels, y = -1 gives -((1 + 8 - 1) / 8) = -1, the row above the view; -1 / 8
// would give 0, the first visible row.
qint64 floorDiv(qint64 a, qint64 b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

TextViewer::TextViewer(QWidget* parent) : QAbstractScrollArea(parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // Every paint covers its whole area with the frame, so nothing fills it before.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setStyle(new BandedScrollBarStyle(this));
    font_ = defaultViewerFont();
    // Measuring comes before the layout, which needs the font's advances, and before the scroll
    // range, which needs its row height.
    measureFont();
    relayout();
}

TextViewer::~TextViewer() = default;

// The viewer asks for "Atari Classic Chunky"; where it is not installed, the built-in font of the
// same shapes stands in.
QFont TextViewer::defaultViewerFont() {
    builtinFontFamily(); // registered either way, so the font dialog offers it
    const QString family = QStringLiteral("Atari Classic Chunky");
    if (!QFontDatabase::families().contains(family, Qt::CaseInsensitive))
        return crispFont(builtinFont(8));
    QFont font(family);
    font.setPixelSize(8);
    return crispFont(font);
}

// Pixel art is crisp only where each of its pixels covers whole screen pixels; elsewhere
// smoothing keeps its proportions rather than drawing some of its pixels wider than others.
QFont TextViewer::crispFont(const QFont& font) {
    const int design = designPixelSize(font);
    if (design == 0)
        return font;
    qreal pixels = font.pixelSize();
    // A font sized in points reports a pixel size of -1, so its pixels are worked out from the
    // screen's resolution: 6 points at 96 dpi are 6 * 96 / 72 = 8 pixels.
    if (pixels <= 0) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        pixels = font.pointSizeF() * (screen ? screen->logicalDotsPerInchY() : 96) / 72;
    }
    const qreal multiple = pixels / design;
    QFont drawn = font;
    // The tolerance absorbs rounding in the point conversion. For a design size of 8, 16 pixels
    // give 2 and are drawn crisp, while 12 give 1.5 and are smoothed. The lower bound keeps sizes
    // near zero from passing as a whole multiple of 0.
    if (multiple >= 1 && std::abs(multiple - std::round(multiple)) < 1e-6) {
        drawn.setStyleStrategy(QFont::NoAntialias);
        drawn.setHintingPreference(QFont::PreferNoHinting);
    } else {
        // Clears just the one flag: a font that went through here at a crisp size carries
        // NoAntialias and would otherwise keep it at its new size.
        drawn.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() & ~QFont::NoAntialias));
    }
    return drawn;
}

void TextViewer::setText(const QByteArray& text) {
    // The rows are laid out before anything changes, so a text that does not fit in memory
    // leaves the viewer as it was.
    beforeAllocating(LargeBuffer::ViewerRows);
    const int width = std::max(0, viewport()->width() - 2 * kMarginPx);
    TextLayout fresh;
    fresh.layout(std::span<const char>(text.constData(), static_cast<size_t>(text.size())),
                 glyphs_.advancesPx(), width);

    // Read before the reset, so that the signal at the end is sent only where the selection was
    // not already empty at offset 0.
    const qint64 oldStart = selStart();
    const qint64 oldLength = selLength();
    // The layout holds a view of these bytes, not a copy. Writing to text_ in place could move
    // them and leave the layout pointing at the old ones, so a change of text has to come with a
    // new layout.
    text_ = text; // shares the bytes the layout points at
    layout_ = std::move(fresh);
    layoutWidth_ = width;
    anchor_ = caret_ = 0;
    caretAtRowEnd_ = false;
    goalX_.reset();
    updateScrollRange();
    viewport()->update();
    verticalScrollBar()->setValue(0);
    if (oldStart != 0 || oldLength != 0)
        emit selectionChanged();
}

const QByteArray& TextViewer::text() const {
    return text_;
}

void TextViewer::setSelStart(qint64 start) {
    setSelection(start, start, false);
}

void TextViewer::setSelLength(qint64 length) {
    const qint64 start = selStart();
    // The length is clamped before it is added, so a huge value cannot overflow: in a text of 100
    // with the start at 90, any length above 10 ends at 100. A negative length empties the
    // selection.
    const qint64 end = start + std::clamp<qint64>(length, 0, text_.size() - start);
    setSelection(start, end, false);
}

// The caret may stand on either side of the anchor: anchor 9 and caret 4 give start 4 and length
// 5.
qint64 TextViewer::selStart() const {
    return std::min(anchor_, caret_);
}

qint64 TextViewer::selLength() const {
    return std::abs(caret_ - anchor_);
}

QByteArray TextViewer::selectedText() const {
    return text_.mid(selStart(), selLength());
}

// The selection is kept as text offsets and survives the change of font, but the rows break
// elsewhere, so the caret has to be brought back into view after the new layout.
void TextViewer::setViewerFont(const QFont& font) {
    font_ = crispFont(font);
    measureFont();
    relayout();
    scrollToCaret();
}

QFont TextViewer::viewerFont() const {
    return font_;
}

void TextViewer::copy() const {
    if (selLength() == 0)
        return;
    beforeAllocating(LargeBuffer::Clipboard);
    const QByteArray bytes = selectedText();
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (char c : bytes)
        *out++ = QChar(viewGlyph(c));
    // The clipboard is touched last, once the bytes and the text have both been allocated, so a
    // bad_alloc on the way leaves its contents alone.
    QGuiApplication::clipboard()->setText(text);
}

// Callers must lay the text out again afterwards, since the rows still follow the previous font's
// advances.
void TextViewer::measureFont() {
    glyphs_.setFont(font_, viewport());
    rowHeight_ = glyphs_.rowHeightPx();
}

void TextViewer::relayout() {
    layoutWidth_ = std::max(0, viewport()->width() - 2 * kMarginPx);
    layout_.layout(std::span<const char>(text_.constData(), static_cast<size_t>(text_.size())),
                   glyphs_.advancesPx(), layoutWidth_);
    updateScrollRange();
    viewport()->update();
}

// The scroll bar counts rows, not pixels, and its value is the top row. With 100 rows and 30
// visible the range is 0 to 70, so the last row can reach the bottom but not go above it; a text
// that fits gives 0 to 0.
void TextViewer::updateScrollRange() {
    const qint64 visible = visibleRows();
    const qint64 maxFirst = std::max<qint64>(0, layout_.rowCount() - visible);
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, static_cast<int>(std::min<qint64>(maxFirst, INT_MAX)));
    bar->setPageStep(static_cast<int>(std::min<qint64>(visible, INT_MAX)));
}

qint64 TextViewer::firstRow() const {
    return verticalScrollBar()->value();
}

// Counts whole rows only: 100 pixels of 8-pixel rows give 12, and the cut row below is left out,
// so scrollToCaret does not leave the caret there. At least 1, so that paging still moves in a
// very low view.
qint64 TextViewer::visibleRows() const {
    return std::max(1, viewport()->height() / rowHeight_);
}

// One offset can stand in two places. With rows of 40, offset 40 is the start of row 1, which is
// what rowOf answers, and also the end of row 0, which caretAtRowEnd_ selects.
qint64 TextViewer::caretRow() const {
    const qint64 row = layout_.rowOf(caret_);
    if (caretAtRowEnd_ && row > 0 && caret_ == layout_.rowStart(row))
        return row - 1;
    return row;
}

int TextViewer::caretX() const {
    return kMarginPx + layout_.xInRow(caretRow(), caret_);
}

// Scrolls no further than needed: a caret above the view becomes the top row, one below it the
// last whole row. With 12 visible rows, caret row 20 makes row 9 the first.
void TextViewer::scrollToCaret() {
    const qint64 row = caretRow();
    const qint64 first = firstRow();
    const qint64 visible = visibleRows();
    if (row < first)
        verticalScrollBar()->setValue(static_cast<int>(row));
    else if (row >= first + visible)
        verticalScrollBar()->setValue(static_cast<int>(row - visible + 1));
}

void TextViewer::moveCaret(qint64 pos, bool extend, bool atRowEnd) {
    setSelection(extend ? anchor_ : pos, pos, atRowEnd);
}

void TextViewer::setSelection(qint64 anchor, qint64 caret, bool atRowEnd) {
    const qint64 size = text_.size();
    anchor = std::clamp<qint64>(anchor, 0, size);
    caret = std::clamp<qint64>(caret, 0, size);
    // The flag is kept only where the clamped caret is on a row boundary past the start. Elsewhere
    // it means nothing, and dropping it lets the comparison below recognise an unchanged state.
    atRowEnd = atRowEnd && caret > 0 && caret == layout_.rowStart(layout_.rowOf(caret));
    if (anchor == anchor_ && caret == caret_ && atRowEnd == caretAtRowEnd_)
        return;

    const qint64 oldStart = selStart();
    const qint64 oldEnd = oldStart + selLength();
    anchor_ = anchor;
    caret_ = caret;
    caretAtRowEnd_ = atRowEnd;
    const qint64 newStart = selStart();
    const qint64 newEnd = newStart + selLength();

    // Scrolling first moves the rows already painted; the changed rows are then marked where
    // they now stand.
    scrollToCaret();
    // Highlighting changes only between the old and new starts and between the old and new ends.
    // Growing 10..20 to 10..25 repaints the row of 10 and the rows of 20 to 25. The caret is one
    // of the ends, so its old and new places are covered too.
    updateRows(std::min(oldStart, newStart), std::max(oldStart, newStart));
    updateRows(std::min(oldEnd, newEnd), std::max(oldEnd, newEnd));
    if (newStart != oldStart || newEnd != oldEnd)
        emit selectionChanged();
}

void TextViewer::updateRows(qint64 from, qint64 to) {
    qint64 top = layout_.rowOf(from);
    // A caret on a boundary may stand at the end of the row before.
    if (top > 0 && from == layout_.rowStart(top))
        --top;
    qint64 bottom = layout_.rowOf(to);
    const qint64 first = firstRow();
    top = std::max(top, first);
    // Reaches one row past the whole visible ones, so that a row cut by the bottom edge is
    // repainted as well.
    bottom = std::min(bottom, first + visibleRows());
    if (top > bottom)
        return;
    viewport()->update(0, static_cast<int>((top - first) * rowHeight_), viewport()->width(),
                       static_cast<int>((bottom - top + 1) * rowHeight_));
}

// Points above or below the text fall to the first or last row. The flag tells a hit at the right
// end of a row from one at the start of the next, as both have the same offset; the last row has
// no next one and needs no flag.
std::pair<qint64, bool> TextViewer::positionAt(QPoint point) const {
    const qint64 lastRow = layout_.rowCount() - 1;
    const qint64 row = std::clamp<qint64>(firstRow() + floorDiv(point.y(), rowHeight_), 0, lastRow);
    const qint64 pos = layout_.offsetAt(point.x() - kMarginPx, row);
    return {pos, row < lastRow && pos == layout_.rowEnd(row)};
}

bool TextViewer::event(QEvent* event) {
    // Accepting the override makes Qt send these keys here as ordinary key presses, even where the
    // window has a shortcut on the same keys; keyPressEvent then acts on them.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TextViewer::paintEvent(QPaintEvent* event) {
    const qreal scale = viewport()->devicePixelRatioF();
    const QPalette& pal = palette();
    glyphs_.prepare(scale, {pal.color(QPalette::Text).rgb(), pal.color(QPalette::Base).rgb(),
                            pal.color(QPalette::HighlightedText).rgb(),
                            pal.color(QPalette::Highlight).rgb()});
    const QSize frameSize(static_cast<int>(std::ceil(viewport()->width() * scale)),
                          static_cast<int>(std::ceil(viewport()->height() * scale)));
    // The frame is in device pixels and is kept between paints. A new one starts with undefined
    // contents, which is fine because each paint fills the area it is about to show.
    if (frame_.size() != frameSize || frame_.devicePixelRatio() != scale) {
        frame_ = QImage(frameSize, QImage::Format_RGB32);
        frame_.setDevicePixelRatio(scale);
    }
    // Rounds row edges rather than row heights, so that neighbouring rows meet without gaps. At
    // scale 1.25, rows of 9 pixels have edges at 0, 11, 23 and 34, and so are 11, 12 and 11 device
    // pixels high.
    const auto deviceY = [&](qint64 yPx) {
        return static_cast<int>(std::clamp<qint64>(qRound64(yPx * scale), 0, frameSize.height()));
    };

    // Whole rows are painted into the frame; the painter's clip keeps the drawing to the area
    // asked for.
    const QRect dirty = event->rect();
    const qint64 first = firstRow();
    const qint64 top = first * rowHeight_;
    // rowsIn counts pixels from the top of the whole text, hence the shift by the rows scrolled
    // away. QRect::bottom() is inclusive and the range is half-open, hence the + 1.
    const TextLayout::RowRange rows =
        layout_.rowsIn(top + dirty.top(), top + dirty.bottom() + 1, rowHeight_);
    // Stays at the top of the area when no row lies in it, so all of it is blanked; otherwise it
    // ends at the bottom of the last row drawn.
    int blankFrom = deviceY(dirty.top());
    for (qint64 row = rows.first; row <= rows.last; ++row) {
        const qint64 y = (row - first) * rowHeight_;
        blankFrom = deviceY(y + rowHeight_);
        drawRow(row, deviceY(y), blankFrom);
    }
    glyphs_.paintBlank(frame_, blankFrom, deviceY(dirty.bottom() + 1));

    QPainter painter(viewport());
    // Source rectangles are in the frame's device pixels, target points in the painter's logical
    // ones, hence the division by the scale.
    for (int y = deviceY(dirty.top()); y < deviceY(dirty.bottom() + 1); y += kPaintBandRows) {
        const int height = std::min(kPaintBandRows, frameSize.height() - y);
        painter.drawImage(QPointF(0, y / scale), frame_, QRect(0, y, frameSize.width(), height));
    }
    // The caret goes straight on the viewport and not into the frame. The limit on x matters in a
    // view so narrow that a single character is wider than the row.
    if (hasFocus()) {
        const qint64 row = caretRow();
        if (row >= rows.first && row <= rows.last) {
            const int x = std::min(caretX(), viewport()->width() - 1);
            painter.fillRect(QRect(x, static_cast<int>((row - first) * rowHeight_), 1, rowHeight_),
                             pal.text());
        }
    }
}

// Clamping both ends of the selection to the row yields its highlighted part: for row 40..80, a
// selection of 30..50 gives 0..10. One that misses the row gives two equal ends, so nothing is
// highlighted.
void TextViewer::drawRow(qint64 row, int topDev, int bottomDev) {
    const qint64 start = layout_.rowStart(row);
    const qint64 end = layout_.rowEnd(row);
    const auto inRow = [&](qint64 offset) {
        return static_cast<std::size_t>(std::clamp(offset, start, end) - start);
    };
    glyphs_.paintRow(
        frame_, topDev, bottomDev, kMarginPx,
        std::span<const char>(text_.constData() + start, static_cast<std::size_t>(end - start)),
        inRow(selStart()), inRow(selStart() + selLength()));
}

void TextViewer::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Only a new width can move the row breaks; a new height just changes how many rows are
    // visible.
    if (viewport()->width() - 2 * kMarginPx != layoutWidth_)
        relayout();
    else
        updateScrollRange();
    scrollToCaret();
}

// `dy` is the old scroll value less the new one, in rows: going from 5 to 8 gives -3 and moves the
// painted pixels up three rows, and Qt asks for the uncovered strip. A jump of a whole view or
// more has nothing worth moving.
void TextViewer::scrollContentsBy(int, int dy) {
    if (std::abs(dy) < visibleRows())
        viewport()->scroll(0, dy * rowHeight_);
    else
        viewport()->update();
}

} // namespace zebrin
