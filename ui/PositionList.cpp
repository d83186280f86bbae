// The position list: its entries, their selection as the keys and the mouse make it, and their
// painting. Where the entries lie is in PositionListGeometry.cpp.
#include "ui/PositionList.h"

#include "ui/NumberText.h"
#include "ui/PositionModel.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <stdexcept>

namespace zebrin {

namespace {

// Every entry is one fixed-height line.
class FixedHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), PositionList::kItemHeight};
    }
};

class QuietScope {
public:
    explicit QuietScope(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~QuietScope() { flag_ = old_; }
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;

private:
    bool& flag_;
    bool old_;
};

} // namespace

PositionList::PositionList(QWidget* parent) : QListView(parent), model_(new PositionModel(this)) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setItemDelegate(new FixedHeightDelegate(this));
    // The scroll bar counts entries, as it does by default on the platforms the tool runs on.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setModel(model_);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Nothing selected (a ctrl+click took the selection away) is no pick.
        if (quiet_ || firstSelected() < 0)
            return;
        userChanged_ = true;
        emit clicked();
    });
}

// ---- entries -----------------------------------------------------------------------------

void PositionList::addEntry(const QString& text) {
    const std::optional<Position> value = toIntTrimmed(text.toStdString());
    if (!value)
        throw std::invalid_argument("not a position: " + text.toStdString());
    addPosition(*value);
}

void PositionList::addPosition(Position position) {
    QuietScope quiet(quiet_);
    model_->append(position);
}

void PositionList::setPositions(PositionStore&& positions) {
    // Taken over first, so that the old list is freed when this returns, not by the caller.
    PositionStore incoming;
    incoming.swap(positions);
    QuietScope quiet(quiet_);
    try {
        model_->replace(incoming);
    } catch (...) {
        positions.swap(incoming);
        throw;
    }
}

// Nothing is selected afterwards: left to itself the view would move the selection to a
// neighbour, which the user never picked (and which a second DEL would then remove). The
// neighbour stays the current entry, which the next arrow key picks.
void PositionList::deleteEntry(int index) {
    QuietScope quiet(quiet_);
    model_->remove(index);
    clearSelection();
}

void PositionList::clearEntries() {
    PositionStore none;
    QuietScope quiet(quiet_);
    model_->replace(none);
}

int PositionList::count() const {
    return model_->count();
}

QString PositionList::entry(int index) const {
    if (index < 0 || index >= count())
        return {};
    return QString::number(model_->position(index));
}

PositionList::Position PositionList::position(int index) const {
    return model_->position(index);
}

bool PositionList::isEntrySelected(int index) const {
    const QModelIndex at = model_->index(index, 0);
    return at.isValid() && selectionModel()->isSelected(at);
}

// Single selection holds one range at most: no entry is looked at.
int PositionList::firstSelected() const {
    int first = -1;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        if (range.isValid() && (first < 0 || range.top() < first))
            first = range.top();
    return first;
}

void PositionList::selectEntry(int index) {
    if (index < 0 || index >= count())
        throw std::out_of_range("position list row");
    setCurrentIndex(model_->index(index, 0));
}

QRect PositionList::entryRect(int index) const {
    return visualRect(model_->index(index, 0));
}

// ---- picking -----------------------------------------------------------------------------

// A click on the entry that is already selected is a click too, as on the platform the tool
// comes from: the user can take the same position again after changing the song length.
// Only the left button picks: a right or middle click leaves the selection as it is.
void PositionList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    userChanged_ = false;
    QListView::mousePressEvent(event);
    const QModelIndex hit = indexAt(event->position().toPoint());
    if (!userChanged_ && hit.isValid() && selectionModel()->isSelected(hit))
        emit clicked();
}

// The user picks entries but never takes the selection away: a deselect (Ctrl+click or
// Ctrl+Space on the selected entry) or a click where no entry lies leaves it as it is, so the
// entry the user sees chosen is the one DEL removes. Only deleteEntry clears it.
QItemSelectionModel::SelectionFlags PositionList::selectionCommand(const QModelIndex& index,
                                                                   const QEvent* event) const {
    const QItemSelectionModel::SelectionFlags command = QListView::selectionCommand(index, event);
    if (!index.isValid() ||
        command.testAnyFlags(QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
        return QItemSelectionModel::NoUpdate;
    return command;
}

// With nothing selected, the first arrow key picks the entry under the focus frame (the first
// one after the list has been filled) instead of stepping past it.
void PositionList::keyPressEvent(QKeyEvent* event) {
    const bool arrow = event->key() == Qt::Key_Down || event->key() == Qt::Key_Up;
    if (arrow && event->modifiers() == Qt::NoModifier && count() > 0 && firstSelected() < 0) {
        const int row = std::max(currentIndex().row(), 0);
        selectionModel()->setCurrentIndex(model_->index(row, 0),
                                          QItemSelectionModel::ClearAndSelect);
        return;
    }
    QListView::keyPressEvent(event);
}

// Keys typed within the keyboard input interval of each other add up to one prefix. A new
// prefix, or the same key typed again, looks from the entry after the current one; a longer
// prefix from the current entry itself, so that it stays while it still matches.
void PositionList::keyboardSearch(const QString& search) {
    const int rows = count();
    if (rows == 0)
        return;
    const QModelIndex current = currentIndex();
    int start = current.isValid() ? current.row() : 0;
    const bool timed = typedTime_.isValid();
    const qint64 elapsed = timed ? typedTime_.restart() : 0;
    if (!timed)
        typedTime_.start();
    bool skipCurrent = false;
    if (search.isEmpty() || !timed || elapsed > QApplication::keyboardInputInterval()) {
        typed_ = search;
        skipCurrent = current.isValid();
    } else {
        typed_ += search;
    }
    if (typed_.size() > 1 && typed_.count(typed_.back()) == typed_.size())
        skipCurrent = true;
    if (skipCurrent)
        start = start + 1 < rows ? start + 1 : 0;
    if (const std::optional<int> found = model_->findTextPrefix(typed_, start))
        setCurrentIndex(model_->index(*found, 0));
}

void PositionList::setEntryDescriber(std::function<PositionModel::Look(Position)> describe) {
    model_->setDescriber(std::move(describe), palette().brush(QPalette::Disabled, QPalette::Text));
}

// ---- painting ----------------------------------------------------------------------------

// The entries in the exposed part only, each as QListView paints it.
void PositionList::paintEvent(QPaintEvent* event) {
    // The scroll bar must know of entries added or removed since the last layout.
    executeDelayedItemsLayout();
    const int rows = count();
    if (rows == 0 || itemDelegate() == nullptr)
        return;
    const QRect area = event->rect();
    const qint64 top = qint64(verticalScrollBar()->value()) * kItemHeight;
    const qint64 firstRow = std::max<qint64>((top + area.top()) / kItemHeight, 0);
    const qint64 lastRow = std::min<qint64>((top + area.bottom()) / kItemHeight, rows - 1);
    if (firstRow > lastRow)
        return;

    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QPainter painter(viewport());
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QStyle::State state = option.state;
    const bool enabled = (state & QStyle::State_Enabled) != 0;
    const QModelIndex hover = viewport()->testAttribute(Qt::WA_Hover) && viewport()->underMouse()
                                  ? indexAt(viewport()->mapFromGlobal(QCursor::pos()))
                                  : QModelIndex();
    for (int row = static_cast<int>(firstRow); row <= static_cast<int>(lastRow); ++row) {
        const QModelIndex index = model_->index(row, 0);
        option.rect = rowRect(row);
        option.state = state;
        if (selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (enabled) {
            QPalette::ColorGroup group = QPalette::Normal;
            if (!(model_->flags(index) & Qt::ItemIsEnabled)) {
                option.state &= ~QStyle::State_Enabled;
                group = QPalette::Disabled;
            }
            option.palette.setCurrentColorGroup(group);
        }
        if (focus && index == current) {
            option.state |= QStyle::State_HasFocus;
            if (this->state() == EditingState)
                option.state |= QStyle::State_Editing;
        }
        option.state.setFlag(QStyle::State_MouseOver, index == hover);
        if (alternatingRowColors()) {
            option.features.setFlag(QStyleOptionViewItem::Alternate, (row & 1) != 0);
            const QStyle::State selected = option.state;
            option.state &= ~QStyle::State_Selected;
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
            option.state = selected;
        }
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

} // namespace zebrin
