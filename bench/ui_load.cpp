// What LOAD costs in the real window for files of the same size: random bytes against code made
// to cost the replay-routine finder most (jump tables at every byte, then thousands of AND #$70),
// as a RAM dump of 64 KiB and as a file of 4 MiB.
#include "BenchDialogs.h"
#include "CostlyCode.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void loadRepeatedly(benchmark::State& state, const Bytes& bytes, const char* name) {
    const QString path = QDir::temp().filePath(QString("zebrin-bench-%1").arg(name));
    std::ofstream(path.toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    auto dialogs = std::make_unique<BenchDialogs>();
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
    loadRepeatedly(state, costlyCode(size), size == 0x10000 ? "crafted.ram" : "crafted.bin");
}
BENCHMARK(BM_LoadCraftedCode)->Arg(64 << 10)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

} // namespace
