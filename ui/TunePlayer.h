// PLAY and its song field: plays the tune at the window's selected entry through a replay
// routine, as the SAP file SAVE would write, and stops it again. The window says what to play;
// this piece owns the two controls, the sound's stream and the audio output.
#pragma once

#include "ui/AudioOutput.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPushButton;
class QWidget;

namespace zebrin {

class Dialogs;
class MaskEdit;
class SampleStream;

// What PLAY plays: a SAP file and how many songs its tune holds.
struct PlayableTune {
    std::vector<std::uint8_t> sap;
    int songs = 1;
};

class TunePlayer : public QObject {
    Q_OBJECT
public:
    // Called at each PLAY: the tune to play, nothing where the user declined (nothing is said),
    // or an Error saying why there is none.
    using TuneSource = std::function<std::optional<PlayableTune>()>;

    // Makes the button and the field on `window`, in room the window's layout leaves free.
    TunePlayer(QWidget* window, std::unique_ptr<AudioOutput> audio, Dialogs& dialogs,
               TuneSource source);
    ~TunePlayer() override;

    [[nodiscard]] QPushButton* button() const { return button_; }
    [[nodiscard]] MaskEdit* songField() const { return songField_; }
    [[nodiscard]] bool isPlaying() const { return stream_ != nullptr; }

    // Whether there is a routine to play with, and the tooltip that tells which, or why not.
    void setPlayable(bool playable, const QString& toolTip);

    // PLAY, or STOP while playing.
    void toggle();
    void stop();

private:
    void play();
    // The device went while the tune played: stopped as STOP would, and told.
    void outputLost();

    QWidget* window_;
    std::unique_ptr<AudioOutput> audio_;
    Dialogs& dialogs_;
    TuneSource source_;
    QPushButton* button_;
    MaskEdit* songField_;
    std::unique_ptr<SampleStream> stream_;
};

} // namespace zebrin
