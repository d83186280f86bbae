// zebrin-scan's throughput against cat's, on the same files from the page cache, in one run: a
// folder of 1,000 images of 64 KiB and one image of 1 GiB, scanned on one core and on all, and
// the image read from standard input through a pipe against cat into wc -c.
// Each figure is bytes per second; their ratio is the scan's share of cat's speed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Random bytes (no stray signatures needed: the scan's cost is the same per byte).
void writeRandom(const fs::path& path, std::uint64_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<std::uint64_t> block(1 << 17);
    std::uint64_t state = size ^ 0x9E3779B97F4A7C15u;
    for (std::uint64_t done = 0; done < size;) {
        for (auto& word : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        const auto n = std::min<std::uint64_t>(size - done, block.size() * sizeof(std::uint64_t));
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        done += n;
    }
}

// `path` in single quotes for the shell, appended rather than prepended to: GCC 12 warns of an
// overlap that cannot happen in `"'" + path` (-Wrestrict).
std::string quoted(const fs::path& path) {
    std::string q;
    q += '\'';
    q += path.string();
    q += '\'';
    return q;
}

struct Corpus {
    fs::path root = fs::temp_directory_path() / "zebrin-scan-bench";
    fs::path folder = root / "many";
    fs::path big = root / "big.bin";
    std::uint64_t folderBytes = 0;
    std::uint64_t bigBytes = std::uint64_t{1} << 30;
    std::string folderFiles; // quoted, for cat

    Corpus() {
        fs::create_directories(folder);
        for (int i = 0; i < 1000; ++i) {
            const fs::path file = folder / ("image-" + std::to_string(i) + ".sav");
            if (!fs::exists(file))
                writeRandom(file, (64 << 10) + 64);
            folderBytes += fs::file_size(file);
            folderFiles += ' ';
            folderFiles += quoted(file);
        }
        if (!fs::exists(big) || fs::file_size(big) != bigBytes + 64)
            writeRandom(big, bigBytes + 64);
    }
};

Corpus& corpus() {
    static Corpus c;
    return c;
}

void runShell(benchmark::State& state, const std::string& command, std::uint64_t bytes) {
    for (auto _ : state)
        if (std::system(command.c_str()) == -1)
            state.SkipWithError("could not run the command");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

std::string scan(const std::string& what, int jobs) {
    std::string command = quoted(ZEBRIN_SCAN);
    command += " -j " + std::to_string(jobs) + " " + what + " >/dev/null 2>&1";
    return command;
}

int allCores() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void BM_Cat_Folder(benchmark::State& state) {
    runShell(state, "cat" + corpus().folderFiles + " >/dev/null", corpus().folderBytes);
}
void BM_Scan_Folder(benchmark::State& state) {
    const int jobs = state.range(0) == 0 ? allCores() : static_cast<int>(state.range(0));
    runShell(state, scan("-r " + quoted(corpus().folder), jobs), corpus().folderBytes);
}
void BM_Cat_BigImage(benchmark::State& state) {
    runShell(state, "cat " + quoted(corpus().big) + " >/dev/null", corpus().bigBytes);
}
void BM_Scan_BigImage(benchmark::State& state) {
    const int jobs = state.range(0) == 0 ? allCores() : static_cast<int>(state.range(0));
    runShell(state, scan(quoted(corpus().big), jobs), corpus().bigBytes);
}

// Standard input through a pipe, against the pipe's own speed: cat into wc -c.
void BM_Cat_Pipe(benchmark::State& state) {
    runShell(state, "cat " + quoted(corpus().big) + " | wc -c >/dev/null", corpus().bigBytes);
}
void BM_Scan_Pipe(benchmark::State& state) {
    const int jobs = state.range(0) == 0 ? allCores() : static_cast<int>(state.range(0));
    runShell(state, "cat " + quoted(corpus().big) + " | " + scan("-", jobs), corpus().bigBytes);
}

} // namespace

// Arg 1: one core; arg 0: all cores.
BENCHMARK(BM_Cat_Folder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Scan_Folder)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Cat_BigImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Scan_BigImage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Cat_Pipe)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Scan_Pipe)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
