// The digit-place field. QLineEdit only draws the places, moves the cursor and selects; every
// change of the places goes through changePlaces, so the field never holds anything but digits
// and blanks and the change signal fires exactly when the places change.
#include "ui/MaskEdit.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QtMath>

#include <algorithm>
#include <optional>

namespace zebrin {

namespace {

constexpr QChar blank = u' ';
constexpr QChar emptyPlaceMark = u'_';
// QLineEdit keeps this many pixels between its contents rectangle and the text on either side.
constexpr int kLineEditMargin = 2;
constexpr int kSmallestFontPixels = 6;

// The widest text the field can hold: every place showing the widest character it can show.
qreal widestText(const QFont& font, int places) {
    const QFontMetricsF metrics(font);
    qreal widest = 0;
    for (const QChar c : QStringLiteral("0123456789-_ "))
        widest = std::max(widest, metrics.horizontalAdvance(c));
    return widest * places;
}

int pixelSizeOf(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

// Any decimal digit, so digits committed by an input method in another script count as well.
std::optional<QChar> asDigit(QChar c) {
    if (c.category() != QChar::Number_DecimalDigit)
        return std::nullopt;
    return QChar(u'0' + c.digitValue());
}

bool isTypingKey(const QKeyEvent* event) {
    if (event->text().isEmpty() || !event->text().front().isPrint())
        return false;
    const auto modifiers =
        event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier);
    // Ctrl+Alt is AltGr on some keyboards and does type characters.
    return modifiers != Qt::ControlModifier && modifiers != Qt::MetaModifier;
}

} // namespace

MaskEdit::MaskEdit(int places, QWidget* parent)
    : QLineEdit(parent), places_(std::max(0, places)), masked_(places_, blank) {
    setDragEnabled(false);
    setAcceptDrops(false);
    setInputMethodHints(Qt::ImhDigitsOnly);
    updating_ = true;
    setText(shownText());
    updating_ = false;
    connect(this, &QLineEdit::textChanged, this, &MaskEdit::adoptForeignText);
    requestedFont_ = font();
}

void MaskEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    fitPlaces();
}

void MaskEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (fitting_)
        return;
    if (event->type() == QEvent::FontChange)
        requestedFont_ = font();
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitPlaces();
}

// The laid-out sizes were drawn for a font whose digits are narrower than those of the fonts
// that stand in for it, and a line edit scrolls a text that does not fit, so one place would be
// cut off. The line edit's own margins inside the frame are given back first, as far as needed;
// only where that is not enough does the font get smaller.
void MaskEdit::fitPlaces() {
    fitting_ = true;
    QStyleOptionFrame option;
    initStyleOption(&option);
    const int contents =
        style()->subElementRect(QStyle::SE_LineEditContents, &option, this).width();
    const int cursor = style()->pixelMetric(QStyle::PM_TextCursorWidth, &option, this);
    const auto needed = [&](const QFont& f) { return qCeil(widestText(f, places_)) + cursor; };
    const auto room = [&](int margin) { return contents - 2 * margin - 2 * kLineEditMargin; };

    QFont fitted = requestedFont_;
    int margin = 0;
    while (margin > -kLineEditMargin && needed(fitted) > room(margin))
        --margin;
    for (int pixels = pixelSizeOf(fitted);
         needed(fitted) > room(margin) && pixels > kSmallestFontPixels;)
        fitted.setPixelSize(--pixels);
    setTextMargins(margin, 0, margin, 0);
    if (fitted != font())
        setFont(fitted);
    fitting_ = false;
}

void MaskEdit::setMaskedText(const QString& text) {
    QString kept;
    for (QChar c : text) {
        // A minus sign can come from a step below zero; it is kept as the action wrote it.
        if ((c >= u'0' && c <= u'9') || c == blank || c == u'-')
            kept += c;
    }
    if (kept.size() > places_)
        kept = kept.right(places_);
    else
        kept = kept.rightJustified(places_, blank);
    changePlaces(kept, cursorPosition());
}

void MaskEdit::setTextColor(const QColor& color) {
    QPalette shades = palette();
    shades.setColor(QPalette::Text, color);
    setPalette(shades);
}

QColor MaskEdit::textColor() const {
    return palette().color(QPalette::Active, QPalette::Text);
}

void MaskEdit::keyPressEvent(QKeyEvent* event) {
    const Range selected = selectedPlaces();
    const int cursor = cursorPosition();
    const int selectedEnd = selected.start + selected.length;

    if (event == QKeySequence::Paste) {
        pastePlaces(QGuiApplication::clipboard()->text());
    } else if (event == QKeySequence::Cut) {
        cutPlaces();
    } else if (event == QKeySequence::Copy) {
        copyPlaces();
    } else if (event == QKeySequence::Undo || event == QKeySequence::Redo) {
        // Overwriting places has no history worth replaying; swallowing the keys keeps the line
        // edit's own history from writing arbitrary text back.
    } else if (event == QKeySequence::DeleteStartOfWord) {
        if (selected.length > 0)
            blankRange(selected.start, selectedEnd, selected.start);
        else
            blankRange(0, cursor, 0);
    } else if (event == QKeySequence::DeleteEndOfWord || event == QKeySequence::DeleteEndOfLine) {
        if (selected.length > 0)
            blankRange(selected.start, selectedEnd, selected.start);
        else
            blankRange(cursor, places_, cursor);
    } else if (event == QKeySequence::DeleteCompleteLine) {
        blankRange(0, places_, 0);
    } else if (event->key() == Qt::Key_Backspace) {
        if (selected.length > 0)
            blankRange(selected.start, selectedEnd, selected.start);
        else if (cursor > 0)
            blankRange(cursor - 1, cursor, cursor - 1);
    } else if (event == QKeySequence::Delete) {
        if (selected.length > 0)
            blankRange(selected.start, selectedEnd, selected.start);
        else
            blankRange(cursor, std::min(cursor + 1, places_), cursor);
    } else if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) &&
               event->modifiers() == Qt::NoModifier) {
        emit stepKeyPressed(event->key() == Qt::Key_Up ? +1 : -1);
    } else if (isTypingKey(event)) {
        for (QChar c : event->text())
            typeCharacter(c);
    } else {
        // Moving, selecting, and the keys that belong to the parent (Enter, Escape).
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
}

void MaskEdit::focusInEvent(QFocusEvent* event) {
    editing_ = true;
    refreshShown();
    QLineEdit::focusInEvent(event);
}

void MaskEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A context menu of this field takes the focus for a moment while editing goes on.
    if (event->reason() != Qt::PopupFocusReason) {
        editing_ = false;
        refreshShown();
    }
}

void MaskEdit::inputMethodEvent(QInputMethodEvent* event) {
    for (QChar c : event->commitString())
        typeCharacter(c);
    event->accept();
}

void MaskEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    const bool selected = hasSelectedText();
    QAction* cut = menu.addAction(tr("Cu&t"));
    cut->setEnabled(selected);
    connect(cut, &QAction::triggered, this, [this] { cutPlaces(); });
    QAction* copy = menu.addAction(tr("&Copy"));
    copy->setEnabled(selected);
    connect(copy, &QAction::triggered, this, [this] { copyPlaces(); });
    QAction* paste = menu.addAction(tr("&Paste"));
    paste->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    connect(paste, &QAction::triggered, this,
            [this] { pastePlaces(QGuiApplication::clipboard()->text()); });
    QAction* remove = menu.addAction(tr("Delete"));
    remove->setEnabled(selected);
    connect(remove, &QAction::triggered, this, [this] {
        const Range range = selectedPlaces();
        blankRange(range.start, range.start + range.length, range.start);
    });
    menu.addSeparator();
    QAction* all = menu.addAction(tr("Select All"));
    connect(all, &QAction::triggered, this, &QLineEdit::selectAll);
    menu.exec(event->globalPos());
}

void MaskEdit::mouseReleaseEvent(QMouseEvent* event) {
    // The line edit would insert the X11 selection on a middle click; put it place by place.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (event->button() == Qt::MiddleButton && clipboard->supportsSelection()) {
        setCursorPosition(cursorPositionAt(event->position().toPoint()));
        pastePlaces(clipboard->text(QClipboard::Selection));
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

MaskEdit::Range MaskEdit::selectedPlaces() const {
    if (hasSelectedText())
        return {selectionStart(), selectionLength()};
    return {cursorPosition(), 0};
}

void MaskEdit::typeCharacter(QChar c) {
    QChar place = blank;
    if (const auto digit = asDigit(c))
        place = *digit;
    else if (c != blank)
        return;
    const Range selected = selectedPlaces();
    if (selected.length == 0 && selected.start >= places_)
        return;
    QString changed = masked_;
    changed.replace(selected.start, selected.length, QString(selected.length, blank));
    changed[selected.start] = place;
    changePlaces(changed, selected.start + 1);
}

void MaskEdit::blankRange(int from, int to, int cursorAfter) {
    QString changed = masked_;
    if (to > from)
        changed.replace(from, to - from, QString(to - from, blank));
    changePlaces(changed, cursorAfter);
}

void MaskEdit::pastePlaces(const QString& text) {
    const Range selected = selectedPlaces();
    QString changed = masked_;
    changed.replace(selected.start, selected.length, QString(selected.length, blank));
    int place = selected.start;
    for (QChar c : text) {
        if (place >= places_)
            break;
        if (const auto digit = asDigit(c))
            changed[place++] = *digit;
    }
    changePlaces(changed, place);
}

void MaskEdit::copyPlaces() const {
    const Range selected = selectedPlaces();
    if (selected.length > 0)
        QGuiApplication::clipboard()->setText(masked_.mid(selected.start, selected.length));
}

void MaskEdit::cutPlaces() {
    const Range selected = selectedPlaces();
    if (selected.length == 0)
        return;
    copyPlaces();
    blankRange(selected.start, selected.start + selected.length, selected.start);
}

void MaskEdit::changePlaces(const QString& places, int cursor) {
    const bool changed = places != masked_;
    masked_ = places;
    updating_ = true;
    const QString shown = shownText();
    if (text() != shown)
        setText(shown);
    setCursorPosition(std::clamp(cursor, 0, places_));
    updating_ = false;
    if (changed)
        emit maskedTextChanged(masked_);
}

QString MaskEdit::shownText() const {
    QString shown = masked_;
    if (editing_)
        shown.replace(blank, emptyPlaceMark);
    return shown;
}

void MaskEdit::refreshShown() {
    const QString shown = shownText();
    if (text() == shown)
        return;
    const int cursor = cursorPosition();
    const bool selected = hasSelectedText();
    const int start = selectionStart();
    const int length = selectionLength();
    updating_ = true;
    setText(shown);
    if (!selected)
        setCursorPosition(cursor);
    else if (cursor == start)
        setSelection(start + length, -length);
    else
        setSelection(start, length);
    updating_ = false;
}

void MaskEdit::adoptForeignText(const QString& text) {
    if (updating_)
        return;
    QString places = text;
    places.replace(emptyPlaceMark, blank);
    setMaskedText(places);
}

} // namespace zebrin
