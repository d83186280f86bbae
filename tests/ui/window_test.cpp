// The main window: its start state, LOAD, FONT and the error box, driven through its controls.
#include "WindowFixture.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

namespace zebrin::test {
namespace {

// Adds nothing to the fixture and only names the suite. GoogleTest builds a new fixture object for
// each test, so no test here sees an image, list or font left by another.
class Window : public WindowTest {};

TEST_F(Window, StartsWithTheControlsOfItsLayout) {
    EXPECT_EQ(form->windowTitle(), "ZEBRIN 8.6.2002");
    EXPECT_EQ(form->size(), QSize(540, 498));
    // Equal minimum and maximum sizes leave the user no size to drag to, which is how the fixed
    // border is checked.
    EXPECT_EQ(form->minimumSize(), form->maximumSize()) << "fixed border";
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);

    struct Control {
        QWidget* widget;
        QRect geometry;
        QString text;
    };
    // A widget of none of these kinds, such as the list, the viewer or the progress bar, gives a
    // null QString, which compares equal to the "" in the table. MaskEdit is tried before
    // QLineEdit so that a masked field is read with its blanks: edit3 must give five spaces and
    // edit2 a space before its 1.
    const auto text = [](QWidget* w) -> QString {
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            return b->text();
        if (auto* l = qobject_cast<QLabel*>(w))
            return l->text();
        if (auto* m = qobject_cast<MaskEdit*>(w))
            return m->maskedText();
        if (auto* e = qobject_cast<QLineEdit*>(w))
            return e->text();
        return {};
    };
    TForm1& f = *form;
    // Positions are relative to the parent, so they hold only together with the check in the loop
    // that each control is a direct child of the form.
    const Control controls[] = {
        {f.Label1, {200, 0, 243, 29}, "Zebrin"},
        {f.B_load, {16, 8, 41, 25}, "LOAD"},
        {f.B_SAVE, {64, 8, 41, 25}, "SAVE"},
        {f.B_FONT, {112, 8, 41, 25}, "FONT"},
        {f.cmc1, {16, 56, 145, 17}, "CMC 2.0"},
        {f.cmc2, {16, 72, 145, 17}, "CMC 2.1aTR"},
        {f.cmc3, {16, 88, 89, 17}, "Other..."},
        {f.B_sear, {8, 120, 57, 25}, "SEARCH"},
        {f.Edit1, {72, 120, 105, 21}, ""},
        {f.HEX, {48, 144, 89, 25}, "$FFFF"},
        {f.List1, {8, 168, 169, 233}, ""},
        {f.b_add, {8, 408, 33, 25}, "ADD"},
        {f.edit3, {48, 408, 49, 21}, "     "},
        {f.b_del, {144, 408, 33, 25}, "DEL"},
        {f.Label2, {24, 440, 60, 13}, "Song length:"},
        {f.b_up, {96, 440, 41, 17}, "+"},
        {f.Label3, {152, 440, 25, 13}, "Step:"},
        {f.Edit, {40, 460, 31, 21}, "3500"},
        {f.edit2, {152, 460, 23, 21}, " 1"},
        {f.b_down, {96, 464, 41, 17}, "-"},
        {f.Label5, {88, 480, 65, 17}, "Label5"},
        {f.RTF, {192, 48, 337, 441}, ""},
        {f.pbar, {200, 56, 305, 17}, ""},
    };
    for (const auto& c : controls) {
        // HEX is a label too, but its box must match exactly, as the buttons' and fields' boxes
        // do.
        if (qobject_cast<QLabel*>(c.widget) && c.widget != f.HEX) {
            // A label may grow to fit its caption in the font at hand.
            EXPECT_EQ(c.widget->pos(), c.geometry.topLeft());
            EXPECT_GE(c.widget->width(), c.geometry.width());
            EXPECT_EQ(c.widget->height(), c.geometry.height());
        } else {
            EXPECT_EQ(c.widget->geometry(), c.geometry) << c.widget->metaObject()->className();
        }
        EXPECT_EQ(text(c.widget), c.text) << c.geometry.x() << "," << c.geometry.y();
        EXPECT_EQ(c.widget->parentWidget(), form.get());
    }
    // Label4 is not in the table: only that it has some text is checked, not its wording or place.
    EXPECT_FALSE(f.Label4->text().isEmpty());
    // The caption is painted teal: its pixels that differ from the background are teal or its
    // blend with the background, none darker than teal (black, the button text's colour).
    f.HEX->setText("$FFFF");
    const QImage painted = f.HEX->grab().toImage();
    // The caption is centred, so the corner pixel is taken as pure background, whatever colour the
    // desktop's palette gives it.
    const QColor background = painted.pixelColor(0, 0);
    int teal = 0, dark = 0;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x) {
            const QColor c = painted.pixelColor(x, y);
            if (c == background)
                continue;
            teal += c == QColor(0, 128, 128) ? 1 : 0;
            // Teal has green and blue at 128, and blending it with a lighter background only
            // raises them. The limit of 100 leaves some slack for rendering, while black, at 0, is
            // well below it. Red is not looked at, as teal's own red is 0.
            dark += c.green() < 100 || c.blue() < 100 ? 1 : 0;
        }
    EXPECT_GT(teal, 0) << "no pixel painted teal";
    EXPECT_EQ(dark, 0) << "pixels painted darker than teal";
    EXPECT_EQ(f.HEX->alignment(), Qt::AlignCenter);
    // The viewer starts with this placeholder while `viewtext` is still empty, so the two agree
    // only once an image has been loaded.
    EXPECT_EQ(f.RTF->text(), QByteArray("RTF"));
    EXPECT_EQ(f.List1->count(), 0);
    EXPECT_TRUE(f.cmc1->isChecked());
    EXPECT_FALSE(f.cmc2->isChecked() || f.cmc3->isChecked());
    EXPECT_FALSE(f.pbar->isVisible());
    EXPECT_EQ(f.pbar->minimum(), 0);
    EXPECT_EQ(f.pbar->maximum(), 100);
    EXPECT_FALSE(f.pbar->isTextVisible()) << "the bar shows no percentage";
    // The program's own icon, in the sizes a window manager asks for.
    for (const int size : {16, 32, 48})
        EXPECT_EQ(form->windowIcon().pixmap(size).size(), QSize(size, size));
    EXPECT_EQ(form->pos(), QPoint(214, 121)) << "the screen here has room for the window";
    // SEARCH is the one button that waits for an image: a successful load enables it.
    EXPECT_FALSE(f.B_sear->isEnabled());
    for (QWidget* w : {static_cast<QWidget*>(f.B_load), static_cast<QWidget*>(f.B_SAVE),
                       static_cast<QWidget*>(f.B_FONT), static_cast<QWidget*>(f.b_add),
                       static_cast<QWidget*>(f.b_del), static_cast<QWidget*>(f.b_up),
                       static_cast<QWidget*>(f.b_down)})
        EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(f.loaded.empty());
    EXPECT_TRUE(f.viewtext.isEmpty());
    EXPECT_EQ(f.selpos, 0);
}

TEST_F(Window, TabMovesThroughTheControlsInTheirOrder) {
    TForm1& f = *form;
    const QList<QWidget*> expected = {f.B_load, f.B_SAVE, f.B_FONT, f.List1, f.B_sear, f.Edit,
                                      f.RTF,    f.cmc1,   f.cmc2,   f.b_up,  f.b_down, f.edit2,
                                      f.Edit1,  f.cmc3,   f.b_add,  f.b_del, f.edit3};
    // Qt's focus chain is a ring that also runs through widgets Tab skips, such as labels, so only
    // the expected ones are collected. The body runs before the test, which puts B_load first
    // instead of ending the walk at once. The limit of 40, well over the 17 expected, ends a walk
    // that keeps meeting these controls without coming back to B_load.
    QList<QWidget*> chain;
    QWidget* w = f.B_load;
    do {
        if (expected.contains(w))
            chain << w;
        w = w->nextInFocusChain();
    } while (w != f.B_load && chain.size() < 40);
    EXPECT_EQ(chain, expected);
    EXPECT_EQ(f.pbar->focusPolicy(), Qt::NoFocus);
}

TEST_F(Window, RadioButtonsExcludeEachOther) {
    QRadioButton* buttons[] = {form->cmc1, form->cmc2, form->cmc3};
    // cmc1 is checked at the start, so each click here moves the choice to another button, and the
    // last one jumps from the first to the third.
    for (QRadioButton* chosen : {form->cmc3, form->cmc2, form->cmc1, form->cmc3}) {
        click(chosen);
        for (QRadioButton* b : buttons)
            EXPECT_EQ(b->isChecked(), b == chosen) << b->text().toStdString();
    }
}

TEST_F(Window, LoadShowsTheImageAsViewText) {
    // Without an entry put in first, the empty list after the load would prove nothing.
    form->List1->addEntry("7");
    const std::vector<std::uint8_t> image{0x00, 0x41, 0x80, 0xC1, 0x9B, 0xFF, 0x7F, 0xA0};
    loadImageBytes(image);
    EXPECT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join("; ").toStdString();
    EXPECT_EQ(form->loaded, image);
    // One byte gives one character, so a position in the text is the position in the image: $C1
    // shows as A and $A0 as a space, while $80 and $7F stay as they are. The literal is split
    // after \x80 because a following A would be read as another hex digit of the escape.
    EXPECT_EQ(form->viewtext, QByteArray("_A\x80"
                                         "A_^\x7F ",
                                         8));
    EXPECT_EQ(form->RTF->text(), form->viewtext);
    EXPECT_EQ(form->List1->count(), 0);
    EXPECT_TRUE(form->B_sear->isEnabled());
    EXPECT_FALSE(form->pbar->isVisible());
}

TEST_F(Window, ProgressBarTakesTheValueOfEveryThousandthByte) {
    QList<int> values;
    // Visibility is checked inside the slot because the bar is hidden again by the time the load
    // returns. The slot holds `values` by reference, so the bar's value must not change after this
    // test's body ends.
    QObject::connect(form->pbar, &QProgressBar::valueChanged, [&](int v) {
        values << v;
        EXPECT_TRUE(form->pbar->isVisible());
    });
    loadImageBytes(std::vector<std::uint8_t>(4000, 0x41));
    // The values fit a total of 4,064 bytes, the 64 skipped ones included: 1,000 of them are 24.6
    // percent, cut to 24, and 3,000 are 73.8, cut to 73. Measured against 4,000 bytes they would
    // be 25, 50, 75 and 100.
    EXPECT_EQ(values, (QList<int>{24, 49, 73, 98}));
    EXPECT_FALSE(form->pbar->isVisible());
}

// A gzip-compressed image loads as the file it unpacks to, and a search finds the same.
TEST_F(Window, ACompressedImageLoadsAsItsUnpackedFile) {
    Bytes file = patternBytes(3000, 9);
    const std::string signature = "cmc ";
    // The window drops a file's first 64 bytes, so the signature at file offset 764 is listed as
    // 700.
    std::copy(signature.begin(), signature.end(), file.begin() + 64 + 700);
    writeFile(dir / "state.gz", gzipped(file));
    load(dir / "state.gz");
    EXPECT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
    EXPECT_TRUE(form->loaded == Bytes(file.begin() + 64, file.end()));
    click(form->cmc2);
    click(form->B_sear);
    EXPECT_TRUE(entries().contains("700"));
}

TEST_F(Window, SecondLoadEmptiesTheListButKeepsSelectionAndSongLength) {
    loadImageBytes(std::vector<std::uint8_t>(100, 0x41));
    // Position 42 lies inside the second image of 50 bytes as well, so the selection kept still
    // points at a byte that exists.
    form->selpos = 42;
    form->Edit->setMaskedText("123");
    form->List1->addEntry("42");
    loadImageBytes(std::vector<std::uint8_t>(50, 0x42));
    EXPECT_EQ(form->loaded.size(), 50u);
    EXPECT_EQ(form->List1->count(), 0);
    EXPECT_EQ(form->selpos, 42);
    // The field reads back four characters wide, with a shorter number padded by blanks on the
    // left.
    EXPECT_EQ(form->Edit->maskedText(), " 123");
}

TEST_F(Window, FailedOrCancelledLoadChangesNothing) {
    // All the cases run against this one image and list entry in the same window, so a change made
    // by one failure would also show in the cases after it.
    const std::vector<std::uint8_t> first(300, 0x43);
    loadImageBytes(first);
    form->List1->addEntry("5");
    writeFile(dir / "empty", {});
    std::filesystem::create_directory(dir / "folder");

    struct Case {
        std::optional<std::filesystem::path> file; // nothing: the dialog is cancelled
        QString error;
    };
    const Case cases[] = {
        {std::nullopt, {}},
        {dir / "missing.xex", "File not found"},
        {dir / "empty", "Read beyond end of file"},
        {dir / "folder", "File access denied"},
    };
    for (const auto& c : cases) {
        // The dialogs collect their messages, so each case starts from none and must add exactly
        // its own, or none when cancelled.
        dialogs->errors.clear();
        if (c.file)
            load(*c.file);
        else
            click(form->B_load);
        EXPECT_EQ(dialogs->errors, c.error.isEmpty() ? QStringList{} : QStringList{c.error});
        EXPECT_EQ(form->loaded, first);
        EXPECT_EQ(form->viewtext.size(), 300);
        EXPECT_EQ(form->RTF->text(), form->viewtext);
        EXPECT_EQ(entries(), QStringList{"5"});
        EXPECT_TRUE(form->B_sear->isEnabled());
        EXPECT_FALSE(form->pbar->isVisible());
    }
}

// With no earlier image to fall back on, a failed load must leave the start state: SEARCH off and
// the placeholder still in the viewer.
TEST_F(Window, FailedFirstLoadLeavesSearchDisabled) {
    load(dir / "missing");
    EXPECT_EQ(dialogs->errors, QStringList{"File not found"});
    EXPECT_FALSE(form->B_sear->isEnabled());
    EXPECT_TRUE(form->loaded.empty());
    EXPECT_EQ(form->RTF->text(), QByteArray("RTF"));
    // The window goes on working after the error.
    loadImageBytes({0x41});
    EXPECT_EQ(form->loaded.size(), 1u);
}

// The dialog's sizes are the viewer's pixels: it offers the 8-pixel font as size 8, and a size of
// 16 chosen draws 16 pixels high, where a pixel font is crisp.
TEST_F(Window, FontDialogSizesAreTheViewersPixels) {
    const QFont before = form->RTF->viewerFont();
    ASSERT_EQ(before.pixelSize(), 8);
    click(form->B_FONT); // cancelled
    EXPECT_EQ(dialogs->lastFontOffered.family(), before.family());
    // The point size offered carries the viewer's pixel size as a bare number, with no conversion
    // by screen resolution.
    EXPECT_EQ(dialogs->lastFontOffered.pointSize(), 8);
    EXPECT_EQ(form->RTF->viewerFont(), before);

    for (const int size : {16, 24}) {
        QFont chosen("DejaVu Sans Mono");
        // A QFont given a point size reports -1 as its pixel size, so the window has to set the
        // pixels itself for the check below to hold.
        chosen.setPointSize(size); // as the dialog gives it
        dialogs->fonts.push_back(chosen);
        click(form->B_FONT);
        EXPECT_EQ(form->RTF->viewerFont().pixelSize(), size);
        EXPECT_EQ(form->RTF->viewerFont().family(), chosen.family());
        // The font offered is the one in use when the dialog opened, before this round's choice: 8
        // in the first round, and in the second the 16 chosen in the first.
        EXPECT_EQ(dialogs->lastFontOffered.pointSize(), size == 16 ? 8 : 16);
    }
}

} // namespace
} // namespace zebrin::test
