#include "ui/TextViewer.h"

#include "ui/BuiltinFont.h"
#include "ui/ViewGlyphs.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRawFont>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cmath>

namespace zebrin {

namespace {

constexpr int kMargin = 2;
// Horizontal geometry is kept in 1/64 pixel, the text engine's own unit, so sums of advances
// land where the engine puts the glyphs.
constexpr int kUnit = 64;
constexpr int kAutoScrollMs = 50;

qint64 floorDiv(qint64 a, qint64 b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

TextViewer::TextViewer(QWidget* parent) : QAbstractScrollArea(parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    font_ = defaultViewerFont();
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
    return font;
}

// The built-in font is pixel art: drawn without smoothing at whole multiples of its 8 pixels.
QFont TextViewer::crispFont(const QFont& font) {
    const QString builtin = builtinFontFamily();
    if (builtin.isEmpty() || font.family() != builtin)
        return font;
    QFont crisp = font;
    const int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    crisp.setPixelSize(std::max(1, (pixels + 4) / 8) * 8);
    crisp.setStyleStrategy(QFont::NoAntialias);
    crisp.setHintingPreference(QFont::PreferNoHinting);
    return crisp;
}

void TextViewer::setText(const QByteArray& text) {
    const qint64 oldStart = selStart();
    const qint64 oldLength = selLength();
    text_ = text;
    anchor_ = caret_ = 0;
    caretAtRowEnd_ = false;
    goalX_.reset();
    relayout();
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
    const qint64 end = start + std::clamp<qint64>(length, 0, text_.size() - start);
    setSelection(start, end, false);
}

qint64 TextViewer::selStart() const {
    return std::min(anchor_, caret_);
}

qint64 TextViewer::selLength() const {
    return std::abs(caret_ - anchor_);
}

QByteArray TextViewer::selectedText() const {
    return text_.mid(selStart(), selLength());
}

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
    const QByteArray bytes = selectedText();
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (char c : bytes)
        *out++ = QChar(viewGlyph(c));
    QGuiApplication::clipboard()->setText(text);
}

void TextViewer::measureFont() {
    const QFontMetricsF metrics(font_, viewport());
    const QFontMetrics rowMetrics(font_, viewport());
    rowHeight_ = std::max(1, rowMetrics.height());
    ascent_ = rowMetrics.ascent();

    rawFont_ = QRawFont::fromFont(font_);
    QString drawn(256, Qt::Uninitialized);
    for (int code = 0; code < 256; ++code)
        drawn[code] = QChar(kViewGlyphs[code]);
    const QList<quint32> glyphs = rawFont_.glyphIndexesForString(drawn);
    const qreal space = metrics.horizontalAdvance(QLatin1Char(' '));
    for (int code = 0; code < 256; ++code) {
        glyphs_[code] = glyphs.size() == 256 ? glyphs[code] : 0;
        qreal advance = metrics.horizontalAdvance(drawn[code]);
        if (advance <= 0)
            advance = space;
        advances_[code] = std::max(1, qRound(advance * kUnit));
    }
}

void TextViewer::relayout() {
    layoutWidth_ = std::max(0, viewport()->width() - 2 * kMargin);
    layout_.layout(std::span<const char>(text_.constData(), static_cast<size_t>(text_.size())),
                   advances_, layoutWidth_ * kUnit);
    updateScrollRange();
    viewport()->update();
}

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

qint64 TextViewer::visibleRows() const {
    return std::max(1, viewport()->height() / rowHeight_);
}

qint64 TextViewer::caretRow() const {
    const qint64 row = layout_.rowOf(caret_);
    if (caretAtRowEnd_ && row > 0 && caret_ == layout_.rowStart(row))
        return row - 1;
    return row;
}

int TextViewer::caretX() const {
    return kMargin + layout_.xInRow(caretRow(), caret_) / kUnit;
}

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
    bottom = std::min(bottom, first + visibleRows());
    if (top > bottom)
        return;
    viewport()->update(0, static_cast<int>((top - first) * rowHeight_), viewport()->width(),
                       static_cast<int>((bottom - top + 1) * rowHeight_));
}

std::pair<qint64, bool> TextViewer::positionAt(QPoint point) const {
    const qint64 lastRow = layout_.rowCount() - 1;
    const qint64 row = std::clamp<qint64>(firstRow() + floorDiv(point.y(), rowHeight_), 0, lastRow);
    const qint64 pos = layout_.offsetAt((point.x() - kMargin) * kUnit, row);
    return {pos, row < lastRow && pos == layout_.rowEnd(row)};
}

bool TextViewer::event(QEvent* event) {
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
    QPainter painter(viewport());
    painter.setFont(font_);
    const QRect dirty = event->rect();
    const qint64 first = firstRow();
    const qint64 top = first * rowHeight_;
    const TextLayout::RowRange rows =
        layout_.rowsIn(top + dirty.top(), top + dirty.bottom() + 1, rowHeight_);
    for (qint64 row = rows.first; row <= rows.last; ++row)
        drawRow(painter, row, static_cast<int>((row - first) * rowHeight_));

    if (hasFocus()) {
        const qint64 row = caretRow();
        if (row >= rows.first && row <= rows.last) {
            const int x = std::min(caretX(), viewport()->width() - 1);
            painter.fillRect(QRect(x, static_cast<int>((row - first) * rowHeight_), 1, rowHeight_),
                             palette().text());
        }
    }
}

void TextViewer::drawRow(QPainter& painter, qint64 row, int y) {
    const qint64 start = layout_.rowStart(row);
    const qint64 end = layout_.rowEnd(row);
    const qint64 selFrom = std::clamp(selStart(), start, end);
    const qint64 selTo = std::clamp(selStart() + selLength(), start, end);
    const QPalette& pal = palette();
    if (selFrom < selTo) {
        const qreal left = kMargin + qreal(layout_.xInRow(row, selFrom)) / kUnit;
        const qreal right = kMargin + qreal(layout_.xInRow(row, selTo)) / kUnit;
        painter.fillRect(QRectF(left, y, right - left, rowHeight_), pal.highlight());
    }

    const QPointF origin(kMargin, y + ascent_);
    const auto penFor = [&](qint64 offset) {
        painter.setPen(offset >= selFrom && offset < selTo ? pal.color(QPalette::HighlightedText)
                                                           : pal.color(QPalette::Text));
    };
    // The run collects the characters since `runStart` that share a pen and have glyphs.
    qint64 runStart = start;
    const auto flush = [&](qint64 next) {
        if (!runGlyphs_.empty()) {
            QGlyphRun run;
            run.setRawFont(rawFont_);
            run.setRawData(runGlyphs_.data(), runPositions_.data(),
                           static_cast<int>(runGlyphs_.size()));
            penFor(runStart);
            painter.drawGlyphRun(origin, run);
            runGlyphs_.clear();
            runPositions_.clear();
        }
        runStart = next;
    };

    const char* text = text_.constData();
    qint64 x = 0;
    for (qint64 i = start; i < end; ++i) {
        if (i == selFrom || i == selTo)
            flush(i);
        const auto code = static_cast<std::uint8_t>(text[i]);
        const qreal left = qreal(x) / kUnit;
        if (const quint32 glyph = glyphs_[code]) {
            runGlyphs_.push_back(glyph);
            runPositions_.emplace_back(left, 0);
        } else {
            flush(i + 1);
            penFor(i);
            painter.drawText(origin + QPointF(left, 0), QString(QChar(kViewGlyphs[code])));
        }
        x += advances_[code];
    }
    flush(end);
}

void TextViewer::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (viewport()->width() - 2 * kMargin != layoutWidth_)
        relayout();
    else
        updateScrollRange();
    scrollToCaret();
}

void TextViewer::scrollContentsBy(int, int dy) {
    if (std::abs(dy) < visibleRows())
        viewport()->scroll(0, dy * rowHeight_);
    else
        viewport()->update();
}

void TextViewer::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        goalX_.reset();
        setSelection(0, text_.size(), false);
        return;
    }

    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool toEdge = event->modifiers() & Qt::ControlModifier;
    const qint64 row = caretRow();
    const qint64 lastRow = layout_.rowCount() - 1;
    const std::optional<int> goal = goalX_;
    goalX_.reset();

    const auto moveRows = [&](qint64 delta) {
        const int x = goal.value_or(layout_.xInRow(row, caret_));
        const qint64 target = std::clamp<qint64>(row + delta, 0, lastRow);
        const qint64 pos = layout_.offsetAt(x, target);
        moveCaret(pos, extend, target < lastRow && pos == layout_.rowEnd(target));
        goalX_ = x;
    };
    const auto movePage = [&](qint64 delta) {
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(static_cast<int>(std::clamp<qint64>(bar->value() + delta, 0, INT_MAX)));
        moveRows(delta);
    };

    switch (event->key()) {
    case Qt::Key_Left:
        if (!extend && selLength() != 0)
            moveCaret(selStart(), false);
        else
            moveCaret(caret_ - 1, extend);
        break;
    case Qt::Key_Right:
        if (!extend && selLength() != 0)
            moveCaret(selStart() + selLength(), false);
        else
            moveCaret(caret_ + 1, extend);
        break;
    case Qt::Key_Up:
        moveRows(-1);
        break;
    case Qt::Key_Down:
        moveRows(1);
        break;
    case Qt::Key_PageUp:
        movePage(-visibleRows());
        break;
    case Qt::Key_PageDown:
        movePage(visibleRows());
        break;
    case Qt::Key_Home:
        moveCaret(toEdge ? 0 : layout_.rowStart(row), extend);
        break;
    case Qt::Key_End:
        if (toEdge)
            moveCaret(text_.size(), extend);
        else
            moveCaret(layout_.rowEnd(row), extend, row < lastRow);
        break;
    default:
        goalX_ = goal;
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TextViewer::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    goalX_.reset();
    dragging_ = true;
    dragPoint_ = event->position().toPoint();
    const auto [pos, atRowEnd] = positionAt(dragPoint_);
    moveCaret(pos, event->modifiers() & Qt::ShiftModifier, atRowEnd);
}

void TextViewer::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || !(event->buttons() & Qt::LeftButton))
        return;
    dragPoint_ = event->position().toPoint();
    const int height = viewport()->height();
    if (dragPoint_.y() < 0 || dragPoint_.y() >= height) {
        if (!autoScroll_.isActive())
            autoScroll_.start(kAutoScrollMs, this);
    } else {
        autoScroll_.stop();
    }
    const QPoint inside(dragPoint_.x(), std::clamp(dragPoint_.y(), 0, std::max(0, height - 1)));
    const auto [pos, atRowEnd] = positionAt(inside);
    moveCaret(pos, true, atRowEnd);
}

void TextViewer::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragging_ = false;
        autoScroll_.stop();
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TextViewer::timerEvent(QTimerEvent* event) {
    if (event->timerId() != autoScroll_.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    // While the drag stays above or below the view, the view moves a row a tick and the
    // selection follows its edge.
    QScrollBar* bar = verticalScrollBar();
    const int height = viewport()->height();
    bar->setValue(bar->value() + (dragPoint_.y() < 0 ? -1 : 1));
    const QPoint edge(dragPoint_.x(), dragPoint_.y() < 0 ? 0 : std::max(0, height - 1));
    const auto [pos, atRowEnd] = positionAt(edge);
    moveCaret(pos, true, atRowEnd);
}

void TextViewer::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    updateRows(caret_, caret_);
}

void TextViewer::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    dragging_ = false;
    autoScroll_.stop();
    updateRows(caret_, caret_);
}

} // namespace zebrin
