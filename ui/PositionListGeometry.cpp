// Where the position list's entries lie: the item view's geometry over rows of one height, kept
// within the range of int however long the list, and the moves of the keys between them.
#include "ui/PositionList.h"

#include "ui/PositionModel.h"

#include <QScrollBar>

#include <algorithm>
#include <limits>

namespace zebrin {

namespace {

// Heights far outside the viewport only need to stay outside it: they are kept well inside the
// range of int, however long the list.
int clampedHeight(qint64 y) {
    constexpr qint64 kFar = qint64(1) << 30;
    return static_cast<int>(std::clamp(y, -kFar, kFar));
}

} // namespace

// The vertical scroll bar's value is the row at the top of the viewport; every row is
// kItemHeight high and as wide as the viewport.

int PositionList::rowsShown() const {
    return viewport()->height() / kItemHeight;
}

int PositionList::rowAt(int y) const {
    const qint64 inList = qint64(verticalScrollBar()->value()) * kItemHeight + y;
    if (inList < 0 || inList >= qint64(count()) * kItemHeight)
        return -1;
    return static_cast<int>(inList / kItemHeight);
}

QRect PositionList::rowRect(int row) const {
    const qint64 y = (qint64(row) - verticalScrollBar()->value()) * kItemHeight;
    return {-horizontalOffset(), clampedHeight(y), viewport()->width(), kItemHeight};
}

QRect PositionList::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != model_ || index.column() != 0)
        return {};
    return rowRect(index.row());
}

QModelIndex PositionList::indexAt(const QPoint& point) const {
    const int row = rowAt(point.y());
    return row < 0 ? QModelIndex() : model_->index(row, 0);
}

int PositionList::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

int PositionList::verticalOffset() const {
    return clampedHeight(qint64(verticalScrollBar()->value()) * kItemHeight);
}

// The list never lays out its entries: the scroll bars follow from the number of entries.
void PositionList::doItemsLayout() {
    QAbstractItemView::doItemsLayout();
}

// When every entry fits, the page is one more than the entries, as QListView has it.
void PositionList::updateGeometries() {
    QScrollBar* bar = verticalScrollBar();
    const int rows = count();
    bar->setSingleStep(1);
    if (rows == 0 || geometry().isEmpty()) {
        bar->setRange(0, 0);
    } else if (qint64(rows) * kItemHeight <= viewport()->height()) {
        bar->setPageStep(rows == std::numeric_limits<int>::max() ? rows : rows + 1);
        bar->setRange(0, 0);
    } else {
        bar->setPageStep(rowsShown());
        bar->setRange(0, rows - rowsShown());
    }
    // An entry's text is far narrower than the list.
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
    // The scroll bar shows or hides at once, as it does under QListView, and the viewport takes
    // its new size before anything is painted.
    setViewportMargins(viewportMargins());
}

// The scroll bar moves by entries; the viewport by pixels.
void PositionList::scrollContentsBy(int dx, int dy) {
    const qint64 limit = viewport()->height() + 1;
    const qint64 pixels = std::clamp(qint64(dy) * kItemHeight, -limit, limit);
    QAbstractItemView::scrollContentsBy(dx, static_cast<int>(pixels));
}

void PositionList::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.model() != model_ || index.column() != 0)
        return;
    // The scroll bar must know of entries added or removed since the last layout.
    executeDelayedItemsLayout();
    const QRect rect = visualRect(index);
    if (!rect.isValid())
        return;
    const QRect area = viewport()->rect();
    if (hint == EnsureVisible) {
        if (area.contains(rect)) {
            viewport()->update(rect);
            return;
        }
        hint = rect.top() < area.top() ? PositionAtTop : PositionAtBottom;
    }
    const int row = index.row();
    // The entries that fit above and with it, itself included.
    const int fit = std::min(row + 1, std::max(rowsShown(), 1));
    int top = row;
    if (hint == PositionAtBottom)
        top = row - fit + 1;
    else if (hint == PositionAtCenter)
        top = row - fit / 2;
    verticalScrollBar()->setValue(top);
}

// A page moves by one entry less than the viewport shows.
QModelIndex PositionList::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
    const int rows = count();
    if (rows == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return model_->index(0, 0);
    const int row = current.row();
    const int page = std::max(rowsShown() - 1, 1);
    int to = row;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        to = row - 1;
        break;
    case MoveDown:
    case MoveNext:
        to = row + 1;
        break;
    case MovePageUp:
        to = row - page;
        break;
    case MovePageDown:
        to = row + page;
        break;
    case MoveHome:
        to = 0;
        break;
    case MoveEnd:
        to = rows - 1;
        break;
    case MoveLeft:
    case MoveRight:
        break;
    }
    if (cursorAction == MoveUp || cursorAction == MovePrevious || cursorAction == MoveDown ||
        cursorAction == MoveNext) {
        if (to < 0 || to >= rows)
            return current;
    }
    return model_->index(std::clamp(to, 0, rows - 1), 0);
}

// A single point selects the entry under it; a larger rectangle the entries from the one at its
// top left corner to the one at its bottom right corner, when both are entries.
void PositionList::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    QItemSelection selection;
    const int first = rowAt(rect.top());
    const int last = rowAt(rect.bottom());
    if (first >= 0 && last >= 0)
        selection.select(model_->index(std::min(first, last), 0),
                         model_->index(std::max(first, last), 0));
    selectionModel()->select(selection, command);
}

QRegion PositionList::visualRegionForSelection(const QItemSelection& selection) const {
    const int top = verticalScrollBar()->value();
    const int bottom = top + rowsShown();
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.model() != model_ || range.left() > 0)
            continue;
        // Only the part in view can need painting.
        const int first = std::max(range.top(), top);
        const int last = std::min(range.bottom(), bottom);
        if (first <= last)
            region += rowRect(first).united(rowRect(last));
    }
    return region;
}

// As QListView has it for entries of one size: the first entry's width, all entries' height.
QSize PositionList::viewportSizeHint() const {
    const int rows = count();
    if (rows == 0)
        return QAbstractItemView::viewportSizeHint();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex first = model_->index(0, 0);
    const int width = itemDelegateForIndex(first)->sizeHint(option, first).width();
    return {width, clampedHeight(qint64(rows) * kItemHeight)};
}

} // namespace zebrin
