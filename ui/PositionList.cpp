#include "ui/PositionList.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace zebrin {

namespace {
constexpr int kItemHeight = 13;

// Every entry is one fixed-height line.
class FixedHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
    }
};

class QuietScope {
public:
    explicit QuietScope(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~QuietScope() { flag_ = old_; }

private:
    bool& flag_;
    bool old_;
};
} // namespace

PositionList::PositionList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setUniformItemSizes(true);
    setItemDelegate(new FixedHeightDelegate(this));
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        // Nothing selected (a ctrl+click took the selection away) is no pick.
        if (quiet_ || firstSelected() < 0)
            return;
        userChanged_ = true;
        emit clicked();
    });
}

void PositionList::addEntry(const QString& text) {
    QuietScope quiet(quiet_);
    addItem(text);
}

// Many entries at once (a search over a large image), painted once at the end.
void PositionList::addEntries(const QStringList& texts) {
    QuietScope quiet(quiet_);
    addItems(texts);
}

// Nothing is selected afterwards: left to itself the view would move the selection to a
// neighbour, which the user never picked (and which a second DEL would then remove).
void PositionList::deleteEntry(int index) {
    QuietScope quiet(quiet_);
    delete takeItem(index);
    clearSelection();
}

void PositionList::clearEntries() {
    QuietScope quiet(quiet_);
    clear();
}

QString PositionList::entry(int index) const {
    const QListWidgetItem* it = item(index);
    return it ? it->text() : QString();
}

bool PositionList::isEntrySelected(int index) const {
    const QListWidgetItem* it = item(index);
    return it && it->isSelected();
}

int PositionList::firstSelected() const {
    for (int i = 0; i < count(); ++i)
        if (isEntrySelected(i))
            return i;
    return -1;
}

// A click on the entry that is already selected is a click too, as on the platform the tool
// comes from: the user can take the same position again after changing the song length.
// Only the left button picks: a right or middle click leaves the selection as it is.
void PositionList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    userChanged_ = false;
    QListWidget::mousePressEvent(event);
    const QListWidgetItem* hit = itemAt(event->position().toPoint());
    if (!userChanged_ && hit && hit->isSelected())
        emit clicked();
}

} // namespace zebrin

namespace zebrin {

// With nothing selected, the first arrow key picks the entry under the focus frame (the first
// one after the list has been filled) instead of stepping past it.
void PositionList::keyPressEvent(QKeyEvent* event) {
    const bool arrow = event->key() == Qt::Key_Down || event->key() == Qt::Key_Up;
    if (arrow && event->modifiers() == Qt::NoModifier && count() > 0 && firstSelected() < 0) {
        setCurrentRow(std::max(currentRow(), 0), QItemSelectionModel::ClearAndSelect);
        return;
    }
    QListWidget::keyPressEvent(event);
}

} // namespace zebrin
