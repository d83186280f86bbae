// A field of a fixed number of digit places. An empty place is a blank, shown as '_' while the
// field has focus. A number set by an action stands right-aligned with leading blanks; digits
// typed by the user stay in the places where they were typed.
#pragma once

#include <QColor>
#include <QLineEdit>
#include <QString>

namespace zebrin {

class MaskEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit MaskEdit(int places, QWidget* parent = nullptr);

    int places() const { return places_; }

    // The field's text: exactly places() characters, digits and blanks.
    QString maskedText() const { return masked_; }

    // Sets the text as an action does: the digits and blanks of `text`, right-aligned with
    // leading blanks; a longer text keeps its last places() characters.
    void setMaskedText(const QString& text);

    void setTextColor(const QColor& color);
    QColor textColor() const;

signals:
    // Whenever the places change, by typing or by setMaskedText; never when they stay the same.
    void maskedTextChanged(const QString& text);
    // Up (+1) or Down (-1) pressed in the field.
    void stepKeyPressed(int direction);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    // Paste, cut, drop: handled place by place as typing is.
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The selected places, or an empty range at the cursor.
    struct Range {
        int start;
        int length;
    };
    Range selectedPlaces() const;

    void typeCharacter(QChar c);
    void blankRange(int from, int to, int cursorAfter);
    void pastePlaces(const QString& text);
    void copyPlaces() const;
    void cutPlaces();

    // The one way the places change: updates the display, puts the cursor, emits on a change.
    void changePlaces(const QString& places, int cursor);
    QString shownText() const;
    // Redraws the places (after a focus change) keeping the cursor and the selection.
    void refreshShown();
    // A text put into the line edit by any other path is taken as an action's text.
    void adoptForeignText(const QString& text);
    // Makes every place visible at the field's size: the text margins first, then the font.
    void fitPlaces();

    int places_;
    QString masked_;
    bool editing_ = false;
    bool updating_ = false;
    bool fitting_ = false;
    QFont requestedFont_; // the font asked for, before fitPlaces made it smaller
};

} // namespace zebrin
