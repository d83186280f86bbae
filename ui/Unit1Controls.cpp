// The window's making: its controls in their places, the tab order, the shortcuts and the
// tooltips.
#include "ui/Unit1.h"

#include "ui/EntryText.h"
#include "ui/MaskEdit.h"
#include "ui/PositionList.h"
#include "ui/ScreenPlacement.h"
#include "ui/TextViewer.h"
#include "ui/TunePlayer.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>

// The resource lives in a static library, so nothing pulls it in unless it is named here; the
// macro must stand outside any namespace.
static void initIconResource() {
    Q_INIT_RESOURCE(icons);
}

namespace zebrin {

namespace {

QFont sansSerif(int pixels, bool bold = false) {
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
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

    // Between the buttons and the search choices, the one free strip left of the viewer.
    Label7 = label("FASTPLAY", 16, 39, 90, 13);
    Label7->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edfast = place(new MaskEdit(3, this), 112, 35, 31, 21);
    connect(edfast, &MaskEdit::maskedTextChanged, this, &TForm1::edfastChange);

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
    // Teal as painted: the window's button-coloured background would otherwise make the label
    // paint in the button text's colour.
    QPalette teal = HEX->palette();
    teal.setColor(QPalette::WindowText, QColor(0, 128, 128));
    HEX->setPalette(teal);
    HEX->setForegroundRole(QPalette::WindowText);

    List1 = place(new PositionList(this), 8, 168, 169, 233);
    connect(List1, &PositionList::clicked, this, &TForm1::List1Click);
    // Which entries hold a tune, told as they are shown.
    List1->setEntryDescriber([this](std::int32_t position) {
        const ListedTune tune = tuneAt(ListPosition(position));
        return PositionModel::Look{entryToolTip(tune), !tune.module};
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
    // Above the viewer, left of the credit line: empty unless a disk image or archive is loaded.
    Label6 = label("", 192, 30, 126, 16);

    RTF = place(new TextViewer(this), 192, 48, 337, 441);
    RTF->setText(QByteArrayLiteral("RTF"));
    connect(RTF, &TextViewer::selectionChanged, this, &TForm1::showPartAtCaret);
    connect(RTF, &TextViewer::copyFailed, this,
            [this] { dialogs_->showError(this, QStringLiteral("Not enough memory")); });

    // Lies over the top of the viewer while shown.
    pbar = place(new QProgressBar(this), 200, 56, 305, 17);
    pbar->setRange(0, 100);
    pbar->setValue(0);
    pbar->setTextVisible(false);
    pbar->setFocusPolicy(Qt::NoFocus);
    pbar->hide();

    for (QLabel* l : {Label1, Label4, HEX, Label2, Label3, Label5, Label7})
        l->setFocusPolicy(Qt::NoFocus);
    // Labels grow to their text, as on the platform the layout was drawn for: where the window's
    // font is wider than the one it was drawn with, no caption is cut off.
    for (QLabel* l : {Label1, Label4, Label2, Label3, Label5})
        l->resize(std::max(l->width(), l->sizeHint().width()), l->height());
}

void TForm1::setTabOrder() {
    QWidget* const order[] = {B_load, B_SAVE, B_FONT, List1,  B_sear, Edit,  RTF,
                              cmc1,   cmc2,   b_up,   b_down, edit2,  Edit1, cmc3,
                              b_add,  b_del,  edit3,  B_play, edsong, edfast};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

// Each shortcut runs the same handler as its button.
void TForm1::createShortcuts() {
    auto shortcut = [this](QKeySequence keys, QWidget* owner, Qt::ShortcutContext context,
                           auto handler) {
        auto* s = new QShortcut(keys, owner);
        s->setContext(context);
        // Shortcuts are matched before any event filter sees the key, so the refusal of input
        // during a load or a search does not reach them.
        connect(s, &QShortcut::activated, this, [this, handler] {
            if (!loading_ && !searching_)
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
        {edfast, "The scanlines from one play call to the next, for the tunes of a file that "
                 "is no SAP file (a SAP file tells its own); empty: once a frame (312). PLAY "
                 "plays at it; 156 makes the tune DMC, saved as .dmc."},
        {Label7, "The rate PLAY plays at where the loaded file tells none."},
    };
    for (const auto& [widget, tip] : tips)
        widget->setToolTip(QString::fromLatin1(tip));
}

} // namespace zebrin
