// The window's side of PLAY: which replay routine plays and at what rate, and the tune at the
// selected entry as the SAP file that would be saved for it.
#include "common/Error.h"
#include "common/HexCaption.h"
#include "export/TuneFiles.h"
#include "tune/SongFlow.h"
#include "ui/MaskEdit.h"
#include "ui/NumberText.h"
#include "ui/PositionList.h"
#include "ui/QtText.h"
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
    songFieldTip_ = edsong->toolTip();
    updatePlayable();
}

void TForm1::showSongsOf(const ListedTune& tune) {
    QString tip = songFieldTip_;
    if (tune.module) {
        const std::vector<SongTime> times = songTimes(tune);
        for (std::size_t i = 0; i < times.size(); ++i)
            tip += QStringLiteral("\nSong %1: %2%3")
                       .arg(i + 1)
                       .arg(QString::fromStdString(times[i].time),
                            times[i].loops ? QStringLiteral(", then again from where it loops")
                                           : QString());
        edsong->setMaskedText(QString::number(sapSongs(*tune.module, tune.sapTags).first + 1));
    }
    edsong->setToolTip(tip);
}

void TForm1::usePlayerFrom(const std::filesystem::path& file) {
    playerFile_ = loadCmcReplayRoutine(file);
    playerFileName_ = QString::fromStdString(file.filename().string());
    if (picked_) // played by this routine now, where the image has none of its own
        picked_ = tuneAt(ListPosition(static_cast<std::int32_t>(picked_->entry.value)));
    updatePlayable();
}

void TForm1::takePlayerFrom(const std::filesystem::path& file) {
    runAction([&] { usePlayerFrom(file); });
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
        return QString::fromStdString(hexCaption(r.address.value));
    };
    if (!routines_.empty())
        player_->setPlayable(true, QStringLiteral("Play the tune at the selected entry through "
                                                  "the CMC replay routine at %1 of this image "
                                                  "(Ctrl+P); STOP ends it.")
                                       .arg(at(routines_.front())));
    else if (playerFile_)
        player_->setPlayable(true, QStringLiteral("Play the tune at the selected entry through "
                                                  "the CMC replay routine at %1 of %2 (Ctrl+P); "
                                                  "STOP ends it.")
                                       .arg(at(playerFile_->routine), playerFileName_));
    else
        player_->setPlayable(!loaded.empty(),
                             QStringLiteral("No CMC replay routine lies in this image: PLAY "
                                            "asks for a file that holds one and plays with "
                                            "it for the rest of the session (zebrin "
                                            "--player FILE takes one at start)."));
}

TuneImage TForm1::tuneImage() const {
    return TuneImage{.bytes = loaded,
                     .map = map_,
                     .routines = routines_,
                     .player =
                         playingRoutine(loaded, routines_, playerFile_ ? &*playerFile_ : nullptr),
                     .parts = parts_,
                     .fastplay = fastplay_};
}

ListedTune TForm1::tuneAt(ListPosition position) const {
    return listedTune(tuneImage(), offsetOf(position));
}

void TForm1::edfastChange() {
    const QString text = edfast->maskedText();
    const std::optional<std::int32_t> n = toIntTrimmed(latin1(text));
    const bool given = n && *n >= 1 && *n <= kScanlinesPerFrame;
    // A rate the SAP format has no place for counts as none, and shows so.
    const bool valid = given || text.trimmed().isEmpty();
    edfast->setTextColor(valid ? QColor(0, 0, 0) : QColor(255, 0, 0));
    fastplay_ = given ? std::optional<int>(*n) : std::nullopt;
    // The tune picked plays at the new rate, as saved at it.
    if (picked_)
        picked_ = tuneAt(ListPosition(static_cast<std::int32_t>(picked_->entry.value)));
}

const ListedTune& TForm1::pickedTune() {
    if (!picked_)
        picked_ = tuneAt(ListPosition(selpos));
    return *picked_;
}

bool TForm1::ensurePlayer() {
    if (pickedTune().player)
        return true;
    const std::optional<QString> file = dialogs_->openFileName(this);
    if (!file)
        return false;
    usePlayerFrom(toPath(*file));
    return picked_ && picked_->player;
}

// PLAY plays the tune SAVE saves: the one picked at the selected entry.
std::optional<PlayableTune> TForm1::tuneAtSelection() {
    if (List1->firstSelected() < 0 || !picked_)
        throw Error("Pick the entry of a tune to play it");
    if (!picked_->module)
        throw noModuleAtEntry();
    if (!ensurePlayer())
        return std::nullopt;
    return PlayableTune{tuneSapFile(*picked_), sapSongs(*picked_->module, picked_->sapTags).count};
}

} // namespace zebrin
