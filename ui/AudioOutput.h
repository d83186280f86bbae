// The seam for the sound device: the window hands an AudioOutput the stream of samples to play.
// The real one is a QAudioSink on the default output; tests pass a fake that reads the stream
// itself, or has no device.
#pragma once

#include <memory>

class QAudioSink;
class QIODevice;

namespace zebrin {

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Starts pulling 44.1 kHz 16-bit stereo samples from `source`, which stays alive until
    // stop(). False where there is no device to play them on.
    [[nodiscard]] virtual bool start(QIODevice* source) = 0;
    virtual void stop() = 0;
};

// The system's default audio output.
class QtAudioOutput : public AudioOutput {
public:
    QtAudioOutput();
    ~QtAudioOutput() override;
    [[nodiscard]] bool start(QIODevice* source) override;
    void stop() override;

private:
    std::unique_ptr<QAudioSink> sink_;
};

} // namespace zebrin
