#include "ui/Unit1.h"

#include "common/Allocation.h"
#include "common/Error.h"
#include "common/HugePages.h"
#include "export/BinaryLoad.h"
#include "image/ViewText.h"
#include "search/SignatureSearch.h"
#include "selection/HexCaption.h"
#include "selection/TuneWords.h"
#include "tune/ListedModule.h"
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
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <new>

// The resource lives in a static library, so nothing pulls it in unless it is named here; the
// macro must stand outside any namespace.
static void initIconResource() {
    Q_INIT_RESOURCE(icons);
}

namespace zebrin {

TForm1* Form1 = nullptr;

namespace {

constexpr int kSongLengthMax = 9999;

QFont sansSerif(int pixels, bool bold = false) {
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

Error listIndexError(int count) {
    return Error("List index out of bounds (" + std::to_string(count) + ")");
}

template <typename W> W* place(W* widget, int left, int top, int width, int height) {
    widget->setGeometry(left, top, width, height);
    return widget;
}

QIcon programIcon() {
    initIconResource();
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    return icon;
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

TForm1::TForm1(std::unique_ptr<Dialogs> dialogs, QWidget* parent,
               std::unique_ptr<AudioOutput> audio)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      dialogs_(dialogs ? std::move(dialogs) : std::make_unique<QtDialogs>()) {
    setWindowTitle(QStringLiteral("ZEBRIN 8.6.2002"));
    setFont(sansSerif(11));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setFixedSize(540, 498);
    setWindowIcon(programIcon());
    move(onScreenPosition(QRect(QPoint(214, 121), size()), screen()->availableGeometry()));
    createControls();
    createPlayer(std::move(audio));
    setTabOrder();
    createShortcuts();
    setToolTips();
    setAcceptDrops(true);
}

TForm1::~TForm1() {
    player_->stop();
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::createControls() {
    auto button = [this](const char* text, int l, int t, int w, int h, void (TForm1::*handler)()) {
        auto* b = place(new QPushButton(QString::fromLatin1(text), this), l, t, w, h);
        // Enter presses the focused button, as Space does.
        b->setAutoDefault(true);
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    auto label = [this](const char* text, int l, int t, int w, int h) {
        return place(new QLabel(QString::fromLatin1(text), this), l, t, w, h);
    };

    Label1 = label("Zebrin", 200, 0, 243, 29);
    Label1->setFont(sansSerif(23, true));
    Label4 = label("Atari CMC tune ripper", 320, 28, 187, 16);
    Label4->setFont(sansSerif(13, true));

    B_load = button("LOAD", 16, 8, 41, 25, &TForm1::B_loadClick);
    B_SAVE = button("SAVE", 64, 8, 41, 25, &TForm1::B_SAVEClick);
    B_FONT = button("FONT", 112, 8, 41, 25, &TForm1::B_FONTClick);

    cmc1 = place(new QRadioButton(QStringLiteral("CMC 2.0"), this), 16, 56, 145, 17);
    cmc2 = place(new QRadioButton(QStringLiteral("CMC 2.1aTR"), this), 16, 72, 145, 17);
    cmc3 = place(new QRadioButton(QStringLiteral("Other..."), this), 16, 88, 89, 17);
    cmc1->setChecked(true);

    B_sear = button("SEARCH", 8, 120, 57, 25, &TForm1::B_searClick);
    B_sear->setEnabled(false);
    Edit1 = place(new QLineEdit(this), 72, 120, 105, 21);

    HEX = label("$FFFF", 48, 144, 89, 25);
    HEX->setAlignment(Qt::AlignCenter);
    HEX->setFont(sansSerif(19));
    QPalette teal = HEX->palette();
    teal.setColor(QPalette::WindowText, QColor(0, 128, 128));
    HEX->setPalette(teal);

    List1 = place(new PositionList(this), 8, 168, 169, 233);
    connect(List1, &PositionList::clicked, this, &TForm1::List1Click);
    // Which entries hold a tune, told as they are shown.
    List1->setEntryDescriber([this](std::int32_t position) {
        const EntryNote note = entryNote(loaded, viewText(), position, routines_, &map_);
        return PositionModel::Look{QString::fromStdString(note.text), !note.module};
    });

    b_add = button("ADD", 8, 408, 33, 25, &TForm1::b_addClick);
    edit3 = place(new MaskEdit(5, this), 48, 408, 49, 21);
    b_del = button("DEL", 144, 408, 33, 25, &TForm1::b_delClick);

    Label2 = label("Song length:", 24, 440, 60, 13);
    b_up = button("+", 96, 440, 41, 17, &TForm1::b_upClick);
    Label3 = label("Step:", 152, 440, 25, 13);
    Edit = place(new MaskEdit(4, this), 40, 460, 31, 21);
    Edit->setMaskedText(QStringLiteral("3500"));
    connect(Edit, &MaskEdit::maskedTextChanged, this, &TForm1::EditChange);
    // Up and Down in the song length field step it as "+" and "-" do.
    connect(Edit, &MaskEdit::stepKeyPressed, this,
            [this](int direction) { direction > 0 ? b_upClick() : b_downClick(); });
    edit2 = place(new MaskEdit(2, this), 152, 460, 23, 21);
    edit2->setMaskedText(QStringLiteral("1"));
    b_down = button("-", 96, 464, 41, 17, &TForm1::b_downClick);
    Label5 = label("Label5", 88, 480, 65, 17);

    RTF = place(new TextViewer(this), 192, 48, 337, 441);
    RTF->setText(QByteArrayLiteral("RTF"));
    connect(RTF, &TextViewer::copyFailed, this,
            [this] { dialogs_->showError(this, QStringLiteral("Not enough memory")); });

    // Lies over the top of the viewer while shown.
    pbar = place(new QProgressBar(this), 200, 56, 305, 17);
    pbar->setRange(0, 100);
    pbar->setValue(0);
    pbar->setTextVisible(false);
    pbar->setFocusPolicy(Qt::NoFocus);
    pbar->hide();

    for (QLabel* l : {Label1, Label4, HEX, Label2, Label3, Label5})
        l->setFocusPolicy(Qt::NoFocus);
    // Labels grow to their text, as on the platform the layout was drawn for: where the window's
    // font is wider than the one it was drawn with, no caption is cut off.
    for (QLabel* l : {Label1, Label4, Label2, Label3, Label5})
        l->resize(std::max(l->width(), l->sizeHint().width()), l->height());
}

void TForm1::setTabOrder() {
    QWidget* const order[] = {B_load, B_SAVE, B_FONT, List1,  B_sear, Edit,  RTF,
                              cmc1,   cmc2,   b_up,   b_down, edit2,  Edit1, cmc3,
                              b_add,  b_del,  edit3,  B_play, edsong};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

// Each shortcut runs the same handler as its button.
void TForm1::createShortcuts() {
    auto shortcut = [this](QKeySequence keys, QWidget* owner, Qt::ShortcutContext context,
                           auto handler) {
        auto* s = new QShortcut(keys, owner);
        s->setContext(context);
        // Shortcuts are matched before any event filter sees the key, so the load's own
        // refusal of input does not reach them.
        connect(s, &QShortcut::activated, this, [this, handler] {
            if (!loading_)
                std::invoke(handler, this);
        });
    };
    shortcut(QKeySequence::Open, this, Qt::WindowShortcut, &TForm1::B_loadClick);
    shortcut(QKeySequence::Save, this, Qt::WindowShortcut, &TForm1::B_SAVEClick);
    shortcut(QKeySequence::Find, this, Qt::WindowShortcut, [](TForm1* form) {
        if (form->B_sear->isEnabled())
            form->B_searClick();
    });
    shortcut(QKeySequence(Qt::Key_Delete), List1, Qt::WidgetShortcut, &TForm1::b_delClick);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this, Qt::WindowShortcut, [](TForm1* form) {
        if (form->B_play->isEnabled())
            form->player_->toggle();
    });
    connect(edit3, &QLineEdit::returnPressed, this, &TForm1::b_addClick);
}

void TForm1::setToolTips() {
    const std::pair<QWidget*, const char*> tips[] = {
        {B_load,
         "Load a memory image file (Ctrl+O); a file longer than 64 bytes has its header skipped."},
        {B_SAVE, "Save the marked stretch as an Atari binary load file (Ctrl+S)."},
        {B_FONT, "Choose the font the image is shown in."},
        {cmc1, "Search for CMC 2.0 tunes: each position is one before the signature."},
        {cmc2, "Search for CMC 2.1aTR tunes: each position is the signature's own."},
        {cmc3, "Search for the four characters typed in the field beside SEARCH."},
        {B_sear, "Search the image for the chosen signature (Ctrl+F)."},
        {Edit1, "The signature to search for with Other...: its first four characters count."},
        {HEX, "The selected position in hexadecimal."},
        {List1, "The positions found. Pick one to select its tune; Delete removes it."},
        {b_add, "Add the position typed beside it to the list (Enter in the field)."},
        {edit3, "A position to add to the list by hand, in decimal."},
        {b_del, "Remove the selected position from the list (Delete)."},
        {b_up, "Lengthen the song by the step."},
        {b_down, "Shorten the song by the step."},
        {Edit, "The song length: the number of bytes saved from the position on."},
        {edit2, "The step by which + and - change the song length."},
        {Label5, "The length read from the two words before the position."},
        {RTF, "The image, one character per byte. Ctrl+C copies the selection."},
    };
    for (const auto& [widget, tip] : tips)
        widget->setToolTip(QString::fromLatin1(tip));
}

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

std::uint16_t TForm1::ch2dec(std::uint8_t first, std::uint8_t second) const {
    return zebrin::ch2dec(first, second);
}

void TForm1::List1Click() {
    player_->stop();
    runAction([&] {
        const int index = selectedEntry();
        const std::int32_t p = List1->position(index);
        dectohex(p);
        // Positions whose words would lie outside the image derive no length.
        // A module recognised there proposes the length that ends the selection at its last
        // byte; elsewhere the words before the position propose theirs.
        const std::optional<CmcModule> module = moduleAt(loaded, viewText(), p, &map_);
        const std::optional<TuneWords> words = tuneWordsBefore(loaded, p);
        if (words)
            Label5->setText(QString::number(words->length()));
        else
            Label5->clear();
        const std::optional<std::int64_t> proposed =
            module  ? std::optional<std::int64_t>(lengthToModuleEnd(*module, p))
            : words ? std::optional<std::int64_t>(words->length())
                    : std::nullopt;
        if (proposed && isPlausibleSongLength(*proposed))
            Edit->setMaskedText(QString::number(*proposed));
        RTF->setSelStart(p);
        selpos = p;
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
