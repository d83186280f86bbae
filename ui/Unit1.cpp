// The window's handlers: the list, the selection, the song length and the font; the errors they
// end in.
#include "ui/Unit1.h"

#include "common/Allocation.h"
#include "common/Error.h"
#include "common/HexCaption.h"
#include "image/SegmentHeader.h"
#include "search/SignatureSearch.h"
#include "tune/TuneEntries.h"
#include "ui/InputWhileBusy.h"
#include "ui/MaskEdit.h"
#include "ui/NumberText.h"
#include "ui/PositionList.h"
#include "ui/QtText.h"
#include "ui/TextViewer.h"
#include "ui/TunePlayer.h"
#include "ui/ViewGlyphs.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <functional>
#include <new>

namespace zebrin {

namespace {

constexpr int kSongLengthMax = 9999;

Error listIndexError(int count) {
    return Error("List index out of bounds (" + std::to_string(count) + ")");
}

} // namespace

void TForm1::runAction(const std::function<void()>& action) {
    QString message;
    try {
        action();
        return;
    } catch (const Error& e) {
        message = QString::fromStdString(e.what());
    } catch (const std::bad_alloc&) {
        message = QStringLiteral("Not enough memory");
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    }
    dialogs_->showError(this, message);
}

namespace {

// Thrown where work handles events and finds a close asked for.
struct WorkAbandoned {};

} // namespace

void TForm1::handleEventsInWork() {
    QCoreApplication::processEvents();
    if (closeRequested_)
        throw WorkAbandoned{};
}

void TForm1::runClosable(const std::function<void()>& work) {
    try {
        work();
    } catch (const WorkAbandoned&) {
        // Nothing was replaced: the state is the one before the work.
    }
    if (closeRequested_) {
        closeRequested_ = false;
        close();
    }
}

// ---- font ------------------------------------------------------------------------------

// The font dialog's sizes are the viewer's pixels: a pixel font is crisp at whole multiples of its
// pixel size, which the dialog's points (a third more at 96 dpi) would miss. The dialog shows the
// viewer's size as its own number and the number chosen is drawn as that many pixels.
void TForm1::B_FONTClick() {
    QFont offered = RTF->viewerFont();
    if (offered.pixelSize() > 0)
        offered.setPointSize(offered.pixelSize());
    std::optional<QFont> font = dialogs_->chooseFont(this, offered);
    if (!font)
        return;
    if (font->pointSize() > 0)
        font->setPixelSize(font->pointSize());
    RTF->setViewerFont(*font);
}

// ---- position list -----------------------------------------------------------------------

void TForm1::B_searClick() {
    if (loading_ || searching_)
        return;
    player_->stop();
    runClosable([this] { searchNow(); });
}

void TForm1::searchNow() {
    runAction([&] {
        const TuneFormat format = cmc1->isChecked()   ? TuneFormat::Cmc20
                                  : cmc2->isChecked() ? TuneFormat::Cmc21aTR
                                                      : TuneFormat::Other;
        std::string custom;
        for (const QChar ch : Edit1->text())
            custom += viewCodeOf(ch.unicode());
        // The list is replaced only by a complete result: a search that runs out of memory
        // leaves the list as it was.
        beforeAllocating(LargeBuffer::Positions);
        if (format == TuneFormat::Other) {
            List1->setPositions(tunePositions(viewText(), format, custom));
            return;
        }
        // The CMC formats list the modules that carry no signature too, at their first bytes:
        // a search of the whole image, during which the window repaints and a close is taken up.
        searching_ = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct EndOfSearch {
            TForm1* form;
            ~EndOfSearch() {
                QApplication::restoreOverrideCursor();
                form->searching_ = false;
            }
        } endOfSearch{this};
        const InputWhileBusy noInput;
        PositionStore found =
            tuneEntries(viewText(), format, tuneImage(), [this] { handleEventsInWork(); });
        List1->setPositions(std::move(found));
    });
}

int TForm1::selectedEntry() const {
    const int index = List1->firstSelected();
    if (index < 0)
        throw listIndexError(List1->count());
    return index;
}

void TForm1::b_addClick() {
    runAction([&] {
        if (const auto value = toIntTrimmed(latin1(edit3->maskedText())))
            List1->addPosition(*value);
    });
}

void TForm1::b_delClick() {
    player_->stop();
    runAction([&] { List1->deleteEntry(selectedEntry()); });
}

// ---- selection and song length -----------------------------------------------------------

void TForm1::dectohex(std::int64_t position) {
    HEX->setText(QString::fromStdString(hexCaption(position)));
}

void TForm1::List1Click() {
    player_->stop();
    runAction([&] {
        const int index = selectedEntry();
        const std::int32_t p = List1->position(index);
        dectohex(p);
        ListedTune tune = tuneAt(ListPosition(p));
        // Positions whose words would lie outside the image derive no length.
        // A module recognised there is selected whole, from its first byte, whichever of its
        // entries was picked; elsewhere the words before the position propose their length.
        const std::optional<TuneWords> words = tuneWordsBefore(loaded, p);
        if (words)
            Label5->setText(QString::number(words->length()));
        else
            Label5->clear();
        const std::optional<std::int64_t> proposed =
            tune.module ? std::optional<std::int64_t>(tune.moduleLength())
            : words     ? std::optional<std::int64_t>(words->length())
                        : std::nullopt;
        if (proposed && isPlausibleSongLength(*proposed))
            Edit->setMaskedText(QString::number(*proposed));
        const auto start = static_cast<std::int32_t>(tune.selectionStart().value);
        RTF->setSelStart(start);
        selpos = start;
        showSongsOf(tune);
        picked_ = std::move(tune);
        RTF->setSelLength(toIntPrefix(latin1(Edit->maskedText())));
    });
}

void TForm1::EditChange() {
    const std::optional<std::int32_t> length = toIntTrimmed(latin1(Edit->maskedText()));
    if (!length) {
        Edit->setTextColor(QColor(255, 0, 0));
        return;
    }
    RTF->setSelLength(*length);
    Edit->setTextColor(QColor(0, 0, 0));
}

void TForm1::stepSongLength(int direction) {
    runAction([&] {
        const std::int64_t length = strToIntLeadingBlanks(latin1(Edit->maskedText()));
        const std::int64_t step = strToIntTrimmed(latin1(edit2->maskedText()));
        // The field has four places: keep the result inside them.
        const std::int64_t next =
            std::clamp<std::int64_t>(length + direction * step, 0, kSongLengthMax);
        Edit->setMaskedText(QString::number(next));
    });
}

void TForm1::b_upClick() {
    stepSongLength(+1);
}

void TForm1::b_downClick() {
    stepSongLength(-1);
}

} // namespace zebrin
