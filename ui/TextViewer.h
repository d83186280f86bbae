// The viewer of the view text: read-only, wraps at its width, paints only the rows in view,
// keeps its selection visible without focus and always shows its vertical scroll bar.
#pragma once

#include "ui/GlyphCache.h"
#include "ui/TextLayout.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QByteArray>
#include <QFont>
#include <QImage>

#include <optional>

namespace zebrin {

class TextViewer : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TextViewer(QWidget* parent = nullptr);
    ~TextViewer() override;

    // Replaces the whole text (view text codes 0x20 to 0x80); the bytes are shared, not copied.
    // The selection becomes empty at offset 0.
    void setText(const QByteArray& text);
    const QByteArray& text() const;

    // Empties the selection and puts the caret at `start` (clamped to the text).
    void setSelStart(qint64 start);
    // Selects `length` characters from the selection start (clamped to the text); the caret goes
    // to the selection's end and is scrolled into view.
    void setSelLength(qint64 length);
    qint64 selStart() const;
    qint64 selLength() const;
    // Where the caret stands: the selection's end it was moved to.
    [[nodiscard]] qint64 caret() const { return caret_; }
    QByteArray selectedText() const;

    // The font all of the text is drawn in.
    void setViewerFont(const QFont& font);
    QFont viewerFont() const;

    // "Atari Classic Chunky" at 8 pixels where it is installed, else the built-in font.
    [[nodiscard]] static QFont defaultViewerFont();
    // `font` at the size it has. A pixel font (designPixelSize) is drawn without smoothing or
    // hinting at whole multiples of its design size and antialiased at other sizes; any other
    // font is drawn as it is.
    [[nodiscard]] static QFont crispFont(const QFont& font);

public slots:
    // Puts the selection on the clipboard; throws std::bad_alloc, changing nothing, when its text
    // cannot be had in memory.
    void copy() const;

signals:
    void selectionChanged();
    // Ctrl+C found no memory for the selection's text; the clipboard is as it was.
    void copyFailed();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void measureFont();
    void relayout();
    void updateScrollRange();
    qint64 firstRow() const;
    qint64 visibleRows() const;
    qint64 caretRow() const;
    int caretX() const;
    void scrollToCaret();
    // Moves the caret, extending the selection from its anchor or emptying it; `atRowEnd` shows
    // a caret on a row boundary at the end of the earlier row.
    void moveCaret(qint64 pos, bool extend, bool atRowEnd = false);
    void setSelection(qint64 anchor, qint64 caret, bool atRowEnd);
    void updateRows(qint64 from, qint64 to);
    // The caret position under a viewport point, and whether it lies at the end of its row.
    std::pair<qint64, bool> positionAt(QPoint point) const;
    // Paints `row` into the device rows [topDev, bottomDev) of the frame.
    void drawRow(qint64 row, int topDev, int bottomDev);

    QByteArray text_;
    QFont font_;
    TextLayout layout_;
    // Rows are painted into the frame from pre-rendered cells and the frame is then drawn in one
    // go: drawing text glyph by glyph was most of the time from opening a file to seeing it.
    GlyphCache glyphs_;
    QImage frame_;
    int rowHeight_ = 1;
    int layoutWidth_ = -1;

    qint64 anchor_ = 0;
    qint64 caret_ = 0;
    bool caretAtRowEnd_ = false;
    // The x that vertical moves aim for, so a short row does not pull the caret left for good.
    std::optional<int> goalX_;
    bool dragging_ = false;
    QPoint dragPoint_;
    QBasicTimer autoScroll_;
};

} // namespace zebrin
