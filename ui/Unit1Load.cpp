// The window's loading: LOAD and a file dropped on the window, the view text, and the window's
// showing and closing, which a running load bears on.
#include "ui/Unit1.h"

#include "common/Allocation.h"
#include "common/HugePages.h"
#include "containers/JoinedImage.h"
#include "image/ViewText.h"
#include "ui/Dialogs.h"
#include "ui/InputWhileBusy.h"
#include "ui/NotesBox.h"
#include "ui/PositionList.h"
#include "ui/QtText.h"
#include "ui/ScreenPlacement.h"
#include "ui/TextViewer.h"
#include "ui/TunePlayer.h"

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
#include <QScreen>
#include <QTimer>
#include <QUrl>

namespace zebrin {

void TForm1::B_loadClick() {
    if (const std::optional<QString> name = dialogs_->openFileName(this))
        loadFile(toPath(*name));
}

void TForm1::loadFile(const std::filesystem::path& file) {
    if (loading_ || searching_)
        return;
    player_->stop();
    runClosable([&] { loadFileNow(file); });
}

void TForm1::loadFileNow(const std::filesystem::path& file) {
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
        const InputWhileBusy noInput;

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
                handleEventsInWork();
                sinceEvents.restart();
            },
            HeaderRule::Skip, &skipped);
        // A disk image, cartridge or archive shows the files it holds, whole; a file whose
        // content tells where its bytes lay (binary load, SAP, state file, RAM dump) its bytes
        // whole; any other file its bytes after the header.
        AddressMap map;
        std::vector<ImagePart> parts;
        std::vector<std::string> notes;
        std::optional<LoadedContainer> container =
            unpackLoadedFile(skipped, image, [this, &sinceEvents] {
                if (sinceEvents.elapsed() < 20)
                    return;
                handleEventsInWork();
                sinceEvents.restart();
            });
        if (container)
            notes = std::move(container->notes);
        // A container that gives nothing is shown as the file it is.
        if (container && !container->joined.parts.empty()) {
            image = std::move(container->joined.bytes);
            parts = std::move(container->joined.parts);
        } else if (std::optional<AddressMap> whole = mapShownWhole(skipped, image)) {
            // The file tells where each of its bytes lay: it is shown from its first byte.
            image.insert(image.begin(), skipped.begin(), skipped.end());
            map = std::move(*whole);
        } else {
            map = mapLoadedImage(skipped, image);
        }

        // Only a complete read replaces the state, and both fields together.
        std::swap(loaded, image);
        try {
            spracuj();
        } catch (...) {
            std::swap(loaded, image);
            throw;
        }
        map_ = std::move(map);
        parts_ = std::move(parts);
        picked_.reset();
        loadedFile_ = file;
        saveNameProposed_ = false;
        List1->clearEntries();
        B_sear->setEnabled(true);
        findRoutines();
        showPartAtCaret();
        if (!notes.empty()) {
            // Only the first are listed: the box is built in time for what it shows.
            QStringList lines;
            const auto listed = std::min<std::size_t>(notes.size(), NotesBox::kListed);
            for (std::size_t k = 0; k < listed; ++k)
                lines << QString::fromStdString(notes[k]);
            dialogs_->showNotes(this,
                                notesHeading(fromPath(file.filename()),
                                             static_cast<qsizetype>(notes.size()), lines.size()),
                                lines);
        }
    });
}

void TForm1::showPartAtCaret() {
    // A selection lies in the file it starts in (a module selected whole ends where its file
    // does); at the end of the text the caret stands after the last file's last byte.
    const qint64 where = RTF->selLength() > 0 ? RTF->selStart() : RTF->caret();
    const qint64 at = std::min<qint64>(where, static_cast<qint64>(loaded.size()) - 1);
    const ImagePart* part = partAt(parts_, ImageOffset(at));
    if (!part) {
        Label6->clear();
        Label6->setToolTip({});
        return;
    }
    const QString name = QString::fromStdString(part->name) +
                         (part->deleted ? QStringLiteral(" (deleted)") : QString());
    Label6->setText(Label6->fontMetrics().elidedText(name, Qt::ElideLeft, Label6->width()));
    Label6->setToolTip(name);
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
            handleEventsInWork();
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
    if (loading_ || searching_) {
        // Taken up where the load or the search next handles events: it ends there, and the
        // window closes.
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
    if (!loading_ && !searching_ && !urls.isEmpty() && urls.constFirst().isLocalFile())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    QList<QUrl> files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << url;
    if (loading_ || searching_ || files.isEmpty())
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

} // namespace zebrin
