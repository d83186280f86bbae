// The replay-routine finder's cost: random bytes, against code made to cost it most (jump tables
// at every byte, then thousands of AND #$70), of the same sizes. Bytes per second.
#include <benchmark/benchmark.h>

#include "CostlyCode.h"
#include "tune/CmcReplayRoutine.h"

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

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
    run(state, costlyCode(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_RoutinesInCraftedCode)->Arg(4 << 10)->Arg(64 << 10)->Arg(16 << 20);

} // namespace
