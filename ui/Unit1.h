// The main window: every control, one handler per control event, and the tool's state
// (the image, its view text and the selected position).
#pragma once

#include "image/AddressMap.h"
#include "image/ImageLoader.h"
#include "tune/CmcReplayRoutine.h"
#include "tune/ListedTune.h"
#include "ui/AudioOutput.h"
#include "ui/Dialogs.h"

#include <QByteArray>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace zebrin {

class MaskEdit;
class PositionList;
class TextViewer;
class TunePlayer;
struct PlayableTune;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Without `dialogs` the window uses the real Qt dialogs, without `audio` the default sound
    // output.
    explicit TForm1(std::unique_ptr<Dialogs> dialogs = nullptr, QWidget* parent = nullptr,
                    std::unique_ptr<AudioOutput> audio = nullptr);
    ~TForm1() override;

    // The controls, named by role.
    QLabel* Label1;
    QLabel* Label4;
    QPushButton* B_load;
    QPushButton* B_SAVE;
    QPushButton* B_FONT;
    QRadioButton* cmc1;
    QRadioButton* cmc2;
    QRadioButton* cmc3;
    QPushButton* B_sear;
    QLineEdit* Edit1;
    QLabel* HEX;
    PositionList* List1;
    QPushButton* b_add;
    MaskEdit* edit3;
    QPushButton* b_del;
    QLabel* Label2;
    QPushButton* b_up;
    QLabel* Label3;
    MaskEdit* Edit;
    MaskEdit* edit2;
    QPushButton* b_down;
    QLabel* Label5;
    QLabel* Label6; // the file of a disk image or archive the caret lies in
    TextViewer* RTF;
    QProgressBar* pbar;
    QPushButton* B_play;
    MaskEdit* edsong;
    QLabel* Label7;
    MaskEdit* edfast; // the scanlines between play calls where the loaded file tells none

    // The state.
    Bytes loaded;
    QByteArray viewtext;
    std::int32_t selpos = 0;

    // Shared by the handlers.
    void spracuj();
    void dectohex(std::int64_t position);

    bool isLoading() const { return loading_; }
    bool isSearching() const { return searching_; }

    // LOAD after its dialog: loads the file of that name (also a file dropped on the window).
    void loadFile(const std::filesystem::path& file);

    // PLAY plays through the replay routine in `file` where the image holds none of its own.
    // Throws Error when the file cannot be read or holds no routine.
    void usePlayerFrom(const std::filesystem::path& file);
    // The same, a file that holds no routine told in the window's error box.
    void takePlayerFrom(const std::filesystem::path& file);
    [[nodiscard]] bool isPlaying() const;

public slots:
    void B_loadClick();
    void B_SAVEClick();
    void B_FONTClick();
    void B_searClick();
    void List1Click();
    void EditChange();
    void b_upClick();
    void b_downClick();
    void b_addClick();
    void b_delClick();
    void edfastChange();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The view text as characters, for the core's functions.
    [[nodiscard]] std::string_view viewText() const {
        return {viewtext.constData(), static_cast<std::size_t>(viewtext.size())};
    }

    void createControls();
    void setTabOrder();
    void createShortcuts();
    void setToolTips();
    // LOAD's and SEARCH's work, which handles events on its way.
    void loadFileNow(const std::filesystem::path& file);
    void searchNow();
    // Runs work that handles events on its way (handleEventsInWork): a close asked for ends it
    // where it next handles them, the state as it was, and the window closes after it.
    void runClosable(const std::function<void()>& work);
    void handleEventsInWork();
    // Runs one action; an error it throws ends it and is shown in the error box.
    void runAction(const std::function<void()>& action);
    void stepSongLength(int direction);
    int selectedEntry() const; // the lowest selected index; throws when none is
    // PLAY's part of the window, in Unit1Play.cpp.
    void createPlayer(std::unique_ptr<AudioOutput> audio);
    void findRoutines();
    void showPartAtCaret();
    void updatePlayable();
    // The song field for the tune picked: each song's length in its tooltip, and the song a
    // player starts with in it.
    void showSongsOf(const ListedTune& tune);
    // Whether the picked tune has a routine to play it: where none is at hand, one from a file
    // the user chooses, kept for the session; false where the user chooses none.
    bool ensurePlayer();
    // The tune PLAY plays, with a routine as ensurePlayer gives it; nothing where there is none.
    [[nodiscard]] std::optional<PlayableTune> tuneAtSelection();

    // The one value of the tune at an entry: made where an entry is described or picked, read
    // by the tooltip, the pick, SAVE and its question, and PLAY.
    // The image loaded as the core reads its tunes: bytes, map, routines, parts.
    [[nodiscard]] TuneImage tuneImage() const;
    [[nodiscard]] ListedTune tuneAt(ListPosition position) const;
    // The tune at `selpos`, as picked, or made for it where nothing was picked since the load.
    [[nodiscard]] const ListedTune& pickedTune();

    // SAVE's part of the window, in Unit1Save.cpp: the address the stretch is saved for, asked
    // where a module made for another lies at it; nothing when cancelled.
    [[nodiscard]] std::optional<AtariAddress> saveAddress(const ListedTune& tune);
    // The name SAVE proposes, as the dialog shows it and as the file's bytes: a name that is not
    // valid in the system's encoding is saved under the bytes it came from where the user keeps it.
    struct Proposal {
        QString shown;
        std::filesystem::path path;
    };
    [[nodiscard]] Proposal proposedSaveName(const ListedTune& tune, AtariAddress address) const;

    std::unique_ptr<Dialogs> dialogs_;
    // Where the bytes of `loaded` lay in memory, as the loaded file tells, and that file. A disk
    // image or archive is shown as the files it holds, one after another: `parts_`, each with
    // its own map.
    AddressMap map_;
    std::vector<ImagePart> parts_;
    std::filesystem::path loadedFile_;
    bool saveNameProposed_ = false;        // the save dialog opened since the last load
    std::filesystem::path lastSaveFolder_; // where the last save went, once one has
    TunePlayer* player_ = nullptr;
    std::vector<CmcReplayRoutine> routines_; // those of the loaded image
    // The routine given with --player, in the bytes of its file.
    std::optional<ReplayRoutineFile> playerFile_;
    QString playerFileName_;
    QString songFieldTip_;             // the song field's own tooltip, before a tune's songs
    std::optional<ListedTune> picked_; // the tune at `selpos`, for the image loaded
    std::optional<int> fastplay_;      // as `edfast` gives it
    bool loading_ = false;
    bool searching_ = false;
    bool closeRequested_ = false;
};

} // namespace zebrin
