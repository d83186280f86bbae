// SEARCH, ADD and DEL through the window, and the list's click on a user's pick.
#include "WindowFixture.h"

#include "common/Allocation.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>

#include <functional>

namespace zebrin::test {
namespace {

class PositionListWindow : public WindowTest {
protected:
    // An image of `size` dots with the given texts at their offsets.
    void loadWith(std::size_t size, std::initializer_list<std::pair<std::size_t, std::string>> at) {
        std::vector<std::uint8_t> image(size, '.');
        for (const auto& [offset, text] : at)
            std::copy(text.begin(), text.end(), image.begin() + static_cast<long>(offset));
        loadImageBytes(image);
    }
};

TEST_F(PositionListWindow, SearchListsThePositionsOfTheChosenFormat) {
    loadWith(400, {{100, "cmc "}, {300, "cmc "}, {200, "abcd"}});
    click(form->B_sear);
    EXPECT_EQ(entries(), (QStringList{"99", "299"}));
    EXPECT_EQ(form->List1->sizeHintForRow(1), 13) << "item height";
    click(form->cmc2);
    click(form->B_sear);
    EXPECT_EQ(entries(), (QStringList{"100", "300"}));
    click(form->cmc3);
    form->Edit1->setText("abcdef"); // only the first four characters count
    click(form->B_sear);
    EXPECT_EQ(entries(), QStringList{"200"});
    for (const char* tooShort : {"", "abc"}) {
        form->Edit1->setText(tooShort);
        click(form->B_sear);
        EXPECT_TRUE(entries().isEmpty()) << tooShort;
    }
    EXPECT_TRUE(dialogs->errors.isEmpty());
}

// A custom signature is typed in the view text's characters (Latin-1, 0x80 as the euro sign),
// whatever shapes the viewer's font draws for them.
TEST_F(PositionListWindow, CustomSignatureMatchesTheViewTextsCharacters) {
    loadWith(400, {{50, "`{}\x7F"}, {150, "ab\x80_"}});
    click(form->cmc3);
    struct Case {
        QString typed;
        QStringList found;
    };
    const Case cases[] = {
        {QString::fromUtf16(u"`{}\x7F"), {"50"}},
        {QString::fromUtf16(u"\u2666\u2660\u21B0\u25B6"), {}}, // Atari shapes are not codes
        {QString::fromUtf16(u"ab\u20AC_"), {"150"}},
        {QString::fromUtf16(u"\u0109b\u20AC_"), {}},
    };
    for (const auto& c : cases) {
        form->Edit1->setText(c.typed);
        click(form->B_sear);
        EXPECT_EQ(entries(), c.found) << c.typed.toStdString();
    }
}

TEST_F(PositionListWindow, AddAppendsTheTypedNumber) {
    struct Case {
        QString keys; // typed into the emptied field from its first place
        QStringList after;
    };
    const Case cases[] = {
        {"  123", {"123"}},
        {"     ", {"123"}},
        {"00042", {"123", "42"}},
        {"9", {"123", "42", "9"}}, // followed by blanks: trimmed
    };
    for (const auto& c : cases) {
        retype(form->edit3, c.keys);
        click(form->b_add);
        EXPECT_EQ(entries(), c.after) << c.keys.toStdString();
    }
    EXPECT_TRUE(dialogs->errors.isEmpty());
}

TEST_F(PositionListWindow, DelRemovesTheSelectedEntry) {
    for (const char* e : {"1", "2", "3", "4"})
        form->List1->addEntry(e);
    clickEntry(2);
    click(form->b_del);
    EXPECT_EQ(entries(), (QStringList{"1", "2", "4"}));
    EXPECT_TRUE(dialogs->errors.isEmpty());
}

// After DEL nothing is selected: HEX and the selected position still show the removed entry, so
// a second DEL reports the index error instead of removing an entry the user never picked.
TEST_F(PositionListWindow, DelLeavesNothingSelected) {
    for (const char* e : {"10", "20", "30"})
        form->List1->addEntry(e);
    clickEntry(1);
    click(form->b_del);
    EXPECT_EQ(entries(), (QStringList{"10", "30"}));
    EXPECT_FALSE(form->List1->selectionModel()->hasSelection());
    EXPECT_EQ(form->selpos, 20);
    EXPECT_EQ(form->HEX->text(), "$0014");
    click(form->b_del);
    EXPECT_EQ(dialogs->errors, QStringList{"List index out of bounds (2)"});
    EXPECT_EQ(entries(), (QStringList{"10", "30"}));

    // Delete in the list does the same.
    dialogs->errors.clear();
    clickEntry(0);
    form->List1->setFocus();
    QTest::keyClick(form->List1, Qt::Key_Delete);
    QTest::keyClick(form->List1, Qt::Key_Delete);
    EXPECT_EQ(entries(), QStringList{"30"});
    EXPECT_EQ(dialogs->errors, QStringList{"List index out of bounds (1)"});
}

// Only a pick of another entry changes the selection: inputs that would take it away leave the
// entry chosen, so DEL removes the entry the user still sees selected. A click on the selected
// entry is a click on it, Ctrl held or not, and runs the pick again.
TEST_F(PositionListWindow, TheSelectedEntryStaysSelected) {
    QWidget* viewport = form->List1->viewport();
    struct Case {
        const char* what;
        std::function<void()> input;
        int picks; // raised by the input
    };
    const Case cases[] = {
        {"a click below the entries",
         [&] {
             QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(20, viewport->height() - 4));
         },
         0},
        {"ctrl+click on the selected entry",
         [&] {
             QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier,
                               form->List1->entryRect(1).center());
         },
         1},
        {"ctrl+space", [&] { QTest::keyClick(form->List1, Qt::Key_Space, Qt::ControlModifier); },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form->List1->clearEntries();
        for (const char* e : {"10", "20", "30", "40"})
            form->List1->addEntry(e);
        form->List1->setFocus();
        clickEntry(1);
        QSignalSpy picks(form->List1, &PositionList::clicked);
        c.input();
        EXPECT_EQ(picks.count(), c.picks);
        EXPECT_TRUE(form->List1->isEntrySelected(1));
        EXPECT_EQ(form->HEX->text(), "$0014");
        click(form->b_del);
        EXPECT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(";").toStdString();
        EXPECT_EQ(entries(), (QStringList{"10", "30", "40"}));
        dialogs->errors.clear();
    }
}

TEST_F(PositionListWindow, ARightOrMiddleClickPicksNothing) {
    QSignalSpy picks(form->List1, &PositionList::clicked);
    for (const char* e : {"10", "20"})
        form->List1->addEntry(e);
    clickEntry(0);
    ASSERT_EQ(picks.count(), 1);
    const QRect second = form->List1->entryRect(1);
    for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton})
        QTest::mouseClick(form->List1->viewport(), button, {}, second.center());
    EXPECT_EQ(picks.count(), 1);
    EXPECT_EQ(form->List1->firstSelected(), 0);
    EXPECT_EQ(form->selpos, 10);
}

// SEARCH or ADD that cannot get the memory for the list says so and leaves the list as it was,
// its selection too; the same action succeeds once the memory is there.
TEST_F(PositionListWindow, ListWithoutMemoryStaysAsItWas) {
    struct Case {
        const char* what;
        std::function<void()> act;
        QStringList after; // once the memory is there
    };
    const Case cases[] = {
        {"search", [&] { click(form->B_sear); }, {"100", "300"}},
        {"add",
         [&] {
             retype(form->edit3, "7");
             click(form->b_add);
         },
         {"99", "299", "7"}},
    };
    loadWith(400, {{100, "cmc "}, {300, "cmc "}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        click(form->cmc1);
        click(form->B_sear);
        clickEntry(1);
        click(form->cmc2);
        dialogs->errors.clear();
        {
            const FailingAllocations memory(LargeBuffer::Positions);
            c.act();
            EXPECT_EQ(memory.refused(), 1);
        }
        EXPECT_EQ(dialogs->errors, QStringList{"Not enough memory"});
        EXPECT_EQ(entries(), (QStringList{"99", "299"}));
        EXPECT_EQ(form->List1->firstSelected(), 1);
        EXPECT_EQ(form->selpos, 299);

        dialogs->errors.clear();
        c.act();
        EXPECT_EQ(entries(), c.after);
        EXPECT_TRUE(dialogs->errors.isEmpty());
    }
}

TEST_F(PositionListWindow, DelWithoutSelectionReportsTheIndexError) {
    click(form->b_del);
    EXPECT_EQ(dialogs->errors, QStringList{"List index out of bounds (0)"});

    loadWith(100, {{10, "cmc "}, {40, "cmc "}});
    click(form->B_sear);
    dialogs->errors.clear();
    click(form->b_del);
    EXPECT_EQ(dialogs->errors, QStringList{"List index out of bounds (2)"});
    EXPECT_EQ(entries(), (QStringList{"9", "39"}));
}

TEST_F(PositionListWindow, OnlyTheUsersPickRaisesTheClick) {
    QSignalSpy picks(form->List1, &PositionList::clicked);
    loadWith(600, {{100, "cmc "}, {250, "cmc "}, {300, "cmc "}});
    click(form->cmc2);
    click(form->B_sear);
    form->List1->addEntry("500");
    EXPECT_EQ(picks.count(), 0) << "filling the list is no pick";

    // Typing selects the entry whose text begins with the keys typed.
    form->List1->setFocus();
    QTest::keyClicks(form->List1, "25");
    EXPECT_GE(picks.count(), 1);
    EXPECT_EQ(form->selpos, 250);
    EXPECT_EQ(form->HEX->text(), "$00FA");

    QTest::keyClick(form->List1, Qt::Key_Down);
    EXPECT_EQ(form->selpos, 300);
    clickEntry(3);
    EXPECT_EQ(form->selpos, 500);

    const int before = picks.count();
    click(form->B_sear);
    EXPECT_EQ(picks.count(), before) << "emptying and refilling is no pick";
    EXPECT_TRUE(dialogs->errors.isEmpty());
}

} // namespace
} // namespace zebrin::test
