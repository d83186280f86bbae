// What the measuring tools share: a file's bytes, the files of a folder, random bytes from a
// generator of the caller's (so that each measurement is repeatable), and work spread over the
// cores.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace zebrin::tools {

inline std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The pieces of `text` between the separators: a line's cells, say.
inline std::vector<std::string> piecesOf(const std::string& text, const std::string& separator) {
    std::vector<std::string> pieces;
    for (std::size_t from = 0;;) {
        const std::size_t at = text.find(separator, from);
        pieces.push_back(text.substr(from, at - from));
        if (at == std::string::npos)
            return pieces;
        from = at + separator.size();
    }
}

inline std::vector<std::uint8_t> randomBytes(std::size_t n, std::mt19937& gen) {
    std::vector<std::uint8_t> b(n);
    for (auto& x : b)
        x = static_cast<std::uint8_t>(gen());
    return b;
}

// The regular files of `dir`, in name order: those whose name ends in `extension` where one is
// given.
inline std::vector<std::filesystem::path> filesIn(const std::filesystem::path& dir,
                                                  const std::string& extension = {}) {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file() && (extension.empty() || entry.path().extension() == extension))
            paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Runs `work(i)` for i in [0, n) on all cores.
template <class Work> void parallelFor(std::size_t n, const Work& work) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned k = 0; k < cores; ++k)
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < n; i = next++)
                work(i);
        });
    for (std::thread& t : threads)
        t.join();
}

} // namespace zebrin::tools
