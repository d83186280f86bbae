// The digit-place field driven through the keyboard, the clipboard and the actions' setter.
#include "ui/MaskEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable QStrings in the failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace zebrin {
namespace {

// The window around the field: records the keys that reach it, so a test sees what the field
// passed on.
class KeyRecorder : public QWidget {
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
};

class MaskEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<KeyRecorder>();
        auto* layout = new QVBoxLayout(window.get());
        edit = new MaskEdit(4, window.get());
        other = new QLineEdit(window.get());
        layout->addWidget(edit);
        layout->addWidget(other);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void focusEdit() {
        edit->setFocus();
        ASSERT_TRUE(edit->hasFocus());
    }

    // Focused, holding `places`, with the cursor at `cursor`.
    void startWith(const QString& places, int cursor) {
        focusEdit();
        edit->setMaskedText(places);
        edit->setCursorPosition(cursor);
    }

    std::unique_ptr<KeyRecorder> window;
    MaskEdit* edit = nullptr;
    QLineEdit* other = nullptr;
};

TEST_F(MaskEditTest, SetMaskedTextRightAlignsAndKeepsTheLastPlaces) {
    struct Case {
        int places;
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {4, "35", "  35"},    {4, "3500", "3500"},   {4, "10000", "0000"},  {4, "", "    "},
        {2, "1", " 1"},       {5, "00042", "00042"}, {4, "35  ", "35  "},   {4, "3 5", " 3 5"},
        {4, "3a5\t", "  35"}, {4, "-5", "  -5"},     {4, "-12345", "2345"}, {5, "     ", "     "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1 places, '%2'").arg(c.places).arg(c.text).toStdString());
        MaskEdit field(c.places);
        field.setMaskedText(c.text);
        EXPECT_EQ(field.maskedText(), c.expected);
        EXPECT_EQ(field.text(), c.expected); // not focused: blanks shown as blanks
    }
}

TEST_F(MaskEditTest, SignalFiresOnlyWhenThePlacesChange) {
    QSignalSpy spy(edit, &MaskEdit::maskedTextChanged);
    edit->setMaskedText("3500");
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "3500");

    edit->setMaskedText("3500");
    edit->setMaskedText("x3500");
    EXPECT_EQ(spy.count(), 1);

    edit->setMaskedText("35");
    edit->setMaskedText("  35");
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toString(), "  35");

    // Focus changes redraw the places without changing them.
    focusEdit();
    other->setFocus();
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(MaskEditTest, TypedDigitsStayWhereTyped) {
    startWith("3500", 0);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier); // select all
    QSignalSpy spy(edit, &MaskEdit::maskedTextChanged);
    QTest::keyClicks(edit, "35");
    EXPECT_EQ(edit->maskedText(), "35  ");
    EXPECT_EQ(edit->text(), "35__");
    EXPECT_EQ(edit->cursorPosition(), 2);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), "3   ");
    EXPECT_EQ(spy.at(1).at(0).toString(), "35  ");

    // Overwrite in the middle, a blank typed as a space, and nothing beyond the last place.
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClick(edit, Qt::Key_Right);
    QTest::keyClicks(edit, "9 71");
    EXPECT_EQ(edit->maskedText(), "39 7");
    EXPECT_EQ(edit->cursorPosition(), 4);
    EXPECT_EQ(spy.count(), 4); // the blank typed over a blank changed nothing
}

TEST_F(MaskEditTest, KeysThatAreNotPlacesChangeNothing) {
    startWith("1234", 2);
    QSignalSpy spy(edit, &MaskEdit::maskedTextChanged);
    QTest::keyClicks(edit, "a-+.,x");
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier); // undo has nothing to restore
    EXPECT_EQ(edit->maskedText(), "1234");
    EXPECT_EQ(edit->text(), "1234");
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(MaskEditTest, BackspaceAndDeleteBlankPlaces) {
    struct Case {
        const char* name;
        int cursor;
        int selectTo; // -1: no selection
        Qt::Key key;
        QString expected;
        int cursorAfter;
    };
    const Case cases[] = {
        {"backspace mid", 2, -1, Qt::Key_Backspace, "1 34", 1},
        {"backspace at start", 0, -1, Qt::Key_Backspace, "1234", 0},
        {"backspace at end", 4, -1, Qt::Key_Backspace, "123 ", 3},
        {"delete mid", 1, -1, Qt::Key_Delete, "1 34", 1},
        {"delete at end", 4, -1, Qt::Key_Delete, "1234", 4},
        {"backspace selection", 1, 3, Qt::Key_Backspace, "1  4", 1},
        {"delete selection leftwards", 3, 1, Qt::Key_Delete, "1  4", 1},
        {"digit over selection", 1, 3, Qt::Key_9, "19 4", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startWith("1234", c.cursor);
        if (c.selectTo >= 0)
            edit->cursorForward(true, c.selectTo - c.cursor);
        QSignalSpy spy(edit, &MaskEdit::maskedTextChanged);
        QTest::keyClick(edit, c.key);
        EXPECT_EQ(edit->maskedText(), c.expected);
        EXPECT_EQ(edit->cursorPosition(), c.cursorAfter);
        EXPECT_EQ(spy.count(), c.expected == "1234" ? 0 : 1);
    }
}

TEST_F(MaskEditTest, BlanksShowAsMarksOnlyWhileFocused) {
    other->setFocus();
    edit->setMaskedText("35");
    EXPECT_EQ(edit->text(), "  35");

    QTest::keyClick(other, Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->text(), "__35");
    EXPECT_EQ(edit->maskedText(), "  35");

    // Tab leaves the field rather than being typed into it.
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_TRUE(other->hasFocus());
    EXPECT_EQ(edit->text(), "  35");

    // An action that sets the text while the field is being edited shows the marks too.
    focusEdit();
    edit->setMaskedText("7");
    EXPECT_EQ(edit->text(), "___7");
}

TEST_F(MaskEditTest, EnterAndEscapeReachTheParent) {
    startWith("1234", 1);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(window->keys, (QList<int>{Qt::Key_Return, Qt::Key_Escape}));
    EXPECT_EQ(edit->maskedText(), "1234");
}

TEST_F(MaskEditTest, PasteAndCutGoPlaceByPlace) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    startWith("", 1);
    QSignalSpy spy(edit, &MaskEdit::maskedTextChanged);
    clipboard->setText("4 x2");
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->maskedText(), " 42 ");
    EXPECT_EQ(edit->cursorPosition(), 3);
    EXPECT_EQ(spy.count(), 1);

    // Digits beyond the last place are dropped.
    clipboard->setText("98765");
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClick(edit, Qt::Key_Right);
    QTest::keyClick(edit, Qt::Key_Right);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->maskedText(), " 498");

    // Over a selection: the selection is blanked and the digits start at its beginning.
    edit->setSelection(0, 3);
    clipboard->setText("7");
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->maskedText(), "7  8");

    // Cut and copy hand out the places with blanks, never the marks shown for them.
    edit->setSelection(0, 3);
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), "7  ");
    edit->setSelection(3, -3);
    QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), "7  ");
    EXPECT_EQ(edit->maskedText(), "   8");
    EXPECT_EQ(edit->text(), "___8");
}

// The menu is looked for while the event is handled and closed once found, or once the wait is
// over: a menu that never appears fails the test instead of leaving it waiting for a click.
TEST_F(MaskEditTest, ContextMenuPasteGoesPlaceByPlace) {
    startWith("", 0);
    QGuiApplication::clipboard()->setText("1a2");
    QStringList actions;
    bool menuSeen = false;
    QElapsedTimer waiting;
    waiting.start();
    QTimer look;
    look.setInterval(10);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            menuSeen = true;
            look.stop();
            for (QAction* action : menu->actions()) {
                actions << action->text().remove('&');
                if (actions.last() == "Paste")
                    action->trigger();
            }
            menu->close();
        } else if (waiting.elapsed() > 5000) {
            // Whatever is open is closed, so that the event's handler returns.
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (qobject_cast<QMenu*>(widget) && widget->isVisible())
                    widget->close();
        }
    });
    look.start();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2),
                            edit->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(edit, &event);
    look.stop();
    ASSERT_TRUE(menuSeen) << "no context menu appeared";
    ASSERT_TRUE(actions.contains("Paste")) << actions.join(", ").toStdString();
    EXPECT_EQ(edit->maskedText(), "12  ");
}

TEST_F(MaskEditTest, InputMethodCommitsAndForeignTextsKeepThePlaces) {
    startWith("", 0);
    QInputMethodEvent commit;
    commit.setCommitString(QString("5a") + QChar(0xFF16)); // a full-width 6
    QApplication::sendEvent(edit, &commit);
    EXPECT_EQ(edit->maskedText(), "56  ");

    // Text put in through the line edit itself is taken as an action's text.
    QSignalSpy spy(edit, &MaskEdit::maskedTextChanged);
    edit->setText("12");
    EXPECT_EQ(edit->maskedText(), "  12");
    EXPECT_EQ(edit->text(), "__12");
    edit->setCursorPosition(4);
    edit->insert("x9"); // at the end: "__12x9" keeps its last places
    EXPECT_EQ(edit->maskedText(), " 129");
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), "  12");
}

TEST_F(MaskEditTest, TextColour) {
    MaskEdit field(2);
    EXPECT_EQ(field.textColor(),
              QApplication::palette(&field).color(QPalette::Active, QPalette::Text));
    field.setTextColor(QColor(255, 0, 0));
    EXPECT_EQ(field.textColor(), QColor(255, 0, 0));
    EXPECT_EQ(field.palette().color(QPalette::Inactive, QPalette::Text), QColor(255, 0, 0));
    field.setTextColor(QColor(0, 0, 0));
    EXPECT_EQ(field.textColor(), QColor(0, 0, 0));
}

} // namespace
} // namespace zebrin
