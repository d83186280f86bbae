// The position list on its own: it moves, picks and paints as the QListWidget it replaced, its
// entries show their positions, DEL leaves nothing selected, typing finds entries in a long list,
// and a change that cannot get its memory leaves the list as it was.
#include "common/Allocation.h"
#include "ui/PositionList.h"

#include <QApplication>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace zebrin::test {
namespace {

constexpr int kWidth = 169;
constexpr int kHeight = 233;

// ---- the list as it was --------------------------------------------------------------------

// The position list as it was built on QListWidget, with the rules it keeps: the measure of the
// new list's behaviour.
class ListAsBefore : public QListWidget {
public:
    std::function<void()> onClick;

    ListAsBefore() {
        setSelectionMode(QAbstractItemView::SingleSelection);
        setUniformItemSizes(true);
        setItemDelegate(new Delegate(this));
        connect(this, &QListWidget::itemSelectionChanged, this, [this] {
            if (quiet_ || firstSelected() < 0)
                return;
            userChanged_ = true;
            onClick();
        });
    }
    void addEntry(const QString& text) {
        quiet_ = true;
        addItem(text);
        quiet_ = false;
    }
    void deleteEntry(int index) {
        quiet_ = true;
        delete takeItem(index);
        clearSelection();
        quiet_ = false;
    }
    int firstSelected() const {
        for (int i = 0; i < count(); ++i)
            if (item(i)->isSelected())
                return i;
        return -1;
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            event->accept();
            return;
        }
        userChanged_ = false;
        QListWidget::mousePressEvent(event);
        const QListWidgetItem* hit = itemAt(event->position().toPoint());
        if (!userChanged_ && hit && hit->isSelected())
            onClick();
    }
    void keyPressEvent(QKeyEvent* event) override {
        const bool arrow = event->key() == Qt::Key_Down || event->key() == Qt::Key_Up;
        if (arrow && event->modifiers() == Qt::NoModifier && count() > 0 && firstSelected() < 0) {
            setCurrentRow(std::max(currentRow(), 0), QItemSelectionModel::ClearAndSelect);
            return;
        }
        QListWidget::keyPressEvent(event);
    }
    // The user never takes the selection away.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override {
        const auto command = QListWidget::selectionCommand(index, event);
        if (!index.isValid() ||
            (command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)))
            return QItemSelectionModel::NoUpdate;
        return command;
    }

private:
    class Delegate : public QStyledItemDelegate {
    public:
        using QStyledItemDelegate::QStyledItemDelegate;
        QSize sizeHint(const QStyleOptionViewItem& option,
                       const QModelIndex& index) const override {
            return {QStyledItemDelegate::sizeHint(option, index).width(), 13};
        }
    };
    bool quiet_ = false;
    bool userChanged_ = false;
};

// ---- the same script on both lists ---------------------------------------------------------

enum class Act { Key, Type, TypeAnew, Click, RightClick, MiddleClick, Delete, Add, ScrollTo, Show };

struct Step {
    Act act;
    int value = 0;     // the key, the viewport height clicked at, the row or the position
    QString text = {}; // the keys typed: with Type within the interval of the last key typed,
                       // with TypeAnew after it has run out
    QAbstractItemView::ScrollHint hint = QAbstractItemView::EnsureVisible; // for Show
};

// What a list shows and holds after a step.
struct Seen {
    int current = -1;
    int selected = -1;
    int count = 0;
    int top = 0, maximum = 0, page = 0;
    int clicks = 0;
    QImage image;
};

int position(int i) {
    return i * 7 - 50;
}

class PositionListTest : public ::testing::Test {
protected:
    // The keys of one prefix are typed well within the interval however slow the machine; see
    // type() for a new prefix.
    PositionListTest() {
        QApplication::setKeyboardInputInterval(kLongInterval);
        QFont font(QStringLiteral("MS Sans Serif"));
        font.setPixelSize(11);
        window.setFont(font);
        window.resize(2 * kWidth + 30, kHeight + 20);
        for (QListView* list : {static_cast<QListView*>(&before), static_cast<QListView*>(&now)})
            list->setParent(&window);
        before.setGeometry(10, 10, kWidth, kHeight);
        now.setGeometry(20 + kWidth, 10, kWidth, kHeight);
        before.onClick = [this] { ++clicksBefore; };
        QObject::connect(&now, &PositionList::clicked, [this] { ++clicksNow; });
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    ~PositionListTest() override { QApplication::setKeyboardInputInterval(interval_); }

    // Types `keys` as one prefix; `anew` starts a new one, as after a pause longer than the
    // interval: the interval is made to have run out for the first key only.
    static void type(QWidget* list, const QString& keys, bool anew) {
        if (anew && !keys.isEmpty()) {
            QApplication::setKeyboardInputInterval(0);
            QTest::qWait(5);
            QTest::keyClicks(list, keys.left(1));
            QApplication::setKeyboardInputInterval(kLongInterval);
            QTest::keyClicks(list, keys.mid(1));
        } else {
            QTest::keyClicks(list, keys);
        }
    }

    template <class List> Seen act(List& list, const Step& step, int& clicks) {
        list.setFocus();
        QWidget* viewport = list.viewport();
        const QPoint at(20, step.value);
        switch (step.act) {
        case Act::Key:
            QTest::keyClick(&list, static_cast<Qt::Key>(step.value));
            break;
        case Act::Type:
        case Act::TypeAnew:
            type(&list, step.text, step.act == Act::TypeAnew);
            break;
        case Act::Click:
            QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
            break;
        case Act::RightClick:
            QTest::mouseClick(viewport, Qt::RightButton, {}, at);
            break;
        case Act::MiddleClick:
            QTest::mouseClick(viewport, Qt::MiddleButton, {}, at);
            break;
        case Act::Delete:
            if (list.firstSelected() >= 0)
                list.deleteEntry(list.firstSelected());
            break;
        case Act::Add:
            list.addEntry(QString::number(step.value));
            break;
        case Act::ScrollTo:
            list.verticalScrollBar()->setValue(step.value);
            break;
        case Act::Show:
            list.scrollTo(list.model()->index(step.value, 0), step.hint);
            break;
        }
        QApplication::processEvents();
        const QScrollBar* bar = list.verticalScrollBar();
        return {list.currentIndex().row(),
                list.firstSelected(),
                list.model()->rowCount(),
                bar->value(),
                bar->maximum(),
                bar->pageStep(),
                clicks,
                list.grab().toImage()};
    }

    void fill(int entries) {
        for (int i = 0; i < entries; ++i) {
            before.addEntry(QString::number(position(i)));
            now.addPosition(position(i));
        }
        QApplication::processEvents();
    }

    static constexpr int kLongInterval = 60'000;
    const int interval_ = QApplication::keyboardInputInterval();
    QWidget window;
    ListAsBefore before;
    PositionList now;
    int clicksBefore = 0;
    int clicksNow = 0;
};

// Keys, clicks, DEL and typing, each followed on the QListWidget the list replaced and on the
// list: after every step both have the same current and selected entry, the same scroll bar, the
// same number of clicks, and look the same pixel for pixel.
TEST_F(PositionListTest, MovesPicksAndPaintsAsTheListWidgetItReplaced) {
    using enum Act;
    struct Case {
        const char* what;
        int entries;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"arrows from nothing selected, past both ends",
         5,
         {{Key, Qt::Key_Down},
          {Key, Qt::Key_Down},
          {Key, Qt::Key_Down},
          {Key, Qt::Key_Down},
          {Key, Qt::Key_Down},
          {Key, Qt::Key_Down},
          {Key, Qt::Key_Up},
          {Key, Qt::Key_Home},
          {Key, Qt::Key_Up}}},
        {"pages in a long list",
         100,
         {{Key, Qt::Key_PageDown},
          {Key, Qt::Key_PageDown},
          {Key, Qt::Key_PageDown},
          {Key, Qt::Key_PageUp},
          {Key, Qt::Key_End},
          {Key, Qt::Key_PageUp},
          {Key, Qt::Key_Up},
          {Key, Qt::Key_PageDown},
          {Key, Qt::Key_Home},
          {Key, Qt::Key_PageUp}}},
        {"pages in lists that just fit and just do not",
         17,
         {{Key, Qt::Key_PageDown}, {Key, Qt::Key_PageUp}, {Add, 9}, {Key, Qt::Key_End}}},
        {"left, right and middle clicks, and a click on the selected entry",
         40,
         {{Click, 20},
          {RightClick, 60},
          {MiddleClick, 90},
          {Click, 20},
          {Click, 226},
          {Key, Qt::Key_Down}}},
        {"a click below the last entry", 3, {{Click, 30}, {Click, 39}, {Click, 120}}},
        {"DEL in the middle, twice, and of the last entry",
         30,
         {{Click, 70},
          {Delete},
          {Key, Qt::Key_Down},
          {Delete},
          {Key, Qt::Key_Up},
          {Key, Qt::Key_End},
          {Delete},
          {Key, Qt::Key_Up},
          {Delete},
          {Key, Qt::Key_Down}}},
        {"an entry shown at the top, bottom and centre, and where it is",
         60,
         {{Show, 30, {}, QAbstractItemView::PositionAtTop},
          {Show, 59, {}, QAbstractItemView::PositionAtTop},
          {Show, 3, {}, QAbstractItemView::PositionAtBottom},
          {Show, 40, {}, QAbstractItemView::PositionAtBottom},
          {Show, 3, {}, QAbstractItemView::PositionAtCenter},
          {Show, 35, {}, QAbstractItemView::PositionAtCenter},
          {Show, 30, {}, QAbstractItemView::EnsureVisible},
          {Show, 0, {}, QAbstractItemView::EnsureVisible},
          {Show, 59, {}, QAbstractItemView::EnsureVisible}}},
        {"the scroll bar moved away from the current entry",
         300,
         {{Click, 100}, {ScrollTo, 200}, {Click, 5}, {ScrollTo, 0}, {Key, Qt::Key_Down}}},
        {"entries added below the view",
         16,
         {{Key, Qt::Key_End}, {Add, 1}, {Add, -1}, {Key, Qt::Key_Down}, {Add, 5}}},
        {"typing",
         250,
         {{Type, 0, "1"},
          {Type, 0, "2"},
          {TypeAnew, 0, "1"},
          {Type, 0, "1"},
          {TypeAnew, 0, "-4"},
          {TypeAnew, 0, "x"},
          {TypeAnew, 0, "8888"},
          {Key, Qt::Key_End},
          {TypeAnew, 0, "-"},
          {TypeAnew, 0, "5"},
          {Type, 0, "55"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        before.clear();
        now.clearEntries();
        fill(c.entries);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Seen was = act(before, c.steps[i], clicksBefore);
            const Seen is = act(now, c.steps[i], clicksNow);
            EXPECT_EQ(is.current, was.current);
            EXPECT_EQ(is.selected, was.selected);
            EXPECT_EQ(is.count, was.count);
            EXPECT_EQ(is.top, was.top);
            EXPECT_EQ(is.maximum, was.maximum);
            EXPECT_EQ(is.page, was.page);
            EXPECT_EQ(is.clicks, was.clicks);
            EXPECT_TRUE(is.image == was.image) << "painted differently";
        }
    }
}

// ---- entries -------------------------------------------------------------------------------

TEST_F(PositionListTest, EntriesShowTheirPositionsInDecimal) {
    const std::vector<PositionStore::Position> positions = {
        0, 1, -1, 99, -100, 65535, 16777215, -2147483647 - 1, 2147483647};
    QSignalSpy resets(now.model(), &QAbstractItemModel::modelReset);
    now.addPosition(5);
    now.selectEntry(0);
    const int picks = clicksNow;
    PositionStore store(positions);
    now.setPositions(std::move(store));
    EXPECT_TRUE(store.empty()) << "the list took the positions";
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(clicksNow, picks) << "a new list is no pick";
    EXPECT_EQ(now.firstSelected(), -1);
    ASSERT_EQ(now.count(), static_cast<int>(positions.size()));
    for (int i = 0; i < now.count(); ++i) {
        const auto p = positions[static_cast<std::size_t>(i)];
        EXPECT_EQ(now.position(i), p);
        EXPECT_EQ(now.entry(i), QString::number(p));
        EXPECT_EQ(now.model()->index(i, 0).data().toString(), QString::number(p));
    }
    EXPECT_EQ(now.entry(-1), QString());
    EXPECT_EQ(now.entry(now.count()), QString());
    EXPECT_THROW((void)now.position(now.count()), std::out_of_range);
    EXPECT_THROW(now.selectEntry(-1), std::out_of_range);
}

TEST_F(PositionListTest, AddTakesOnlyDecimalIntegers) {
    struct Case {
        QString text;
        std::optional<PositionStore::Position> added; // nothing: refused
    };
    const Case cases[] = {
        {"42", 42},
        {" 007 ", 7},
        {"-2147483648", -2147483647 - 1},
        {"2147483647", 2147483647},
        {"2147483648", {}},
        {"", {}},
        {"12a", {}},
        {"1.5", {}},
        {"\u0661", {}}, // an Arabic-Indic one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const int before = now.count();
        if (c.added) {
            now.addEntry(c.text);
            ASSERT_EQ(now.count(), before + 1);
            EXPECT_EQ(now.position(before), *c.added);
            EXPECT_EQ(now.entry(before), QString::number(*c.added));
        } else {
            EXPECT_THROW(now.addEntry(c.text), std::invalid_argument);
            EXPECT_EQ(now.count(), before);
        }
    }
    EXPECT_EQ(clicksNow, 0);
}

// DEL of the first, a middle and the last entry: the others stay in order, nothing is selected
// and nothing is picked; the neighbour that takes the focus frame is the entry after the one
// removed, or before it at the end, and the next arrow key picks it.
TEST_F(PositionListTest, DelLeavesNothingSelected) {
    struct Case {
        int row;
        int current; // afterwards
    };
    const Case cases[] = {{0, 0}, {4, 4}, {9, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        now.clearEntries();
        fill(10);
        now.setFocus();
        now.selectEntry(c.row);
        const int picks = clicksNow;
        now.deleteEntry(c.row);
        std::vector<int> expected;
        for (int i = 0; i < 10; ++i)
            if (i != c.row)
                expected.push_back(position(i));
        std::vector<int> left;
        for (int i = 0; i < now.count(); ++i)
            left.push_back(now.position(i));
        EXPECT_EQ(left, expected);
        EXPECT_EQ(now.firstSelected(), -1);
        EXPECT_FALSE(now.selectionModel()->hasSelection());
        EXPECT_EQ(clicksNow, picks);
        EXPECT_EQ(now.currentIndex().row(), c.current);

        // Nothing selected: a second DEL has no entry to remove, and an index outside the list
        // is refused with the list left as it was.
        EXPECT_THROW(now.deleteEntry(now.count()), std::out_of_range);
        EXPECT_THROW(now.deleteEntry(-1), std::out_of_range);
        EXPECT_EQ(now.count(), 9);

        QTest::keyClick(&now, Qt::Key_Down);
        EXPECT_EQ(now.firstSelected(), c.current);
        EXPECT_EQ(clicksNow, picks + 1);
    }
}

// Mouse and keys on the bare list: nothing the user does empties its selection, and whatever
// lands on another entry picks it, Ctrl held or not.
TEST_F(PositionListTest, TheUserCannotTakeTheSelectionAway) {
    QWidget* viewport = now.viewport();
    const auto at = [&](int row) { return now.entryRect(row).center(); };
    const QPoint below(20, kHeight - 10);
    struct Case {
        const char* what;
        std::function<void()> input;
        int selected; // afterwards; entry 2 is selected before
        int clicks;   // raised by the input
    };
    const Case cases[] = {
        {"click below", [&] { QTest::mouseClick(viewport, Qt::LeftButton, {}, below); }, 2, 0},
        {"ctrl+click below",
         [&] { QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, below); }, 2, 0},
        {"shift+click below",
         [&] { QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, below); }, 2, 0},
        {"drag from the entry to below the entries",
         [&] {
             QTest::mousePress(viewport, Qt::LeftButton, {}, at(2));
             QTest::mouseMove(viewport, below);
             QTest::mouseRelease(viewport, Qt::LeftButton, {}, below);
         },
         2, 1},
        {"ctrl+click on it",
         [&] { QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, at(2)); }, 2, 1},
        {"ctrl+space", [&] { QTest::keyClick(&now, Qt::Key_Space, Qt::ControlModifier); }, 2, 0},
        {"space", [&] { QTest::keyClick(&now, Qt::Key_Space); }, 2, 0},
        {"ctrl+click on another",
         [&] { QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, at(0)); }, 0, 1},
        {"ctrl+down", [&] { QTest::keyClick(&now, Qt::Key_Down, Qt::ControlModifier); }, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        now.clearEntries();
        fill(5);
        now.setFocus();
        now.selectEntry(2);
        const int picks = clicksNow;
        c.input();
        EXPECT_EQ(now.firstSelected(), c.selected);
        EXPECT_EQ(now.selectionModel()->selectedIndexes().size(), 1);
        EXPECT_EQ(clicksNow - picks, c.clicks);
    }
}

// ---- a long list ---------------------------------------------------------------------------

// The row typing the keys lands on, found by reading every entry's text: each key typed within
// the interval lengthens the prefix, looked for from the current entry; a new prefix, or one
// key repeated, from the entry after it. No match leaves the current entry.
int typedRow(const std::vector<PositionStore::Position>& positions, int current,
             const std::string& keys) {
    std::string prefix;
    for (const char key : keys) {
        prefix += key;
        const bool repeated = prefix.find_first_not_of(key) == std::string::npos;
        const std::size_t n = positions.size();
        std::size_t from = current < 0 ? 0 : static_cast<std::size_t>(current);
        if (current >= 0 && (prefix.size() == 1 || repeated))
            from = (from + 1) % n;
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t row = (from + k) % n;
            if (std::to_string(positions[row]).starts_with(prefix)) {
                current = static_cast<int>(row);
                break;
            }
        }
    }
    return current;
}

TEST_F(PositionListTest, TypingFindsEntriesInAMillion) {
    std::vector<PositionStore::Position> positions(1'000'000);
    std::uint32_t seed = 17;
    for (auto& p : positions) {
        seed = seed * 1664525u + 1013904223u;
        p = static_cast<PositionStore::Position>(seed >> 8) - 4'000'000;
    }
    PositionStore store(positions);
    now.setPositions(std::move(store));
    ASSERT_EQ(now.count(), 1'000'000);
    const int last = now.count() - 1;
    // An entry whose own text begins with the key typed: a new prefix looks past it.
    const auto nine =
        static_cast<int>(std::find_if(positions.begin(), positions.end(),
                                      [](auto p) { return std::to_string(p).starts_with('9'); }) -
                         positions.begin());

    struct Case {
        int from; // the entry selected before typing
        std::string keys;
    };
    const Case cases[] = {
        {0, "9"},        {0, "99"},         {0, "12345"}, {0, "-39"},       {last, "1"},
        {last - 3, "7"}, {500'000, "0"},    {0, "11"},    {123, "1234567"}, {0, "-3999999"},
        {0, "x"},        {0, "9999999999"}, {nine, "9"},  {nine, "99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys + " from " + std::to_string(c.from));
        now.setFocus();
        now.selectEntry(c.from);
        type(&now, QString::fromStdString(c.keys), true);
        const int expected = typedRow(positions, c.from, c.keys);
        EXPECT_EQ(now.currentIndex().row(), expected);
        EXPECT_EQ(now.firstSelected(), expected);
        const QRect shown = now.entryRect(expected);
        EXPECT_TRUE(now.viewport()->rect().contains(shown)) << "scrolled into view";
        EXPECT_EQ(now.indexAt(shown.center()).row(), expected);
    }

    // The last entry picked by key and by mouse, and removed.
    QTest::keyClick(&now, Qt::Key_End);
    EXPECT_EQ(now.firstSelected(), last);
    const QRect bottom = now.entryRect(last);
    const int shown = now.viewport()->height() / bottom.height();
    EXPECT_TRUE(now.viewport()->rect().contains(bottom));
    EXPECT_TRUE(now.viewport()->rect().contains(now.entryRect(last - shown + 1)));
    EXPECT_FALSE(now.viewport()->rect().contains(now.entryRect(last - shown)));
    QTest::keyClick(&now, Qt::Key_Up);
    QTest::mouseClick(now.viewport(), Qt::LeftButton, {}, bottom.center());
    EXPECT_EQ(now.firstSelected(), last);
    now.deleteEntry(last);
    EXPECT_EQ(now.count(), last);
    EXPECT_EQ(now.position(last - 1), positions[static_cast<std::size_t>(last - 1)]);
}

// ---- memory --------------------------------------------------------------------------------

// When the store cannot grow, ADD throws and the list is as it was: its entries, its selection,
// and no word to the views of a row that never came.
TEST_F(PositionListTest, AnEntryWithoutMemoryLeavesTheListAsItWas) {
    fill(3);
    now.selectEntry(1);
    const int picks = clicksNow;
    QSignalSpy inserted(now.model(), &QAbstractItemModel::rowsAboutToBeInserted);
    {
        const FailingAllocations memory(LargeBuffer::Positions);
        EXPECT_THROW(now.addPosition(77), std::bad_alloc);
        EXPECT_THROW(now.addEntry("78"), std::bad_alloc);
        EXPECT_EQ(memory.refused(), 2);
    }
    EXPECT_EQ(inserted.count(), 0);
    ASSERT_EQ(now.count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(now.position(i), position(i));
    EXPECT_EQ(now.firstSelected(), 1);
    EXPECT_EQ(clicksNow, picks);
    now.addPosition(77);
    EXPECT_EQ(now.entry(3), "77");
}

} // namespace
} // namespace zebrin::test
