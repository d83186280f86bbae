// The window's handlers: loading, the list, the selection and the song length.
#include "ui/Unit1.h"

#include "common/Allocation.h"
#include "common/Error.h"
#include "common/HexCaption.h"
#include "common/HugePages.h"
#include "image/ViewText.h"
#include "search/SignatureSearch.h"
#include "selection/TuneWords.h"
#include "ui/Dialogs.h"
#include "ui/MaskEdit.h"
#include "ui/NumberText.h"
#include "ui/PositionList.h"
#include "ui/QtText.h"
#include "ui/ScreenPlacement.h"
#include "ui/TextViewer.h"
#include "ui/TunePlayer.h"
#include "ui/ViewGlyphs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <new>

namespace zebrin {

TForm1* Form1 = nullptr;

namespace {

constexpr int kSongLengthMax = 9999;

Error listIndexError(int count) {
    return Error("List index out of bounds (" + std::to_string(count) + ")");
}

// While a load runs, the window repaints but takes no input: a click or a key made then is
// dropped, so it neither starts an action inside the load nor runs once the load is over.
class InputDuringLoad : public QObject {
public:
    InputDuringLoad() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputDuringLoad() override {
        // What arrived since the last progress step is dropped too.
        QCoreApplication::processEvents();
        QCoreApplication::instance()->removeEventFilter(this);
    }
    InputDuringLoad(const InputDuringLoad&) = delete;
    InputDuringLoad& operator=(const InputDuringLoad&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        return event->isInputEvent() || QObject::eventFilter(watched, event);
    }
};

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

// ---- image and view text -----------------------------------------------------------------

void TForm1::B_loadClick() {
    if (const std::optional<QString> name = dialogs_->openFileName(this))
        loadFile(toPath(*name));
}

void TForm1::loadFile(const std::filesystem::path& file) {
    if (loading_)
        return;
    player_->stop();
    runAction([&] {
        loading_ = true;
        pbar->setValue(0);
        pbar->show();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct EndOfLoad {
            TForm1* form;
            ~EndOfLoad() {
                QApplication::restoreOverrideCursor();
                form->pbar->hide();
                form->loading_ = false;
            }
        } endOfLoad{this};
        const InputDuringLoad noInput;

        // The window repaints at every new percentage, and at least every few frames while the
        // percentage stands still (a large image takes a while per percent).
        QElapsedTimer sinceEvents;
        sinceEvents.start();
        Bytes skipped;
        Bytes image = loadImage(
            file,
            [this, &sinceEvents](int percent) {
                if (percent == pbar->value() && sinceEvents.elapsed() < 20)
                    return;
                pbar->setValue(percent);
                QCoreApplication::processEvents();
                sinceEvents.restart();
            },
            HeaderRule::Skip, &skipped);
        AddressMap map = mapLoadedImage(skipped, image);

        // Only a complete read replaces the state, and both fields together.
        std::swap(loaded, image);
        try {
            spracuj();
        } catch (...) {
            std::swap(loaded, image);
            throw;
        }
        map_ = std::move(map);
        picked_.reset();
        loadedFile_ = file;
        saveNameProposed_ = false;
        List1->clearEntries();
        B_sear->setEnabled(true);
        findRoutines();
    });
    if (closeRequested_) {
        closeRequested_ = false;
        close();
    }
}

void TForm1::spracuj() {
    beforeAllocating(LargeBuffer::ViewText);
    QByteArray text(static_cast<qsizetype>(loaded.size()), Qt::Uninitialized);
    adviseHugePages(text.data(), static_cast<std::size_t>(text.size()));
    // Built in stretches; inside a load the window repaints between them and the bar moves on
    // from where the read left it to its end.
    constexpr std::size_t kStretch = std::size_t{4} << 20;
    const std::size_t size = loaded.size();
    const int barFrom = pbar->value();
    for (std::size_t from = 0; from < size; from += kStretch) {
        const std::size_t n = std::min(kStretch, size - from);
        buildViewText(std::span<const std::uint8_t>(loaded).subspan(from, n),
                      std::span<char>(text.data() + from, n));
        if (loading_ && size > kStretch) {
            const auto built = static_cast<double>(from + n) / static_cast<double>(size);
            pbar->setValue(barFrom + static_cast<int>((100 - barFrom) * built));
            QCoreApplication::processEvents();
        }
    }
    // The viewer takes the text first: if it cannot, `viewtext` stays the text it shows.
    RTF->setText(text);
    viewtext = std::move(text);
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Once shown, the frame is known: where the screen is too small for the laid-out place,
    // the window moves just enough to lie on it.
    if (QScreen* where = screen()) {
        const QPoint onScreen = onScreenPosition(frameGeometry(), where->availableGeometry());
        if (onScreen != frameGeometry().topLeft())
            move(onScreen);
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (loading_) {
        // Taken up when the load has finished.
        closeRequested_ = true;
        event->ignore();
        return;
    }
    player_->stop();
    QWidget::closeEvent(event);
}

// A file dropped on the window loads as one chosen in the open dialog.
void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!loading_ && !urls.isEmpty() && urls.constFirst().isLocalFile())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    QList<QUrl> files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << url;
    if (loading_ || files.isEmpty())
        return;
    event->acceptProposedAction();
    // The drop is answered first, so that the program it came from is not kept waiting while
    // the file loads.
    const QUrl first = files.constFirst();
    const qsizetype count = files.size();
    QTimer::singleShot(0, this, [this, first, count] {
        loadFile(localFilePath(first));
        if (count > 1)
            dialogs_->showInfo(
                this, QStringLiteral("%1 files were dropped; only the first was loaded: %2")
                          .arg(count)
                          .arg(QDir::toNativeSeparators(first.toLocalFile())));
    });
}

void TForm1::B_FONTClick() {
    if (const std::optional<QFont> font = dialogs_->chooseFont(this, RTF->viewerFont()))
        RTF->setViewerFont(*font);
}

// ---- position list -----------------------------------------------------------------------

void TForm1::B_searClick() {
    player_->stop();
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
        PositionStore found = tunePositions(viewText(), format, custom);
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
        // A module recognised there proposes the length that ends the selection at its last
        // byte; elsewhere the words before the position propose theirs.
        const std::optional<TuneWords> words = tuneWordsBefore(loaded, p);
        if (words)
            Label5->setText(QString::number(words->length()));
        else
            Label5->clear();
        const std::optional<std::int64_t> proposed =
            tune.module ? std::optional<std::int64_t>(tune.lengthToModuleEnd())
            : words     ? std::optional<std::int64_t>(words->length())
                        : std::nullopt;
        if (proposed && isPlausibleSongLength(*proposed))
            Edit->setMaskedText(QString::number(*proposed));
        RTF->setSelStart(p);
        selpos = p;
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
