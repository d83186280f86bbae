// Loads a large image into the window and prints the longest time the window went without
// handling its events and without repainting, from LOAD until the image is shown: every 5 ms a
// timer asks for a repaint of the whole window, as an uncovered or resized window would. Usage:
// repaint_probe [MiB]   (default 1536; offscreen unless a platform is set)
#include "PauseGaps.h"
#include "ScriptedDialogs.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using zebrin::tools::Gaps;

void writeImage(const std::filesystem::path& path, long mib) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<std::uint64_t> block((std::size_t{1} << 20) / sizeof(std::uint64_t));
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    out.write(std::string(64, '\0').data(), 64);
    for (long i = 0; i < mib; ++i) {
        for (auto& word : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(block.size() * sizeof(std::uint64_t)));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const long mib = argc > 1 ? std::atol(argv[1]) : 1536;
    const auto path = std::filesystem::temp_directory_path() / "zebrin-repaint-probe.bin";
    writeImage(path, mib);

    QApplication app(argc, argv);
    zebrin::TForm1 form(
        std::make_unique<zebrin::ScriptedDialogs>(QString::fromStdString(path.string())));
    form.show();
    QApplication::processEvents();

    QElapsedTimer clock;
    Gaps events(clock), paints(clock);
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        events.mark();
        form.update();
    });
    QTimer::singleShot(0, [&] {
        clock.start();
        events.mark();
        paints.mark();
        app.installEventFilter(&paints);
        tick.start();
        form.B_loadClick();
        form.repaint();
        events.mark();
        paints.mark();
        app.quit();
    });
    app.exec();
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    std::filesystem::remove(path);

    std::printf("image: %ld MiB (%zu bytes loaded) in %.2f s\n", mib, form.loaded.size(), seconds);
    std::printf("longest gap: %.1f ms between events handled (%ld), %.1f ms between repaints "
                "(%ld)\n",
                events.longestMs(), events.count(), paints.longestMs(), paints.count());
    return form.loaded.size() == static_cast<std::size_t>(mib) << 20 ? 0 : 1;
}
