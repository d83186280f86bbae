// Zebrin: finds CMC tunes in an Atari 8-bit memory image and saves them as binary load files.
// `zebrin [--player ROUTINE] [FILE]` opens the window, and loads FILE into it as LOAD would.
#include "ui/Unit1.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

namespace {

constexpr const char* kUsage =
    "Usage: zebrin [--player ROUTINE] [FILE]\n"
    "Opens the Zebrin window; FILE, a memory image, is loaded at once.\n"
    "  --player ROUTINE  PLAY uses the CMC replay routine in the file ROUTINE\n"
    "                    for images that hold none of their own\n"
    "  --help            shows this text\n"
    "  --version         shows the version\n";

// A file named on the command line, argument `index` once Qt has taken its own options out of
// argv; on POSIX systems the name is taken as the bytes given, which need not be UTF-8.
std::filesystem::path fileArgument(char** argv, int index) {
#ifdef _WIN32
    (void)argv;
    return std::filesystem::path(QCoreApplication::arguments().value(index).toStdWString());
#else
    return std::filesystem::path(argv[index]);
#endif
}

} // namespace

int main(int argc, char** argv) {
    // Answered before Qt starts, so that they need no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("zebrin %s\n", ZEBRIN_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("Zebrin");
    QApplication::setApplicationVersion(QStringLiteral(ZEBRIN_VERSION));
    QGuiApplication::setDesktopFileName("io.github.zebrin.Zebrin");
    // What is left once Qt has taken its own options: --player ROUTINE, then at most one file.
    int next = 1;
    std::optional<std::filesystem::path> player;
    if (next + 1 < argc && std::strcmp(argv[next], "--player") == 0) {
        player = fileArgument(argv, next + 1);
        next += 2;
    }
    if (argc - next > 1 || (argc - next == 1 && argv[next][0] == '-')) {
        if (argc - next == 1)
            std::fprintf(stderr, "zebrin: unknown option %s\n", argv[next]);
        std::fputs(kUsage, stderr);
        return 2;
    }

    zebrin::TForm1 window;
    window.show();
    // Once the window is up, so that a message about the routine's file or the image has the
    // window to stand on, and a slow file keeps no window from showing.
    std::optional<std::filesystem::path> file;
    if (next < argc)
        file = fileArgument(argv, next);
    QTimer::singleShot(0, &window, [&window, player, file] {
        if (player)
            window.takePlayerFrom(*player);
        if (file)
            window.loadFile(*file);
    });
    return QApplication::exec();
}
