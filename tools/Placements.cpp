/*
 * Reads load files into tunes, each with its first segment cut out as the module, then builds
 * images around a chosen tune and has judgeRip compare what is recognised with that module. The
 * tune's bytes are the expected answer throughout; only the surroundings and the offset change.
 * Random draws come from generators reseeded per placement, so the order of draws within one
 * decides its image.
 */
#include "Placements.h"

#include "MeasureBytes.h"

#include <algorithm>

namespace zebrin::tools {

namespace fs = std::filesystem;

std::optional<ArchiveTune> readArchiveTune(const fs::path& path) {
    ArchiveTune t;
    t.name = path.filename().string();
    t.file = readFile(path);
    if (t.file.size() < 7 || t.file[0] != 0xFF || t.file[1] != 0xFF)
        return std::nullopt;
    t.address = static_cast<std::uint16_t>(t.file[2] + 256 * t.file[3]);
    const int end = t.file[4] + 256 * t.file[5];
    // The end address is inclusive: $2000 to $22FF gives $300 bytes. An end below the start is
    // rejected before this length is used, and bytes after the segment are ignored.
    const auto length = static_cast<std::size_t>(end - t.address + 1);
    if (end < t.address || t.file.size() < 6 + length)
        return std::nullopt;
    t.module.assign(t.file.begin() + 6, t.file.begin() + 6 + static_cast<std::ptrdiff_t>(length));
    t.holds = holdsItsPatterns(t.module, t.address);
    return t;
}

std::vector<ArchiveTune> readArchiveTunes(const fs::path& folder) {
    std::vector<ArchiveTune> tunes;
    for (const fs::path& path : filesIn(folder))
        if (auto t = readArchiveTune(path); t && t->module.size() >= 0x300)
            tunes.push_back(std::move(*t));
    return tunes;
}

void put(Bytes& image, std::int64_t at, const Bytes& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::int64_t to = at + static_cast<std::int64_t>(i);
        if (to >= 0 && to < static_cast<std::int64_t>(image.size()))
            image[static_cast<std::size_t>(to)] = bytes[i];
    }
}

std::mt19937 placementGenerator(int seed, std::size_t tune, int placement) {
    std::seed_seq seq{seed, static_cast<int>(tune), placement};
    return std::mt19937(seq);
}

PlacedTune placeTune(std::span<const ArchiveTune> tunes, std::size_t i, int seed,
                     std::optional<std::uint8_t> fill) {
    const auto surroundings = [&](std::mt19937& gen) {
        Bytes bytes = randomBytes(0x10000, gen);
        if (fill)
            std::fill(bytes.begin(), bytes.end(), *fill);
        return bytes;
    };
    const ArchiveTune& t = tunes[i];
    const auto length = static_cast<std::int64_t>(t.module.size());
    PlacedTune p;
    p.outcomes[0] = judgeRip(t.file, 6, t.address, t.module);

    std::mt19937 gen = placementGenerator(seed, i, 1);
    p.dump = surroundings(gen);
    put(p.dump, t.address, t.module);
    const std::string seedName = "seed " + std::to_string(seed);
    // The image spans the whole address space, so offset and address are the same number here,
    // unlike the file, whose module starts at offset 6.
    p.outcomes[1] = judgeRip(p.dump, t.address, t.address, t.module);
    p.where[1] = seedName;

    gen = placementGenerator(seed, i, 2);
    p.close = surroundings(gen);
    // Adding 1 to size - 1 steps past `i` never lands on the tune itself: with 5 tunes and i = 3
    // the choices are 4, 0, 1, 2. This needs at least two tunes, and both neighbours may be the
    // same one.
    const ArchiveTune& before = tunes[(i + 1 + gen() % (tunes.size() - 1)) % tunes.size()];
    const ArchiveTune& after = tunes[(i + 1 + gen() % (tunes.size() - 1)) % tunes.size()];
    const std::int64_t gapBefore = 1 + gen() % 16;
    const std::int64_t gapAfter = 1 + gen() % 16;
    // With the tune at $4000, a $500-byte neighbour and a gap of 3, the start is $3AFD. A start
    // may be negative or past the image; put then clips the neighbour.
    p.closeStarts = {t.address,
                     t.address - gapBefore - static_cast<std::int64_t>(before.module.size()),
                     t.address + length + gapAfter};
    put(p.close, p.closeStarts[1], before.module);
    put(p.close, p.closeStarts[2], after.module);
    put(p.close, t.address, t.module);
    p.outcomes[2] = judgeRip(p.close, t.address, t.address, t.module);
    p.where[2] = seedName + ", " + std::to_string(gapBefore) + " bytes after " + before.name +
                 ", " + std::to_string(gapAfter) + " before " + after.name;
    return p;
}

} // namespace zebrin::tools
