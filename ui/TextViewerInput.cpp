// What keys and the mouse do in the text viewer: moving the caret and the selection, copying,
// and scrolling while a drag runs past the view's edge.
#include "ui/TextViewer.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimerEvent>

#include <algorithm>
#include <new>

namespace zebrin {

namespace {

// One row is scrolled per tick, so this gives about 20 rows a second.
constexpr int kAutoScrollMs = 50;

} // namespace

void TextViewer::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        // A selection too large to copy leaves the clipboard as it was.
        try {
            // The exception has to be caught here, since Qt does not support exceptions passing
            // out of an event handler.
            copy();
        } catch (const std::bad_alloc&) {
            emit copyFailed();
        }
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
    // The goal is taken out and cleared, so that horizontal moves forget it, while moveRows puts
    // it back after using it.
    const std::optional<int> goal = goalX_;
    goalX_.reset();

    // Aims for the remembered x, or the caret's own when there is none. From x = 300, Down into a
    // last row that ends at 120 stops at 120, and Up then returns to 300.
    const auto moveRows = [&](qint64 delta) {
        const int x = goal.value_or(layout_.xInRow(row, caret_));
        const qint64 target = std::clamp<qint64>(row + delta, 0, lastRow);
        const qint64 pos = layout_.offsetAt(x, target);
        moveCaret(pos, extend, target < lastRow && pos == layout_.rowEnd(target));
        goalX_ = x;
    };
    // The view moves first, by as many rows as the caret will, so the caret keeps its height on
    // the screen. In the other order scrollToCaret would already have moved the view.
    const auto movePage = [&](qint64 delta) {
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(static_cast<int>(std::clamp<qint64>(bar->value() + delta, 0, INT_MAX)));
        moveRows(delta);
    };

    switch (event->key()) {
    case Qt::Key_Left:
        // Without Shift, an arrow key first collapses the selection to the side it points to: with
        // 4..9 selected, Left goes to 4 and Right to 9. Steps past either end of the text are
        // clamped in setSelection.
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
        // Keys not handled here, such as Shift pressed alone, must not make a run of vertical
        // moves lose its goal.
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
        // Started only once: restarting at each mouse move would put off the tick, and scrolling
        // would stall while the mouse keeps moving.
        if (!autoScroll_.isActive())
            autoScroll_.start(kAutoScrollMs, this);
    } else {
        autoScroll_.stop();
    }
    // Held inside the view, because a row far outside it would make scrollToCaret jump there at
    // once instead of at the timer's pace.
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
    // Scrolling comes before the hit test, so that positionAt finds the row just uncovered at the
    // edge. At either end of the text the scroll bar holds its value.
    bar->setValue(bar->value() + (dragPoint_.y() < 0 ? -1 : 1));
    const QPoint edge(dragPoint_.x(), dragPoint_.y() < 0 ? 0 : std::max(0, height - 1));
    const auto [pos, atRowEnd] = positionAt(edge);
    moveCaret(pos, true, atRowEnd);
}

void TextViewer::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The caret is painted only with focus, so its row is repainted when focus comes and when it
    // goes.
    updateRows(caret_, caret_);
}

void TextViewer::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // The button's release may not arrive here once focus is gone, so the drag and its timer end
    // now.
    dragging_ = false;
    autoScroll_.stop();
    updateRows(caret_, caret_);
}

} // namespace zebrin
