// The search for modules by their structure over 256 MiB: random bytes, the fills that memory
// holds (zeros, $FF, spaces) and a real state file's memory over and over; over 16 MiB of bytes
// that pass many of its quick tests: numbers as text, bytes of $03-$3F, short runs repeated; and
// the signature search over the same random bytes, on one thread, to set it against.
#include "image/AddressMap.h"
#include "image/ImageLoader.h"
#include "scan/Scan.h"
#include "tune/StructureScan.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kImageSize = std::size_t{256} << 20;
constexpr std::int64_t kMemory = 0x10000;

// What the image holds. One buffer serves every case, filled anew when the case changes.
enum class Fill { Random, Zeros, FFs, Spaces, StateFile, NumericText, LowBytes, ShortRuns };

// The bytes of those that pass many quick tests: searched in less room, as they were slow.
constexpr std::size_t kHardSize = std::size_t{16} << 20;

std::size_t sizeOf(Fill fill) {
    return fill == Fill::NumericText || fill == Fill::LowBytes || fill == Fill::ShortRuns
               ? kHardSize
               : kImageSize;
}

// A CSV file of numbers: digits, commas and newlines, every byte a pattern number or a page.
void numericText(Bytes& bytes) {
    std::mt19937_64 gen(37);
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::string number = std::to_string(gen() % 1000000);
        const char after = gen() % 8 == 0 ? '\n' : ',';
        for (const char c : number + after)
            if (at < bytes.size())
                bytes[at++] = static_cast<std::uint8_t>(c);
    }
}

// Random bytes of $03-$3F: pattern numbers and pages, no note, no low page.
void lowBytes(Bytes& bytes) {
    std::mt19937_64 gen(41);
    for (std::uint8_t& b : bytes)
        b = static_cast<std::uint8_t>(0x03 + gen() % (0x40 - 0x03));
}

// Runs of 1 to 40 random bytes, each repeated over 4 KiB, as tables and fills of programs are.
void shortRuns(Bytes& bytes) {
    std::mt19937_64 gen(43);
    constexpr std::size_t kStretch = 4096;
    for (std::size_t at = 0; at < bytes.size(); at += kStretch) {
        Bytes run(1 + gen() % 40);
        for (std::uint8_t& b : run)
            b = static_cast<std::uint8_t>(gen());
        for (std::size_t k = 0; k < kStretch && at + k < bytes.size(); ++k)
            bytes[at + k] = run[k % run.size()];
    }
}

struct StateMemory {
    std::string name; // the state file's
    Bytes bytes;
};

// The 64 KiB of memory of the first atari800 state file beside the project, when there is one.
std::optional<StateMemory> stateFileMemory() {
    const fs::path dir = fs::path(ZEBRIN_FIXTURES) / "atari800";
    std::error_code ec;
    std::vector<fs::path> paths;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
        if (it->path().extension() == ".a8s")
            paths.push_back(it->path());
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
        try {
            const Bytes file = zebrin::loadImage(path, {}, zebrin::HeaderRule::None);
            const zebrin::AddressMap map = zebrin::mapAddresses(file);
            for (const zebrin::MappedStretch& s : map.stretches)
                if (s.address.value == 0 && s.length == kMemory)
                    return StateMemory{path.filename().string(),
                                       Bytes(file.begin() + s.offset.value,
                                             file.begin() + s.offset.value + kMemory)};
        } catch (const std::exception&) {
            continue;
        }
    }
    return std::nullopt;
}

const std::optional<StateMemory>& stateMemory() {
    static const std::optional<StateMemory> memory = stateFileMemory();
    return memory;
}

// The image for `fill`, or nothing where the case's data is not on this machine.
const Bytes* image(Fill fill) {
    static Bytes bytes;
    static std::optional<Fill> holds;
    if (holds == fill)
        return &bytes;
    bytes.assign(sizeOf(fill), 0);
    switch (fill) {
    case Fill::Random: {
        std::mt19937_64 gen(31);
        for (std::size_t i = 0; i < kImageSize; i += 8) {
            const std::uint64_t word = gen();
            std::memcpy(bytes.data() + i, &word, 8);
        }
        break;
    }
    case Fill::Zeros:
        std::fill(bytes.begin(), bytes.end(), 0x00);
        break;
    case Fill::FFs:
        std::fill(bytes.begin(), bytes.end(), 0xFF);
        break;
    case Fill::Spaces:
        std::fill(bytes.begin(), bytes.end(), 0x20);
        break;
    case Fill::NumericText:
        numericText(bytes);
        break;
    case Fill::LowBytes:
        lowBytes(bytes);
        break;
    case Fill::ShortRuns:
        shortRuns(bytes);
        break;
    case Fill::StateFile: {
        const auto& memory = stateMemory();
        if (!memory)
            return nullptr;
        for (std::size_t at = 0; at < kImageSize; at += memory->bytes.size())
            std::copy(memory->bytes.begin(), memory->bytes.end(),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at));
        break;
    }
    }
    holds = fill;
    return &bytes;
}

// The whole image searched on one thread. Its map tells no addresses, as a large image's does
// not: every offset that passes the quick look is recognised in full. Or it is a memory dump's
// banks of 64 KiB, each byte at its address.
void structureBench(benchmark::State& state, Fill fill, bool banks = false) {
    const Bytes* bytes = image(fill);
    if (!bytes) {
        state.SkipWithError("needs an atari800 state file (.a8s) in fixtures/atari800");
        return;
    }
    zebrin::AddressMap map;
    if (banks) {
        map.kind = zebrin::ImageKind::Dump;
        for (std::int64_t at = 0; at < static_cast<std::int64_t>(bytes->size()); at += kMemory)
            map.stretches.push_back({zebrin::ImageOffset(at), kMemory, zebrin::AtariAddress(0)});
    }
    std::size_t found = 0;
    for (auto _ : state) {
        const auto modules = zebrin::modulesByStructure(
            *bytes, map, zebrin::ImageOffset(0),
            zebrin::ImageOffset(static_cast<std::int64_t>(bytes->size())));
        found = modules.size();
        benchmark::DoNotOptimize(modules.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
    state.counters["modules"] = static_cast<double>(found);
}

void BM_StructureRandom(benchmark::State& state) {
    structureBench(state, Fill::Random);
}
BENCHMARK(BM_StructureRandom)->Unit(benchmark::kMillisecond);

void BM_StructureZeros(benchmark::State& state) {
    structureBench(state, Fill::Zeros);
}
BENCHMARK(BM_StructureZeros)->Unit(benchmark::kMillisecond);

void BM_StructureFF(benchmark::State& state) {
    structureBench(state, Fill::FFs);
}
BENCHMARK(BM_StructureFF)->Unit(benchmark::kMillisecond);

void BM_StructureSpaces(benchmark::State& state) {
    structureBench(state, Fill::Spaces);
}
BENCHMARK(BM_StructureSpaces)->Unit(benchmark::kMillisecond);

// A state file's memory: code, screen text, tables, a tune with its signature and its replay
// routine.
void BM_StructureStateFile(benchmark::State& state) {
    structureBench(state, Fill::StateFile);
    if (const auto& memory = stateMemory())
        state.SetLabel(memory->name);
}
BENCHMARK(BM_StructureStateFile)->Unit(benchmark::kMillisecond);

// The same memory as a dump's banks: the first pattern may start after room of zeros.
void BM_StructureStateFileBanks(benchmark::State& state) {
    structureBench(state, Fill::StateFile, true);
    if (const auto& memory = stateMemory())
        state.SetLabel(memory->name);
}
BENCHMARK(BM_StructureStateFileBanks)->Unit(benchmark::kMillisecond);

void BM_StructureNumericText(benchmark::State& state) {
    structureBench(state, Fill::NumericText);
}
BENCHMARK(BM_StructureNumericText)->Unit(benchmark::kMillisecond);

void BM_StructureLowBytes(benchmark::State& state) {
    structureBench(state, Fill::LowBytes);
}
BENCHMARK(BM_StructureLowBytes)->Unit(benchmark::kMillisecond);

void BM_StructureShortRuns(benchmark::State& state) {
    structureBench(state, Fill::ShortRuns);
}
BENCHMARK(BM_StructureShortRuns)->Unit(benchmark::kMillisecond);

// The signature search over the same random bytes, on one thread.
void BM_SignaturesRandom(benchmark::State& state) {
    const Bytes& bytes = *image(Fill::Random);
    std::size_t found = 0;
    for (auto _ : state) {
        const auto signatures = zebrin::scan::findSignatures(bytes, 1);
        found = signatures.size();
        benchmark::DoNotOptimize(signatures.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kImageSize));
    state.counters["signatures"] = static_cast<double>(found);
}
BENCHMARK(BM_SignaturesRandom)->Unit(benchmark::kMillisecond);

} // namespace
