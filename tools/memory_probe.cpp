// Loads a large image into the window offscreen and prints the peak memory it took. With
// "search" the image is nothing but "cmc " signatures, and SEARCH then lists one position for
// every four bytes (16,777,216 of them for 64 MiB): the memory the search and the list take on
// top of the loaded image is printed as well.
// Usage: memory_probe [search] [MiB]   (run it under /usr/bin/time -v for the kernel's own figure)
#include "ScriptedDialogs.h"
#include "ui/PositionList.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>

namespace {

long peakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A "VmRSS" or "VmHWM" line of /proc/self/status, in KiB; -1 where there is none.
long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::atol(line.c_str() + prefix.size());
    return -1;
}

// From here on VmHWM is the peak since this call (Linux 4.0 and later).
bool resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int arg = 1;
    const bool search = argc > arg && std::strcmp(argv[arg], "search") == 0;
    if (search)
        ++arg;
    const long mib = argc > arg ? std::atol(argv[arg]) : search ? 64 : 16;
    const auto path = std::filesystem::temp_directory_path() / "zebrin-memory-probe.bin";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        std::mt19937 gen(7);
        std::vector<char> block(1 << 20);
        for (std::size_t i = 0; search && i < block.size(); ++i)
            block[i] = "cmc "[i % 4];
        out.write(std::string(64, '\0').data(), 64);
        for (long i = 0; i < mib; ++i) {
            for (auto& b : block)
                if (!search)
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
    const bool whole = form.loaded.size() == static_cast<std::size_t>(mib) << 20;
    if (!search)
        return whole ? 0 : 1;

    // SEARCH as the user presses it (CMC 2.0 is chosen), until the list is painted.
    const long before = statusKiB("VmRSS");
    const bool peakReset = resetPeak();
    form.B_searClick();
    form.grab();
    QApplication::processEvents();
    const long searchPeak = peakReset ? statusKiB("VmHWM") : peakKiB();
    const long entries = form.List1->count();
    constexpr long kBudgetKiB = 200 * 1000 * 1000 / 1024;
    std::printf("search: %ld entries listed\n", entries);
    std::printf("RSS before the search %ld KiB, peak during it %ld KiB%s: %ld KiB on top\n", before,
                searchPeak, peakReset ? "" : " (the process's peak)", searchPeak - before);
    std::printf("peak RSS of the whole run %ld KiB\n", peakKiB());
    std::printf("budget 200 MB on top of the loaded image = %ld KiB: %s\n", kBudgetKiB,
                searchPeak - before <= kBudgetKiB ? "met" : "NOT met");
    return whole && entries == mib * (1 << 20) / 4 ? 0 : 1;
}
