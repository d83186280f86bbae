// The position list: a single-selection list whose click signal tells that the user picked an
// entry, by mouse or by key (typing selects the entry whose text begins with the keys typed).
// Entries added, deleted or emptied by the program raise no click.
// Once an entry is selected, the user can pick another but not leave none selected.
//
// A list of millions is cheap: the positions are plain numbers in a PositionModel, and as every
// entry is one line of the same height, where an entry lies follows from its row alone. The list
// works that out itself instead of letting QListView lay out and keep a place for every entry.
#pragma once

#include "search/PositionStore.h"
#include "ui/PositionModel.h"

#include <QElapsedTimer>
#include <QListView>

namespace zebrin {

class PositionList : public QListView {
    Q_OBJECT
public:
    using Position = PositionStore::Position;
    // Every entry is one line of this many pixels.
    static constexpr int kItemHeight = 13;

    explicit PositionList(QWidget* parent = nullptr);

    // Each change either completes or, when it throws, leaves the list as it was.

    // `text` is a 32-bit decimal integer (blanks around it allowed); the entry shows the number's
    // own decimal text. Throws std::invalid_argument for any other text.
    void addEntry(const QString& text);
    void addPosition(Position position);
    // A whole new list at once; nothing is selected afterwards. `positions` is left empty.
    void setPositions(PositionStore&& positions);
    // Nothing is selected afterwards. Throws std::out_of_range for an index outside the list.
    void deleteEntry(int index);
    void clearEntries();

    [[nodiscard]] int count() const;
    // The entry's text; empty for an index outside the list.
    [[nodiscard]] QString entry(int index) const;
    // Throws std::out_of_range for an index outside the list.
    [[nodiscard]] Position position(int index) const;
    [[nodiscard]] bool isEntrySelected(int index) const;
    // The lowest selected index, or -1 when no entry is selected.
    [[nodiscard]] int firstSelected() const;
    // Picks the entry as a key does: it becomes the current and selected entry and is scrolled
    // into view; the click is raised when the selection changes. Throws std::out_of_range for an
    // index outside the list.
    void selectEntry(int index);
    // Where the entry lies in the viewport (possibly outside it); empty outside the list.
    [[nodiscard]] QRect entryRect(int index) const;

    // Gives each entry shown its tooltip and tells which are drawn muted (in the colour of
    // disabled text).
    void setEntryDescriber(std::function<PositionModel::Look(Position)> describe);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void keyboardSearch(const QString& search) override;
    void doItemsLayout() override;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    QSize viewportSizeHint() const override;

private:
    // The row under viewport height `y`, or -1 where there is none.
    [[nodiscard]] int rowAt(int y) const;
    // The row's line in the viewport, for a row of the list or just past it.
    [[nodiscard]] QRect rowRect(int row) const;
    // The number of whole entries the viewport shows.
    [[nodiscard]] int rowsShown() const;

    PositionModel* model_;
    bool quiet_ = false;       // the program is changing the entries
    bool userChanged_ = false; // a selection change happened during the current mouse press
    // Type-ahead: the keys typed so far, and when the last one came.
    QString typed_;
    QElapsedTimer typedTime_;
};

} // namespace zebrin
