// A sound output that plays nothing: it records what the window asked of it and hands the test
// the stream it was given, so that a test reads the samples the window plays; a test may take
// its device away while it plays.
#pragma once

#include "WindowFixture.h"
#include "ui/AudioOutput.h"

#include <QIODevice>

#include <functional>
#include <memory>

namespace zebrin::test {

// What the window asked of its sound device.
struct AudioLog {
    bool device = true;
    int starts = 0;
    int stops = 0;
    QIODevice* source = nullptr;
    // Takes the device away while it plays, as a sound server that ends does: the output reads
    // the stream no more and tells the window. Nothing while nothing plays.
    std::function<void()> loseDevice;
};

class FakeAudio : public AudioOutput {
public:
    explicit FakeAudio(std::shared_ptr<AudioLog> log) : log_(std::move(log)) {
        log_->loseDevice = [this] { lose(); };
    }
    ~FakeAudio() override { log_->loseDevice = nullptr; }
    FakeAudio(const FakeAudio&) = delete;
    FakeAudio& operator=(const FakeAudio&) = delete;

    bool start(QIODevice* source) override {
        ++log_->starts;
        if (log_->device)
            log_->source = source;
        return log_->device;
    }
    void stop() override {
        ++log_->stops;
        log_->source = nullptr;
    }

private:
    void lose() {
        if (!log_->source)
            return;
        log_->source = nullptr;
        reportLost();
    }

    std::shared_ptr<AudioLog> log_;
};

// The log, made before the window that is given its output.
struct HeldAudioLog {
    std::shared_ptr<AudioLog> audio = std::make_shared<AudioLog>();
};

// A window whose sound goes to a FakeAudio, its log in `audio`.
class AudioWindowTest : protected HeldAudioLog, public WindowTest {
protected:
    AudioWindowTest() : WindowTest(std::make_unique<FakeAudio>(audio)) {}
};

} // namespace zebrin::test
