/*
 * Switches a tune's sound on and off with one button. Each start asks the source for a tune,
 * checks the song number against it, and hands a new stream to the audio output. A non-null
 * stream_ is the only record that something is playing, so it is set after the output has started.
 * The output works from a bare pointer to the stream and must be stopped before the stream is
 * freed.
 */
#include "ui/TunePlayer.h"

#include "common/Error.h"
#include "ui/Dialogs.h"
#include "ui/MaskEdit.h"
#include "ui/NumberText.h"
#include "ui/SampleStream.h"

#include <QPushButton>
#include <new>

namespace zebrin {

// A null `audio` selects the Qt output.
TunePlayer::TunePlayer(QWidget* window, std::unique_ptr<AudioOutput> audio, Dialogs& dialogs,
                       TuneSource source)
    : QObject(window), window_(window),
      audio_(audio ? std::move(audio) : std::make_unique<QtAudioOutput>()), dialogs_(dialogs),
      source_(std::move(source)) {
    // Right of "Other..." and above SEARCH: the one free room beside the list.
    button_ = new QPushButton(QStringLiteral("PLAY"), window);
    button_->setGeometry(112, 90, 41, 25);
    button_->setAutoDefault(true);
    connect(button_, &QPushButton::clicked, this, &TunePlayer::toggle);
    songField_ = new MaskEdit(2, window);
    songField_->setGeometry(156, 92, 23, 21);
    songField_->setMaskedText(QStringLiteral("1"));
    songField_->setToolTip(
        QStringLiteral("The song PLAY plays: 1 to the number of songs of the tune."));
    setPlayable(false, {});
    audio_->onLost([this] { outputLost(); });
}

TunePlayer::~TunePlayer() {
    // Members are destroyed in reverse order, stream_ before audio_, so without this the output
    // could still be using a freed stream.
    stop();
}

void TunePlayer::setPlayable(bool playable, const QString& toolTip) {
    // Stopped first, since a disabled button could no longer stop the sound.
    if (!playable)
        stop();
    button_->setEnabled(playable);
    button_->setToolTip(toolTip);
}

void TunePlayer::toggle() {
    if (isPlaying())
        stop();
    else
        play();
}

void TunePlayer::stop() {
    if (!stream_)
        return;
    audio_->stop();
    stream_.reset();
    button_->setText(QStringLiteral("PLAY"));
}

void TunePlayer::outputLost() {
    // A loss reported after playing has ended needs no message.
    if (!isPlaying())
        return;
    stop();
    dialogs_.showError(window_, QStringLiteral("Sound output lost"));
}

void TunePlayer::play() {
    QString message;
    try {
        const std::optional<PlayableTune> given = source_();
        if (!given)
            return;
        const PlayableTune& tune = *given;
        const std::optional<std::int32_t> song =
            toIntTrimmed(songField_->maskedText().toLatin1().toStdString());
        if (!song || *song < 1 || *song > tune.songs)
            throw Error("Song must be between 1 and " + std::to_string(tune.songs));
        auto stream = std::make_unique<SampleStream>(tune.sap, *song);
        if (!audio_->start(stream.get())) {
            dialogs_.showError(window_, QStringLiteral("No sound output"));
            return;
        }
        stream_ = std::move(stream);
        button_->setText(QStringLiteral("STOP"));
        return;
    } catch (const Error& e) {
        message = QString::fromStdString(e.what());
    } catch (const std::bad_alloc&) {
        message = QStringLiteral("Not enough memory");
    }
    // Shown once the try block has released the tune and the stream, which leaves more memory for
    // the dialog after a bad_alloc.
    dialogs_.showError(window_, message);
}

} // namespace zebrin
