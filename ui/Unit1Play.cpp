// The window's side of PLAY: which replay routine plays, and the tune at the selected entry as
// the SAP file that would be saved for it.
#include "common/Error.h"
#include "export/SapFile.h"
#include "selection/HexCaption.h"
#include "tune/ListedModule.h"
#include "ui/PositionList.h"
#include "ui/TunePlayer.h"
#include "ui/Unit1.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QString>

namespace zebrin {

void TForm1::createPlayer(std::unique_ptr<AudioOutput> audio) {
    player_ =
        new TunePlayer(this, std::move(audio), *dialogs_, [this] { return tuneAtSelection(); });
    B_play = player_->button();
    edsong = player_->songField();
    updatePlayable();
}

void TForm1::usePlayerFrom(const std::filesystem::path& file) {
    ReplayRoutineFile found = loadCmcReplayRoutine(file);
    playerFile_ = std::move(found.bytes);
    playerRoutine_ = found.routine;
    playerFileName_ = QString::fromStdString(file.filename().string());
    updatePlayable();
}

bool TForm1::isPlaying() const {
    return player_->isPlaying();
}

void TForm1::findRoutines() {
    // Inside a load the window repaints between stretches, as while the view text is built.
    routines_ = findCmcReplayRoutines(loaded, [this] {
        if (loading_)
            QCoreApplication::processEvents();
    });
    updatePlayable();
}

void TForm1::updatePlayable() {
    const auto at = [](const CmcReplayRoutine& r) {
        return QString::fromStdString(hexCaption(r.address));
    };
    if (!routines_.empty())
        player_->setPlayable(true, QStringLiteral("Play the tune at the selected entry through "
                                                  "the CMC replay routine at %1 of this image "
                                                  "(Ctrl+P); STOP ends it.")
                                       .arg(at(routines_.front())));
    else if (playerRoutine_)
        player_->setPlayable(true, QStringLiteral("Play the tune at the selected entry through "
                                                  "the CMC replay routine at %1 of %2 (Ctrl+P); "
                                                  "STOP ends it.")
                                       .arg(at(*playerRoutine_), playerFileName_));
    else
        player_->setPlayable(false, QStringLiteral("No CMC replay routine lies in this image to "
                                                   "play a tune with; zebrin --player FILE takes "
                                                   "one from another file."));
}

PlayableTune TForm1::tuneAtSelection() const {
    const int index = List1->firstSelected();
    if (index < 0)
        throw Error("Pick the entry of a tune to play it");
    const std::optional<CmcModule> module = moduleAt(loaded, viewText(), List1->position(index));
    if (!module)
        throw Error("No CMC module lies at the selected entry");
    const bool own = !routines_.empty();
    const CmcReplayRoutine& routine = own ? routines_.front() : *playerRoutine_;
    const Bytes& routineImage = own ? loaded : playerFile_;
    return {sapFileOf(loaded, *module, routineImage, routine), std::max(module->songs, 1)};
}

} // namespace zebrin
