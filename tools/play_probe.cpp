// Plays the first tune of an image through the real window and its sample stream, read by an
// output that takes the samples at a multiple of their real pace, and prints the longest time
// the window went without handling its events and without repainting while it played, and its
// resident memory when the song started and when it ended.
// Usage: play_probe IMAGE [minutes of song, default 10] [pace, default 60 times real time]
#include "PauseGaps.h"
#include "ScriptedDialogs.h"
#include "play/SapRenderer.h"
#include "ui/AudioOutput.h"
#include "ui/PositionList.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QIODevice>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using zebrin::tools::Gaps;

// Reads the stream every few milliseconds as a device playing `pace` times faster would.
class PacedOutput : public zebrin::AudioOutput {
public:
    PacedOutput(double pace, long long* frames) : pace_(pace), frames_(frames) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { pull(); });
    }
    bool start(QIODevice* source) override {
        source_ = source;
        clock_.start();
        timer_.start(10);
        return true;
    }
    void stop() override {
        timer_.stop();
        source_ = nullptr;
    }

private:
    void pull() {
        const auto due =
            static_cast<long long>(clock_.nsecsElapsed() / 1e9 * zebrin::kSampleRate * pace_);
        std::vector<char> buffer(4096 * zebrin::kChannels * 2);
        while (source_ && *frames_ < due) {
            const qint64 got = source_->read(buffer.data(), static_cast<qint64>(buffer.size()));
            if (got <= 0)
                break; // the renderer is behind: read on at the next tick
            *frames_ += got / (zebrin::kChannels * 2);
        }
    }

    double pace_;
    long long* frames_;
    QIODevice* source_ = nullptr;
    QElapsedTimer clock_;
    QTimer timer_;
};

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "Usage: play_probe IMAGE [minutes] [pace]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const double minutes = argc > 2 ? std::atof(argv[2]) : 10;
    const double pace = argc > 3 ? std::atof(argv[3]) : 60;
    QApplication app(argc, argv);
    long long frames = 0;
    zebrin::TForm1 form(std::make_unique<zebrin::ScriptedDialogs>(QString::fromLocal8Bit(argv[1])),
                        nullptr, std::make_unique<PacedOutput>(pace, &frames));
    form.show();
    form.B_loadClick();
    form.B_searClick();
    // The first entry whose tooltip tells of a module.
    for (int row = 0; row < form.List1->count() && form.List1->firstSelected() < 0; ++row)
        if (form.List1->model()
                ->data(form.List1->model()->index(row, 0), Qt::ToolTipRole)
                .toString()
                .startsWith(QStringLiteral("CMC module")))
            form.List1->selectEntry(row);
    if (form.List1->firstSelected() < 0 || !form.B_play->isEnabled()) {
        std::fprintf(stderr, "no tune with a replay routine to play in %s\n", argv[1]);
        return 1;
    }

    const auto songFrames = static_cast<long long>(minutes * 60 * zebrin::kSampleRate);
    QElapsedTimer clock;
    Gaps events(clock), paints(clock);
    long startKiB = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        events.mark();
        form.update();
        if (frames >= songFrames)
            app.quit();
    });
    QTimer::singleShot(0, [&] {
        form.B_play->click();
        startKiB = residentKiB();
        clock.start();
        events.mark();
        paints.mark();
        app.installEventFilter(&paints);
        tick.start();
    });
    app.exec();
    const long endKiB = residentKiB();
    const bool played = form.isPlaying();
    form.B_play->click();

    std::printf("played %.1f minutes of song in %.1f s\n",
                static_cast<double>(frames) / zebrin::kSampleRate / 60,
                static_cast<double>(clock.nsecsElapsed()) / 1e9);
    std::printf("longest gap: %.1f ms between events handled, %.1f ms between repaints\n",
                events.longestMs(), paints.longestMs());
    std::printf("resident memory: %ld KiB when the song started, %ld KiB at its end\n", startKiB,
                endKiB);
    return played ? 0 : 1;
}
