// The viewer of the view text: read-only, wraps at its width, paints only the rows in view,
// keeps its selection visible without focus and always shows its vertical scroll bar.
#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QFont>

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
    QByteArray selectedText() const;

    // The font all of the text is drawn in.
    void setViewerFont(const QFont& font);
    QFont viewerFont() const;

public slots:
    void copy() const;

signals:
    void selectionChanged();
    // ... (private implementation: see TextViewer.cpp)
};

} // namespace zebrin
