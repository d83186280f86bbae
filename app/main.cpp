// Zebrin: finds CMC tunes in an Atari 8-bit memory image and saves them as binary load files.
// `zebrin [FILE]` opens the window, and loads FILE into it as LOAD would.
#include "ui/Unit1.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

constexpr const char* kUsage = "Usage: zebrin [FILE]\n"
                               "Opens the Zebrin window; FILE, a memory image, is loaded at once.\n"
                               "  --help     shows this text\n"
                               "  --version  shows the version\n";

// The file named on the command line. Qt has taken its own options out of argv by now; on POSIX
// systems the name is taken as the bytes given, which need not be UTF-8.
std::filesystem::path fileArgument(const char* arg) {
#ifdef _WIN32
    return std::filesystem::path(QCoreApplication::arguments().value(1).toStdWString());
#else
    return std::filesystem::path(arg);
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
    // What is left once Qt has taken its own options: at most one file.
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        if (argc == 2)
            std::fprintf(stderr, "zebrin: unknown option %s\n", argv[1]);
        std::fputs(kUsage, stderr);
        return 2;
    }

    zebrin::TForm1 window;
    zebrin::Form1 = &window;
    window.show();
    if (argc == 2) {
        const std::filesystem::path file = fileArgument(argv[1]);
        // Once the window is up, so that a message about the file has the window to stand on.
        QTimer::singleShot(0, &window, [&window, file] { window.loadFile(file); });
    }
    return QApplication::exec();
}
