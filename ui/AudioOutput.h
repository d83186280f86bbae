// The seam for the sound device: the window hands an AudioOutput the stream of samples to play.
// The real one is a QAudioSink on the default output; tests pass a fake that reads the stream
// itself, or has no device, or loses it.
#pragma once

#include <QAudio>
#include <QByteArray>
#include <QList>

#include <functional>
#include <memory>

class QAudioSink;
class QIODevice;
class QMediaDevices;
class QObject;

namespace zebrin {

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Starts pulling 44.1 kHz 16-bit stereo samples from `source`, which stays alive until
    // stop(). False where there is no device to play them on.
    [[nodiscard]] virtual bool start(QIODevice* source) = 0;
    virtual void stop() = 0;

    // Called, from the event loop, when the device goes while it plays: the sound server ended,
    // the device went away, or the system's default output is another one now. The output has
    // stopped by then and reads `source` no more; the next start() looks for a device afresh.
    void onLost(std::function<void()> lost) { lost_ = std::move(lost); }

protected:
    void reportLost() {
        if (lost_)
            lost_();
    }

private:
    std::function<void()> lost_;
};

// Whether a sink that changed to `state` with `error` has lost its device. A stream that runs
// dry leaves the sink idle with an underrun until more samples come: that is no loss.
[[nodiscard]] bool sinkLost(QAudio::State state, QAudio::Error error);

// Whether the output played on (by its device id) is gone, when the list of outputs changed:
// no longer listed, or no longer the default one the system plays on.
[[nodiscard]] bool outputGone(const QByteArray& playedOn, const QByteArray& defaultNow,
                              const QList<QByteArray>& listed);

// The system's default audio output.
class QtAudioOutput : public AudioOutput {
public:
    QtAudioOutput();
    ~QtAudioOutput() override;
    [[nodiscard]] bool start(QIODevice* source) override;
    void stop() override;

private:
    void watchDevices();
    void lose();

    std::unique_ptr<QObject> events_; // what the sink's and the devices' signals are bound to
    std::unique_ptr<QMediaDevices> devices_;
    std::unique_ptr<QAudioSink> sink_;
    QByteArray device_;             // the id of the device the sink plays on
    unsigned long long played_ = 0; // counts the starts, so that a late loss finds its own
};

} // namespace zebrin
