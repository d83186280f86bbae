// Loading an image file and building its view text.
#include "image/ImageLoader.h"
#include "image/ViewText.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

// The file holds 64 bytes more than `imageSize`. Its name carries the size, so the benchmark's
// three cases write to different paths, and a leftover of the same size is overwritten. The fixed
// seed gives the same bytes on every run.
std::filesystem::path makeImageFile(std::size_t imageSize) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("zebrin-bench-" + std::to_string(imageSize) + ".bin");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::mt19937 gen(3);
    std::string bytes(imageSize + 64, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(gen());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

void BM_LoadImage(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const auto path = makeImageFile(size);
    // Takes the progress values, so that the callback has something to do on each call; only the
    // last one is kept.
    int last = 0;
    for (auto _ : state) {
        auto image = zebrin::loadImage(path, [&](int v) { last = v; });
        benchmark::DoNotOptimize(image.data());
    }
    benchmark::DoNotOptimize(last);
    // Counts `size`, not the 64 further bytes in the file: for 64 KiB, 65,536 of the 65,600 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadImage)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

void BM_BuildViewText(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    std::vector<std::uint8_t> image(size);
    std::mt19937 gen(5);
    for (auto& b : image)
        b = static_cast<std::uint8_t>(gen());
    // Made once, outside the timed loop, so that the figure leaves out allocation. It must be as
    // long as the image, one character for each byte.
    std::string text(size, '\0');
    for (auto _ : state) {
        zebrin::buildViewText(image, std::span<char>(text.data(), text.size()));
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_BuildViewText)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

} // namespace
