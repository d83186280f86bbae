// The viewer driven offscreen through its API, keys and mouse, read back from its selection,
// its scroll bar, the clipboard and what it paints.
#include "GlyphSource.h"
#include "ui/BuiltinFont.h"
#include "ui/GlyphCache.h"
#include "ui/TextViewer.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace zebrin {
namespace {

class TextViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(540, 498);
        viewer = new TextViewer(&window);
        viewer->setGeometry(192, 48, 337, 441);
        other = new QLineEdit(&window);
        other->setGeometry(8, 8, 100, 21);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The length of the first row, as Shift+End from the start selects it.
    qint64 rowLength() {
        viewer->setSelStart(0);
        QTest::keyClick(viewer, Qt::Key_End, Qt::ShiftModifier);
        return viewer->selLength();
    }

    int rowHeight() const { return QFontMetrics(viewer->viewerFont()).height(); }

    // Pixels of the viewport in `rect` that have the highlight colour.
    int highlightedPixels(const QRect& rect) const {
        const QImage image = viewer->viewport()->grab().toImage();
        const QRgb highlight = viewer->palette().color(QPalette::Highlight).rgb();
        int count = 0;
        const QRect inside = rect & image.rect();
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                count += image.pixel(x, y) == highlight;
        return count;
    }

    QWidget window;
    TextViewer* viewer = nullptr;
    QLineEdit* other = nullptr;
};

TEST_F(TextViewerTest, SelectionIsClampedToTheText) {
    viewer->setText("ABCDEFGHIJ");
    QSignalSpy changed(viewer, &TextViewer::selectionChanged);
    struct Case {
        qint64 start, length, wantStart, wantLength;
        const char* text;
    };
    for (const Case c :
         {Case{2, 3, 2, 3, "CDE"}, Case{8, 5, 8, 2, "IJ"}, Case{20, 1, 10, 0, ""},
          Case{-3, 2, 0, 2, "AB"}, Case{4, -1, 4, 0, ""}, Case{0, 10, 0, 10, "ABCDEFGHIJ"}}) {
        viewer->setSelStart(c.start);
        viewer->setSelLength(c.length);
        EXPECT_EQ(viewer->selStart(), c.wantStart) << c.start << "+" << c.length;
        EXPECT_EQ(viewer->selLength(), c.wantLength) << c.start << "+" << c.length;
        EXPECT_EQ(viewer->selectedText(), QByteArray(c.text)) << c.start << "+" << c.length;
    }
    // Every call changed the selection except the two lengths that clamp to nothing.
    EXPECT_EQ(changed.count(), 10);

    viewer->setText("XYZ");
    EXPECT_EQ(viewer->selStart(), 0);
    EXPECT_EQ(viewer->selLength(), 0);
    EXPECT_EQ(changed.count(), 11);
}

TEST_F(TextViewerTest, CaretIsScrolledJustIntoView) {
    const qint64 n = qint64{1} << 20;
    viewer->setText(QByteArray(n, 'A'));
    QScrollBar* bar = viewer->verticalScrollBar();
    EXPECT_TRUE(bar->isVisible());
    ASSERT_GT(bar->maximum(), 0);

    viewer->setSelStart(n - 3000);
    viewer->setSelLength(3000);
    EXPECT_EQ(viewer->selLength(), 3000);
    EXPECT_EQ(bar->value(), bar->maximum());

    // From the top, a caret far below ends up on the bottom row: one row down scrolls by one,
    // one row up scrolls not at all.
    viewer->setSelStart(0);
    EXPECT_EQ(bar->value(), 0);
    viewer->setSelStart(n / 2);
    const int value = bar->value();
    EXPECT_GT(value, 0);
    QTest::keyClick(viewer, Qt::Key_Down);
    EXPECT_EQ(bar->value(), value + 1);
    QTest::keyClick(viewer, Qt::Key_Up);
    EXPECT_EQ(bar->value(), value + 1);
    EXPECT_EQ(viewer->selStart(), n / 2);
    viewer->setSelStart(10);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(TextViewerTest, KeysMoveTheCaretAndShiftExtends) {
    const qint64 n = 20000;
    viewer->setText(QByteArray(n, 'A'));
    const qint64 row = rowLength();
    ASSERT_GT(row, 1);
    ASSERT_LT(row, 1000);
    const auto expectSelection = [&](qint64 start, qint64 length, const char* after) {
        EXPECT_EQ(viewer->selStart(), start) << after;
        EXPECT_EQ(viewer->selLength(), length) << after;
    };

    viewer->setSelStart(5);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(viewer, Qt::Key_Right, Qt::ShiftModifier);
    expectSelection(5, 3, "shift+right x3");
    QTest::keyClick(viewer, Qt::Key_Right);
    expectSelection(8, 0, "right");
    QTest::keyClick(viewer, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(viewer, Qt::Key_Left, Qt::ShiftModifier);
    expectSelection(6, 2, "shift+left x2");
    QTest::keyClick(viewer, Qt::Key_Left);
    expectSelection(6, 0, "left");

    viewer->setSelStart(0);
    QTest::keyClick(viewer, Qt::Key_Down);
    expectSelection(row, 0, "down");
    QTest::keyClick(viewer, Qt::Key_Right);
    QTest::keyClick(viewer, Qt::Key_Home, Qt::ShiftModifier);
    expectSelection(row, 1, "shift+home");
    QTest::keyClick(viewer, Qt::Key_Up, Qt::ShiftModifier);
    expectSelection(0, row + 1, "shift+up");

    // End stays at the end of its row, also when pressed again.
    viewer->setSelStart(0);
    QTest::keyClick(viewer, Qt::Key_End);
    QTest::keyClick(viewer, Qt::Key_End);
    expectSelection(row, 0, "end end");

    viewer->setSelStart(0);
    QTest::keyClick(viewer, Qt::Key_PageDown, Qt::ShiftModifier);
    const int page = viewer->verticalScrollBar()->pageStep();
    expectSelection(0, page * row, "shift+pagedown");
    EXPECT_EQ(viewer->verticalScrollBar()->value(), page);
    QTest::keyClick(viewer, Qt::Key_PageUp);
    expectSelection(0, 0, "pageup");
    EXPECT_EQ(viewer->verticalScrollBar()->value(), 0);

    viewer->setSelStart(10);
    QTest::keyClick(viewer, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    expectSelection(10, n - 10, "ctrl+shift+end");
    QTest::keyClick(viewer, Qt::Key_Home, Qt::ControlModifier);
    expectSelection(0, 0, "ctrl+home");
}

TEST_F(TextViewerTest, MousePlacesTheCaretAndSelects) {
    viewer->setText(QByteArray(1000, 'A'));
    const qint64 row = rowLength();
    const int h = rowHeight();
    QWidget* port = viewer->viewport();

    QTest::mousePress(port, Qt::LeftButton, {}, QPoint(1, h / 2));
    EXPECT_EQ(viewer->selStart(), 0);
    EXPECT_EQ(viewer->selLength(), 0);
    QTest::mouseMove(port, QPoint(port->width() - 1, 2 * h + h / 2));
    QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(port->width() - 1, 2 * h + h / 2));
    EXPECT_EQ(viewer->selStart(), 0);
    EXPECT_EQ(viewer->selLength(), 3 * row);
    EXPECT_TRUE(viewer->hasFocus());

    QTest::mouseClick(port, Qt::LeftButton, Qt::ShiftModifier, QPoint(1, h + h / 2));
    EXPECT_EQ(viewer->selStart(), 0);
    EXPECT_EQ(viewer->selLength(), row);

    QTest::mouseClick(port, Qt::LeftButton, {}, QPoint(1, 3 * h + h / 2));
    EXPECT_EQ(viewer->selStart(), 3 * row);
    EXPECT_EQ(viewer->selLength(), 0);
}

// A drag held below the view scrolls down a row a tick and the selection follows the bottom edge;
// held above, it scrolls back up. Focus leaving the viewer ends the drag and its scrolling.
TEST_F(TextViewerTest, DragBeyondTheViewScrollsTowardsItUntilFocusLeaves) {
    viewer->setText(QByteArray(100000, 'A'));
    const qint64 perRow = rowLength();
    ASSERT_GT(perRow, 0);
    QWidget* port = viewer->viewport();
    QScrollBar* bar = viewer->verticalScrollBar();
    const auto send = [&](QEvent::Type type, QPoint at) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, port->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(port, &event);
    };
    const int h = rowHeight();
    const QPoint below(1, port->height() + 20), above(1, -20);

    send(QEvent::MouseButtonPress, QPoint(1, h / 2));
    send(QEvent::MouseMove, below);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() >= 3; }, 5000)) << "no scrolling down";
    send(QEvent::MouseButtonRelease, below);
    EXPECT_EQ(viewer->selStart(), 0);
    // The selection ends in the last row shown.
    const qint64 lastShown = bar->value() + port->height() / h - 1;
    EXPECT_GE(viewer->selLength(), lastShown * perRow);
    EXPECT_LE(viewer->selLength(), (lastShown + 1) * perRow);

    const int down = bar->value();
    send(QEvent::MouseButtonPress, QPoint(1, h / 2));
    send(QEvent::MouseMove, above);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() <= down - 2; }, 5000))
        << "no scrolling up";
    send(QEvent::MouseButtonRelease, above);
    EXPECT_EQ(viewer->selStart(), bar->value() * perRow);

    send(QEvent::MouseButtonPress, QPoint(1, h / 2));
    send(QEvent::MouseMove, below);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() > down; }, 5000));
    other->setFocus();
    const int atFocusOut = bar->value();
    QTest::qWait(300);
    EXPECT_EQ(bar->value(), atFocusOut) << "still scrolling after focus left";
}

// Records the area of every paint of a widget.
class PaintRecorder : public QObject {
public:
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

TEST_F(TextViewerTest, SelectionChangeRepaintsOnlyTheRowsBetweenTheEnds) {
    viewer->setText(QByteArray(20000, 'A'));
    const qint64 row = rowLength();
    const int h = rowHeight();
    viewer->setSelStart(5 * row + 3);
    QApplication::processEvents();
    PaintRecorder recorder;
    viewer->viewport()->installEventFilter(&recorder);

    QTest::keyClick(viewer, Qt::Key_Right, Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_FALSE(recorder.painted.isEmpty());
    EXPECT_LE(recorder.painted.boundingRect().height(), 2 * h);
    EXPECT_GE(recorder.painted.boundingRect().top(), 4 * h);

    recorder.painted = QRegion();
    QTest::keyClick(viewer, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(viewer, Qt::Key_Down, Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_LE(recorder.painted.boundingRect().height(), 4 * h);
    EXPECT_EQ(viewer->selLength(), 2 * row + 1);
}

// The clipboard gets the view text's own characters: Latin-1, with 0x80 as the euro sign.
TEST_F(TextViewerTest, CopyPutsTheViewTextsCharactersOnTheClipboard) {
    viewer->setText(QByteArray("A\x80"
                               "B^_\x7F"
                               "C"));
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    viewer->setFocus();

    QTest::keySequence(viewer, QKeySequence::SelectAll);
    QTest::keySequence(viewer, QKeySequence::Copy);
    EXPECT_EQ(clipboard->text(), QString::fromUtf16(u"A\u20ACB^_\u007FC"));

    viewer->setSelStart(1);
    viewer->setSelLength(2);
    viewer->copy();
    EXPECT_EQ(clipboard->text(), QString::fromUtf16(u"\u20ACB"));
}

TEST_F(TextViewerTest, SelectionStaysHighlightedWithoutFocus) {
    viewer->setText(QByteArray(1000, 'W'));
    const int h = rowHeight();
    const int w = viewer->viewport()->width();
    viewer->setFocus();
    viewer->setSelStart(0);
    viewer->setSelLength(5);
    other->setFocus();
    QApplication::processEvents();
    ASSERT_FALSE(viewer->hasFocus());

    EXPECT_EQ(viewer->selStart(), 0);
    EXPECT_EQ(viewer->selLength(), 5);
    EXPECT_GT(highlightedPixels(QRect(0, 0, w / 4, h)), 0);
    EXPECT_EQ(highlightedPixels(QRect(0, h, w, 3 * h)), 0);
}

TEST_F(TextViewerTest, RelayoutKeepsTheCaretInView) {
    const qint64 n = 200000;
    viewer->setText(QByteArray(n, 'A'));
    const qint64 wide = rowLength();
    viewer->setSelStart(n / 2);
    viewer->setSelLength(3);
    const QRect all(QPoint(0, 0), viewer->viewport()->size());
    ASSERT_GT(highlightedPixels(all), 0);

    viewer->resize(200, 150);
    QApplication::processEvents();
    EXPECT_GT(highlightedPixels(QRect(QPoint(0, 0), viewer->viewport()->size())), 0);

    QFont big = viewer->viewerFont();
    big.setPixelSize(24);
    viewer->setViewerFont(big);
    EXPECT_EQ(viewer->viewerFont().pixelSize(), 24);
    EXPECT_GT(highlightedPixels(QRect(QPoint(0, 0), viewer->viewport()->size())), 0);
    EXPECT_EQ(viewer->selStart(), n / 2);
    EXPECT_LT(rowLength(), wide);
}

TEST_F(TextViewerTest, DefaultFontIsAtariClassicChunkyOrTheBuiltInFont) {
    const QFont font = TextViewer::defaultViewerFont();
    EXPECT_EQ(font.pixelSize(), 8);
    EXPECT_EQ(viewer->viewerFont(), font);
    if (QFontDatabase::families().contains("Atari Classic Chunky")) {
        EXPECT_EQ(font.family(), "Atari Classic Chunky");
    } else {
        EXPECT_EQ(QFontInfo(font).family(), builtinFontFamily());
        EXPECT_EQ(font.styleStrategy() & QFont::NoAntialias, QFont::NoAntialias);
    }
    // A chosen size is the size drawn; the built-in font is crisp only at whole multiples of 8.
    struct Size {
        int pixels;
        bool crisp;
    };
    for (const Size size : {Size{8, true}, Size{12, false}, Size{16, true}, Size{20, false}}) {
        SCOPED_TRACE(size.pixels);
        QFont chosen(builtinFontFamily());
        chosen.setPixelSize(size.pixels);
        const QFont drawn = TextViewer::crispFont(chosen);
        EXPECT_EQ(drawn.pixelSize(), size.pixels);
        EXPECT_EQ((drawn.styleStrategy() & QFont::NoAntialias) != 0, size.crisp);
    }
    QFont inPoints(builtinFontFamily());
    inPoints.setPointSize(13);
    EXPECT_EQ(TextViewer::crispFont(inPoints).pointSize(), 13);

    // The text is drawn: a row of W's leaves ink, a row of blanks none (without the caret).
    other->setFocus();
    const QRect firstRow(0, 0, viewer->viewport()->width(), rowHeight());
    const auto inked = [&](const QByteArray& text) {
        viewer->setText(text);
        const QImage image = viewer->viewport()->grab().toImage();
        const QRgb base = viewer->palette().color(QPalette::Base).rgb();
        int count = 0;
        for (int y = firstRow.top(); y <= firstRow.bottom(); ++y)
            for (int x = firstRow.left(); x <= firstRow.right(); ++x)
                count += image.pixel(x, y) != base;
        return count;
    };
    EXPECT_GT(inked(QByteArray(50, 'W')), 0);
    EXPECT_EQ(inked(QByteArray(50, ' ')), 0);
}

// The view text as the viewer paints it in the built-in font: every code's cell holds exactly the
// pixels of its glyph source, at 8 pixels and at twice that.
TEST_F(TextViewerTest, PaintsTheBuiltInFontPixelForPixel) {
    const test::GlyphSource& source = test::glyphSource();
    ASSERT_EQ(source.error, "");
    QByteArray text;
    for (const auto& entry : source.glyphs)
        text.append(static_cast<char>(entry.first));
    other->setFocus(); // no caret
    viewer->setText(text);
    const QRgb ink = viewer->palette().color(QPalette::Text).rgb();
    const QRgb paper = viewer->palette().color(QPalette::Base).rgb();
    for (const int scale : {1, 2}) {
        viewer->setViewerFont(builtinFont(8 * scale));
        const QImage image = viewer->viewport()->grab().toImage();
        const int cell = 8 * scale;
        const int perRow = static_cast<int>(rowLength());
        viewer->setSelStart(0); // rowLength() selected a row
        ASSERT_GT(perRow, 0);
        int wrong = 0;
        std::string first;
        for (int i = 0; i < text.size(); ++i) {
            const test::Glyph& glyph = source.glyphs.at(static_cast<std::uint8_t>(text[i]));
            // Rows of perRow cells, after the viewer's left margin of 2 pixels.
            const int x0 = 2 + (i % perRow) * cell;
            const int y0 = (i / perRow) * rowHeight();
            for (int r = 0; r < 8 * scale; ++r)
                for (int c = 0; c < 8 * scale; ++c) {
                    const bool lit = glyph[r / scale][c / scale] == '#';
                    const QRgb got = image.pixel(x0 + c, y0 + r);
                    if (got != (lit ? ink : paper) && wrong++ == 0)
                        first = "code " + std::to_string(static_cast<std::uint8_t>(text[i])) +
                                " row " + std::to_string(r) + " col " + std::to_string(c);
                }
        }
        EXPECT_EQ(wrong, 0) << "scale " << scale << ", first at " << first;
    }
}

// The largest difference of one colour channel between the two images, which must be the same
// size.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

// A chosen font draws the view text as plain text: the codes where the built-in font has Atari
// shapes show the chosen font's own characters, and what the viewer paints from its cache is
// what drawing the character there would give, ink beside its cell included.
TEST_F(TextViewerTest, AChosenFontDrawsTheViewTextsOwnCharacters) {
    const QStringList families = QFontDatabase::families();
    struct Font {
        const char* family;
        bool italic;
    };
    int tried = 0;
    for (const Font f : {Font{"DejaVu Sans Mono", false}, Font{"DejaVu Serif", true}}) {
        if (!families.contains(f.family))
            continue;
        ++tried;
        QFont font(f.family);
        font.setPixelSize(19);
        font.setItalic(f.italic);
        other->setFocus(); // no caret
        viewer->setViewerFont(font);
        const QRgb paper = viewer->palette().color(QPalette::Base).rgb();
        const QFontMetrics metrics(font);
        struct Case {
            char code;
            QString character;
        };
        const Case cases[] = {{'`', "`"}, {'{', "{"}, {'}', "}"},
                              {'~', "~"}, {'f', "f"}, {'\x80', QString::fromUtf16(u"\u20AC")}};
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(f.family) + ", code " +
                         std::to_string(static_cast<std::uint8_t>(c.code)));
            // Drawn one character from the left margin, so that ink left of it shows too.
            viewer->setText(QByteArray(" ") + c.code);
            const int x = 2 + metrics.horizontalAdvance(' ');
            const QRect area(0, 0, x + 3 * metrics.horizontalAdvance(c.character), rowHeight());
            const QImage shown =
                viewer->viewport()->grab(area).toImage().convertToFormat(QImage::Format_RGB32);

            QImage expected(area.size(), QImage::Format_RGB32);
            expected.fill(paper);
            QPainter painter(&expected);
            painter.setFont(font);
            painter.setPen(viewer->palette().color(QPalette::Text));
            painter.drawText(QPointF(x, metrics.ascent()), c.character);
            painter.end();
            EXPECT_LE(largestDifference(shown, expected), 2);

            // Not another font's Atari shape.
            QImage diamond(area.size(), QImage::Format_RGB32);
            diamond.fill(paper);
            QPainter other(&diamond);
            other.setFont(font);
            other.setPen(viewer->palette().color(QPalette::Text));
            other.drawText(QPointF(x, metrics.ascent()), QString::fromUtf16(u"\u2666"));
            other.end();
            EXPECT_GT(largestDifference(shown, diamond), 64);
        }
    }
    if (tried == 0)
        GTEST_SKIP() << "no DejaVu font installed";
}

// Pixel fonts are told apart from outline fonts by their outlines: the built-in font is drawn on
// a grid of 8 pixels to the em.
TEST(DesignPixelSize, IsTheGridOfAPixelFontAndNoneForOthers) {
    EXPECT_EQ(designPixelSize(builtinFont(8)), 8);
    EXPECT_EQ(designPixelSize(builtinFont(24)), 8);
    if (QFontDatabase::families().contains("DejaVu Sans Mono")) {
        EXPECT_EQ(designPixelSize(QFont("DejaVu Sans Mono")), 0);
    }
}

} // namespace
} // namespace zebrin
