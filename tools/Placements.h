// The placements the measuring tools and the tests put the archive's tunes in: the file alone,
// its module at its address in a 64 KiB dump of random bytes, and the same between two other
// real modules 1-16 bytes before and after it. Each is made from a generator seeded by the
// tune's index, the seed and the placement, so that every run makes the same images.
#pragma once

#include "RipJudge.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace zebrin::tools {

struct ArchiveTune {
    std::string name;
    Bytes file;
    Bytes module; // the segment's bytes
    std::uint16_t address = 0;
    bool holds = true; // the file holds every byte its module reads
};

// A binary load file's first segment, when the file is one.
[[nodiscard]] std::optional<ArchiveTune> readArchiveTune(const std::filesystem::path& path);
// The tune files of a folder, in name order, whose module holds at least a fixed part.
[[nodiscard]] std::vector<ArchiveTune> readArchiveTunes(const std::filesystem::path& folder);

// Copies what of `bytes` fits when its first byte goes to `at` (which may lie before the image).
void put(Bytes& image, std::int64_t at, const Bytes& bytes);

// A repeatable generator for one tune of one seed and one placement.
[[nodiscard]] std::mt19937 placementGenerator(int seed, std::size_t tune, int placement);

inline constexpr int kPlacements = 3;

// Tune `i` of `tunes` in the three placements of `seed`, judged: the outcomes, where each was
// placed (for lists), and the two images made. `fill`: the surroundings filled with a byte in
// place of random bytes (the generator moves on alike).
struct PlacedTune {
    std::array<Outcome, kPlacements> outcomes{};
    std::array<std::string, kPlacements> where;
    Bytes dump, close;
    std::array<std::int64_t, 3> closeStarts{}; // the tune's, the one before's, the one after's
};
[[nodiscard]] PlacedTune placeTune(std::span<const ArchiveTune> tunes, std::size_t i, int seed,
                                   std::optional<std::uint8_t> fill = std::nullopt);

} // namespace zebrin::tools
