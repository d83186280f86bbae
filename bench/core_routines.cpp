// The replay-routine finder's cost: random bytes, against code made to cost it most (jump tables
// at every byte, then thousands of AND #$70), of the same sizes. Bytes per second.
#include <benchmark/benchmark.h>

#include "tune/CmcReplayRoutine.h"

#include <cstdint>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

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

void run(benchmark::State& state, const Bytes& image) {
    for (auto _ : state)
        benchmark::DoNotOptimize(zebrin::findCmcReplayRoutines(image));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
}

void BM_RoutinesInRandomBytes(benchmark::State& state) {
    run(state, randomBytes(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_RoutinesInRandomBytes)->Arg(4 << 10)->Arg(64 << 10)->Arg(16 << 20);

void BM_RoutinesInCraftedCode(benchmark::State& state) {
    run(state, craftedCode(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_RoutinesInCraftedCode)->Arg(4 << 10)->Arg(64 << 10)->Arg(16 << 20);

} // namespace
