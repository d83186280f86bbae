// Takes the README's screenshots of the real window: a demo memory image loaded, then searched
// with a tune selected. Run it under a display (scripts/screenshots uses Xvfb).
// Usage: zebrin_screenshots OUTPUT_FOLDER
#include "ScriptedDialogs.h"
#include "ui/PositionList.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QWindow>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// 16 KiB of memory as a game might leave it: a text screen, code-like bytes, and a tune with
// its start and end words in front.
std::vector<unsigned char> demoMemory() {
    std::vector<unsigned char> mem(0x4000, 0x00);
    unsigned seed = 12345;
    for (std::size_t i = 0x0400; i < 0x1800; ++i) {
        seed = seed * 1103515245u + 12345u;
        mem[i] = static_cast<unsigned char>(seed >> 16);
    }
    const std::string text = "ZEBRIN FINDS THE TUNES IN ATARI MEMORY. LOAD, SEARCH, PICK, SAVE. ";
    for (std::size_t i = 0x1800; i < 0x2000; ++i)
        mem[i] = static_cast<unsigned char>(text[(i - 0x1800) % text.size()]);

    const std::size_t start = 0x2400, end = 0x2400 + 1499;
    const unsigned char words[] = {start & 0xFF, start >> 8, end & 0xFF, end >> 8};
    std::copy(std::begin(words), std::end(words), mem.begin() + start - 5);
    const std::string header = " cmc data file ";
    for (std::size_t i = 0; i < header.size(); ++i)
        mem[start + i] = static_cast<unsigned char>(header[i] | 0x80); // inverse video
    for (std::size_t i = start + header.size(); i <= end; ++i)
        mem[i] = static_cast<unsigned char>((i * 7) % 64 + ((i / 64) % 3 == 0 ? 0x40 : 0x00));
    return mem;
}

// Lets the window paint for a while.
void settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool shoot(QWidget& window, const QString& file) {
    settle(300);
    // The window's own rendering, at the screen's device pixel ratio.
    return window.grab().save(file);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: zebrin_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QString image = QDir::temp().filePath("zebrin-demo-memory.bin");
    {
        std::ofstream f(image.toStdString(), std::ios::binary | std::ios::trunc);
        const std::vector<unsigned char> mem = demoMemory();
        f.write(std::string(64, '\0').data(), 64);
        f.write(reinterpret_cast<const char*>(mem.data()),
                static_cast<std::streamsize>(mem.size()));
    }

    zebrin::TForm1 form(std::make_unique<zebrin::ScriptedDialogs>(image));
    form.show();
    settle(300);
    form.B_loadClick();
    bool ok = shoot(form, out.filePath("loaded.png"));
    form.B_searClick();
    form.List1->selectEntry(0);
    ok = shoot(form, out.filePath("selected.png")) && ok;
    QFile::remove(image);
    std::printf("%s\n", ok ? "screenshots written" : "screenshots FAILED");
    return ok ? 0 : 1;
}
