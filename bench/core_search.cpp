// Signature search over a large view text, against memcpy of the same text as the yardstick.
#include "image/ViewText.h"
#include "search/SignatureSearch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kTextSize = 16u << 20;

std::string randomView() {
    std::mt19937 gen(11);
    std::vector<std::uint8_t> image(kTextSize);
    for (auto& b : image)
        b = static_cast<std::uint8_t>(gen());
    return zebrin::buildViewText(image);
}

// Something like a real memory dump: zero pages, code and data, screen text in both video
// modes, runs of $FF, and now and then a tune.
std::string mixedView() {
    // Every choice below draws from this one generator, so adding, removing or reordering a draw
    // changes all the text after it and makes figures incomparable with earlier ones.
    std::mt19937 gen(12);
    const std::string words =
        "Press START to play. Music composed with the CMC music composer; cmc data file. "
        "Chunky characters, scrolling credits and a cracked copy of the classic arcade game "
        "with twelve new levels, sound effects and a high score table. Greetings to all "
        "groups at the party. Insert disk two and press any key to continue loading. ";
    const std::uint8_t tuneStart[] = {0xA0, 0xE3, 0xED, 0xE3, 0xA0, 0xE4, 0xE1, 0xF4, 0xE1};
    std::vector<std::uint8_t> image;
    // The last run may pass kTextSize by up to 2,120 bytes (9 of tuneStart and a run of 2,111), so
    // the spare 4096 spares a reallocation.
    image.reserve(kTextSize + 4096);
    while (image.size() < kTextSize) {
        // From 64 to 2,111 bytes.
        const std::size_t run = 64 + gen() % 2048;
        switch (gen() % 6) {
        case 0:
            image.insert(image.end(), run, 0x00);
            break;
        case 1:
            image.insert(image.end(), run, 0xFF);
            break;
        // Two of the six cases, so about a third of the runs are random bytes.
        case 2:
        case 3:
            for (std::size_t i = 0; i < run; ++i)
                image.push_back(static_cast<std::uint8_t>(gen()));
            break;
        case 4: {
            // Drawn once for a run, so that its whole text is in one video mode: with 0x80, 'c'
            // (0x63) becomes 0xE3.
            const std::uint8_t inverse = gen() % 2 ? 0x80 : 0x00;
            for (std::size_t i = 0; i < run; ++i)
                image.push_back(static_cast<std::uint8_t>(words[i % words.size()] | inverse));
            break;
        }
        default:
            image.insert(image.end(), std::begin(tuneStart), std::end(tuneStart));
            for (std::size_t i = 0; i < run; ++i)
                image.push_back(static_cast<std::uint8_t>(gen() % 64));
            break;
        }
    }
    // Cuts off what the last run added beyond kTextSize, which may leave that run incomplete.
    image.resize(kTextSize);
    return zebrin::buildViewText(image);
}

// memcpy's bytes per second over `text` in this process, the best of a few passes.
double memcpyRate(const std::string& text) {
    // Filling the copy with zeros touches its memory before the clock starts, so the first pass
    // does not pay for that.
    std::string copy(text.size(), '\0');
    double best = 0;
    for (int pass = 0; pass < 20; ++pass) {
        const auto t0 = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), text.data(), text.size());
        benchmark::ClobberMemory();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
        // Interruptions can only slow a pass down, so the highest rate is the least disturbed one.
        best = std::max(best, static_cast<double>(text.size()) / took.count());
    }
    benchmark::DoNotOptimize(copy.data());
    return best;
}

void searchBench(benchmark::State& state, const std::string& text) {
    std::size_t found = 0;
    // The ratio below needs the elapsed time as a number inside this function, hence a clock
    // beside the library's own.
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The list of positions is made and freed within each pass, so both costs are part of the
        // search's time.
        auto positions = zebrin::findSignature(text, zebrin::kCmcSignature);
        found = positions.size();
        benchmark::DoNotOptimize(positions.data());
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
    const auto processed = static_cast<std::int64_t>(state.iterations() * text.size());
    state.SetBytesProcessed(processed);
    state.counters["found"] = static_cast<double>(found);
    // Search throughput over memcpy's: 0.2 or more is the goal.
    state.counters["vs_memcpy"] = static_cast<double>(processed) / took.count() / memcpyRate(text);
}

void BM_FindSignatureRandom(benchmark::State& state) {
    // The library may call this function several times while it settles on an iteration count;
    // being static, the text is built only once.
    static const std::string text = randomView();
    searchBench(state, text);
}
BENCHMARK(BM_FindSignatureRandom)->Unit(benchmark::kMillisecond);

void BM_FindSignatureMixed(benchmark::State& state) {
    static const std::string text = mixedView();
    searchBench(state, text);
}
BENCHMARK(BM_FindSignatureMixed)->Unit(benchmark::kMillisecond);

// The worst case for jumping from first character to first character.
void BM_FindSignatureAllFirstCharacters(benchmark::State& state) {
    static const std::string text(kTextSize, 'c');
    searchBench(state, text);
}
BENCHMARK(BM_FindSignatureAllFirstCharacters)->Unit(benchmark::kMillisecond);

// Reports the average over all its iterations, where memcpyRate takes the best of 20 passes, so
// this row can be slower than the rate behind `vs_memcpy`.
void BM_MemcpyViewText(benchmark::State& state) {
    static const std::string text = randomView();
    std::string copy(text.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), text.data(), text.size());
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(copy.data());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MemcpyViewText)->Unit(benchmark::kMillisecond);

} // namespace
