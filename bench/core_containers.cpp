// Taking a disk image apart: the largest ATR (65535 sectors of 256 bytes), nearly full of files
// in 16-bit linked sectors, read into its files; and the same disk's files searched for tunes
// against a plain image of the same size, the cost a scan of disks adds.
#include "DiskMaker.h"
#include "containers/Container.h"
#include "scan/Scan.h"

#include <benchmark/benchmark.h>

namespace {

const std::vector<std::uint8_t>& largeDisk() {
    static const std::vector<std::uint8_t> disk = zebrin::test::largeDos2Disk(64, 253 * 1000);
    return disk;
}

void BM_UnpackLargeDisk(benchmark::State& state) {
    const auto& disk = largeDisk();
    for (auto _ : state) {
        auto unpacked = zebrin::unpackContainer(disk);
        benchmark::DoNotOptimize(unpacked);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * disk.size()));
}
BENCHMARK(BM_UnpackLargeDisk)->Unit(benchmark::kMillisecond);

// What a scan does with a file before recognising tunes: a disk is taken apart and each file
// searched; a plain image is searched whole.
void BM_SearchDiskFiles(benchmark::State& state) {
    const auto& disk = largeDisk();
    for (auto _ : state) {
        const auto unpacked = zebrin::unpackContainer(disk);
        std::size_t found = 0;
        for (const zebrin::Member& m : unpacked->members)
            found += zebrin::scan::findSignatures(m.bytes).size();
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * disk.size()));
}
BENCHMARK(BM_SearchDiskFiles)->Unit(benchmark::kMillisecond);

void BM_SearchPlainImage(benchmark::State& state) {
    const std::vector<std::uint8_t> plain(largeDisk().size(), 0x11);
    for (auto _ : state) {
        auto found = zebrin::scan::findSignatures(plain);
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}
BENCHMARK(BM_SearchPlainImage)->Unit(benchmark::kMillisecond);

} // namespace
