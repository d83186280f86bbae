// Loads a large image into the window offscreen and prints the peak memory it took.
// Usage: memory_probe [MiB]   (run it under /usr/bin/time -v for the kernel's own figure)
#include "ScriptedDialogs.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/resource.h>

namespace {

long peakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const long mib = argc > 1 ? std::atol(argv[1]) : 16;
    const auto path = std::filesystem::temp_directory_path() / "zebrin-memory-probe.bin";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        std::mt19937 gen(7);
        std::vector<char> block(1 << 20);
        out.write(std::string(64, '\0').data(), 64);
        for (long i = 0; i < mib; ++i) {
            for (auto& b : block)
                b = static_cast<char>(gen());
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }

    QApplication app(argc, argv);
    const long baseline = peakKiB();
    zebrin::TForm1 form(
        std::make_unique<zebrin::ScriptedDialogs>(QString::fromStdString(path.string())));
    form.show();
    QApplication::processEvents();
    const long windowOnly = peakKiB();
    form.B_loadClick();
    form.grab(); // paint once with the image in the viewer
    QApplication::processEvents();
    const long loaded = peakKiB();
    std::filesystem::remove(path);

    std::printf("image: %ld MiB (%zu bytes loaded)\n", mib, form.loaded.size());
    std::printf("peak RSS: after QApplication %ld KiB, with the window %ld KiB, with the image "
                "%ld KiB\n",
                baseline, windowOnly, loaded);
    std::printf("budget 2 x image + 40 MB = %ld KiB: %s\n",
                2 * mib * 1024 + 40 * 1000 * 1000 / 1024,
                loaded <= 2 * mib * 1024 + 40 * 1000 * 1000 / 1024 ? "met" : "NOT met");
    return form.loaded.size() == static_cast<std::size_t>(mib) << 20 ? 0 : 1;
}
