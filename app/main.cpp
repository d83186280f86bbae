// Zebrin: finds CMC tunes in an Atari 8-bit memory image and saves them as binary load files.
#include "ui/Unit1.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Zebrin");
    QGuiApplication::setDesktopFileName("io.github.zebrin.Zebrin");
    zebrin::TForm1 window;
    zebrin::Form1 = &window;
    window.show();
    return QApplication::exec();
}
