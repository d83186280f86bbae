// Recognising CMC modules: one call on a real tune (or a module built here where the tunes are
// not on this machine), and every signature of a 16 MiB image holding 1000 tunes.
#include "image/ViewText.h"
#include "search/SignatureSearch.h"
#include "tune/CmcModule.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A tune as a binary load file: FF FF, start, end, the module.
struct TuneFile {
    Bytes file;
    std::uint16_t address = 0;
    std::size_t moduleSize() const { return file.size() - 6; }
};

// 40 patterns of 32 instruments and notes, 16 rows of pause and the end byte, all played.
TuneFile builtTune() {
    constexpr std::uint16_t address = 0x5000;
    Bytes m(0x300, 0x00);
    const std::uint8_t text[] = {0xA0, 0xE3, 0xED, 0xE3, 0xA0, 0xE4, 0xE1, 0xF4, 0xE1, 0xA0,
                                 0xE6, 0xE9, 0xEC, 0xE5, 0xA0, 0x8E, 0x95, 0x0D, 0x20};
    std::copy(std::begin(text), std::end(text), m.begin());
    std::fill(m.begin() + 0x14, m.begin() + 0x94, 0xFF);
    std::fill(m.begin() + 0x200, m.begin() + 0x255, 0xFE);
    std::fill(m.begin() + 0x255, m.begin() + 0x300, 0xFF);
    m[0x13] = 6;
    m[0x254] = 0xEF;
    for (int i = 0; i < 40; ++i) {
        const auto at = static_cast<std::uint16_t>(address + m.size());
        m[0x14 + i] = static_cast<std::uint8_t>(at);
        m[0x54 + i] = static_cast<std::uint8_t>(at >> 8);
        for (int row = 0; row < 32; ++row)
            m.insert(m.end(), {static_cast<std::uint8_t>(row % 26),
                               static_cast<std::uint8_t>(0x40 + (row + i) % 64)});
        m.insert(m.end(), {0x8F, 0xFF});
        m[0x200 + i / 3] = static_cast<std::uint8_t>(i - i % 3);
        m[0x255 + i / 3] = static_cast<std::uint8_t>(i - i % 3 + 1);
        m[0x2AA + i / 3] = static_cast<std::uint8_t>(i - i % 3 + 2);
    }
    const auto end = static_cast<std::uint16_t>(address + m.size() - 1);
    TuneFile t;
    t.address = address;
    t.file = {0xFF,
              0xFF,
              static_cast<std::uint8_t>(address),
              static_cast<std::uint8_t>(address >> 8),
              static_cast<std::uint8_t>(end),
              static_cast<std::uint8_t>(end >> 8)};
    t.file.insert(t.file.end(), m.begin(), m.end());
    return t;
}

// The real tunes with a header, or the one built here.
const std::vector<TuneFile>& tunes() {
    static const std::vector<TuneFile> all = [] {
        std::vector<TuneFile> found;
        std::error_code ec;
        const fs::path dir = fs::path(ZEBRIN_FIXTURES) / "cmc/tunes";
        std::vector<fs::path> paths;
        for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator();
             it.increment(ec))
            paths.push_back(it->path());
        std::sort(paths.begin(), paths.end());
        for (const auto& path : paths) {
            std::ifstream in(path, std::ios::binary);
            TuneFile t{{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}};
            if (t.file.size() > 0x306 && t.file[0] == 0xFF && t.file[1] == 0xFF) {
                t.address = static_cast<std::uint16_t>(t.file[2] + 256 * t.file[3]);
                found.push_back(std::move(t));
            }
        }
        if (found.empty())
            found.push_back(builtTune());
        return found;
    }();
    return all;
}

// The longest tune: the most patterns to walk.
const TuneFile& longestTune() {
    const auto& all = tunes();
    return *std::max_element(all.begin(), all.end(), [](const TuneFile& a, const TuneFile& b) {
        return a.file.size() < b.file.size();
    });
}

Bytes randomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<std::uint8_t>(gen());
    return b;
}

void expectFound(benchmark::State& state, bool found) {
    if (!found)
        state.SkipWithError("the tune was not recognised");
}

// A 64 KiB memory dump with the tune at its address.
void BM_RecogniseTuneInDump(benchmark::State& state) {
    const TuneFile& t = longestTune();
    Bytes dump = randomBytes(0x10000, 21);
    std::copy(t.file.begin() + 6, t.file.end(), dump.begin() + t.address);
    expectFound(state, zebrin::recogniseCmcModule(dump, t.address).has_value());
    for (auto _ : state) {
        auto m = zebrin::recogniseCmcModule(dump, t.address);
        benchmark::DoNotOptimize(m);
    }
    state.counters["module_bytes"] = static_cast<double>(t.moduleSize());
}
BENCHMARK(BM_RecogniseTuneInDump)->Unit(benchmark::kMicrosecond);

// The tune file in a larger image below 64 KiB: the offset is tried and refused first.
void BM_RecogniseTuneFileBehindAWrongOffset(benchmark::State& state) {
    const TuneFile& t = longestTune();
    Bytes image = randomBytes(200 << 10, 22);
    std::copy(t.file.begin(), t.file.end(), image.begin() + 0x1235);
    expectFound(state, zebrin::recogniseCmcModule(image, 0x1235 + 6).has_value());
    for (auto _ : state) {
        auto m = zebrin::recogniseCmcModule(image, 0x1235 + 6);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_RecogniseTuneFileBehindAWrongOffset)->Unit(benchmark::kMicrosecond);

// 1000 tune files spread over 16 MiB of random bytes, recognised at every signature SEARCH
// lists for CMC 2.0 (one before the signature).
void BM_RecogniseEverySignature(benchmark::State& state) {
    constexpr std::size_t kImageSize = 16u << 20;
    constexpr int kTunes = 1000;
    Bytes image = randomBytes(kImageSize, 23);
    std::mt19937 gen(24);
    const auto& all = tunes();
    const std::size_t stride = kImageSize / kTunes;
    for (int i = 0; i < kTunes; ++i) {
        const TuneFile& t = all[static_cast<std::size_t>(i) % all.size()];
        const std::size_t at = static_cast<std::size_t>(i) * stride + gen() % (stride - 0x1000);
        std::copy(t.file.begin(), t.file.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    }
    const std::vector<std::int32_t> positions =
        zebrin::tunePositions(zebrin::buildViewText(image), zebrin::TuneFormat::Cmc20, {})
            .toVector();

    std::size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const std::int32_t p : positions)
            found += zebrin::recogniseCmcModule(image, p).has_value() ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    expectFound(state, found == kTunes);
    state.counters["signatures"] = static_cast<double>(positions.size());
    state.counters["modules"] = static_cast<double>(found);
    state.counters["per_signature"] = benchmark::Counter(
        static_cast<double>(positions.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RecogniseEverySignature)->Unit(benchmark::kMillisecond);

} // namespace
