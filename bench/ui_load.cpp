// What LOAD costs in the real window for files of the same size: random bytes against code made
// to cost the replay-routine finder most (jump tables at every byte, then thousands of AND #$70),
// as a RAM dump of 64 KiB and as a file of 4 MiB.
#include "ui/Dialogs.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// LOAD's dialog gives the file to load; an error box ends the benchmark.
class LoadingDialogs : public zebrin::Dialogs {
public:
    QString file;
    std::optional<QString> openFileName(QWidget*) override { return file; }
    std::optional<QString> saveFileName(QWidget*, const QString&) override { return std::nullopt; }
    std::optional<QFont> chooseFont(QWidget*, const QFont&) override { return std::nullopt; }
    void showError(QWidget*, const QString& text) override {
        qFatal("error box: %s", qPrintable(text));
    }
    void showInfo(QWidget*, const QString&) override {}
    int ask(QWidget*, const QString& text, const QStringList&) override {
        qFatal("question: %s", qPrintable(text));
    }
};

Bytes randomBytes(std::size_t size) {
    Bytes bytes(size);
    std::mt19937 random(5);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

Bytes craftedCode(std::size_t size) {
    Bytes bytes;
    while (bytes.size() < size) {
        bytes.insert(bytes.end(), 2048, 0x4C);
        for (int i = 0; i < 1024; ++i)
            bytes.insert(bytes.end(), {0x29, 0x70});
    }
    bytes.resize(size);
    return bytes;
}

void loadRepeatedly(benchmark::State& state, const Bytes& bytes, const char* name) {
    const QString path = QDir::temp().filePath(QString("zebrin-bench-%1").arg(name));
    std::ofstream(path.toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    auto dialogs = std::make_unique<LoadingDialogs>();
    dialogs->file = path;
    zebrin::TForm1 form(std::move(dialogs));
    form.show();
    QApplication::processEvents();
    for (auto _ : state) {
        form.B_loadClick();
        QApplication::processEvents();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    QFile::remove(path);
}

void BM_LoadRandomBytes(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    loadRepeatedly(state, randomBytes(size), size == 0x10000 ? "random.ram" : "random.bin");
}
BENCHMARK(BM_LoadRandomBytes)->Arg(64 << 10)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

void BM_LoadCraftedCode(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    loadRepeatedly(state, craftedCode(size), size == 0x10000 ? "crafted.ram" : "crafted.bin");
}
BENCHMARK(BM_LoadCraftedCode)->Arg(64 << 10)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

} // namespace
