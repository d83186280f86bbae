// Measures the search for CMC modules by their structure (tune/StructureScan.h) on a folder of
// real tune files (FF FF, start, end, module): each module with its text overwritten by $FF, by
// zeros and by random bytes, at its address in a 64 KiB dump among random bytes, searched over
// the whole dump and judged against the file. Then the modules it finds where there is none: the
// rest of those dumps, random bytes, replay routines and real images.
//
// Usage: cmc_structure TUNES [--players DIR] [--images FILE...] [--seeds N] [--noise N] [--list]
//   TUNES      a folder of tune files, each one binary load segment holding a module
//   --players  a folder of replay routines (binary load files) to find no module in
//   --images   real images (plain or gzip) that hold no module but those with a signature
//   --seeds    dumps of each tune and text, each with other random bytes (default 1)
//   --noise    random 64 KiB images searched whole (default 20)
//   --list     the tunes of each failing class, and where each module found in vain lies
#include "MeasureBytes.h"
#include "MeasureOptions.h"
#include "Placements.h"
#include "RipJudge.h"
#include "image/AddressMap.h"
#include "image/ImageLoader.h"
#include "tune/ModuleText.h"
#include "tune/StructureScan.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using zebrin::CmcModule;
using zebrin::ImageOffset;
using zebrin::tools::filesIn;
using zebrin::tools::kOutcomeNames;
using zebrin::tools::kOutcomes;
using zebrin::tools::Outcome;
using zebrin::tools::parallelFor;
using zebrin::tools::put;
using zebrin::tools::randomBytes;
using Tune = zebrin::tools::ArchiveTune;

constexpr std::int64_t kMemory = 0x10000;
constexpr std::int64_t kFixedPart = 0x300;
// The module's text, up to its tempo byte.
constexpr std::size_t kTextBytes = 19;

// What overwrites a module's text, as the programs that played them did.
enum Text { kFF, kZeros, kRandom, kTexts };
constexpr const char* kTextNames[kTexts] = {"text overwritten by $FF", "text overwritten by zeros",
                                            "text overwritten by random bytes"};

Bytes overwritten(const Bytes& module, Text text, std::mt19937& gen) {
    Bytes m = module;
    for (std::size_t i = 0; i < kTextBytes && i < m.size(); ++i)
        m[i] = text == kFF ? 0xFF : text == kZeros ? 0x00 : static_cast<std::uint8_t>(gen());
    return m;
}

// Modules found where there is none: how many, and each described for the list.
struct FalseModules {
    std::atomic<long long> searched{0}; // bytes whose offsets were searched
    std::vector<std::string> where;
    std::mutex lock;

    void add(const std::string& place, std::span<const std::uint8_t> image, const CmcModule& m) {
        const std::optional<std::string> text = zebrin::moduleTextOf(image, m);
        const char* from = m.addressFrom == CmcModule::AddressFrom::Offset   ? "offset"
                           : m.addressFrom == CmcModule::AddressFrom::Header ? "header"
                                                                             : "patterns";
        char line[256];
        std::snprintf(line, sizeof line,
                      "%s: offset $%05llX, $%04X (from its %s), %lld bytes, %s, %d patterns, "
                      "%d songs, tempo %d%s%s",
                      place.c_str(), static_cast<unsigned long long>(m.first.value),
                      m.address.value, from, static_cast<long long>(m.length),
                      m.layout == zebrin::CmcLayout::Stereo ? "stereo" : "mono", m.patterns,
                      m.songs, m.tempo, text ? ", text " : "", text ? text->c_str() : "");
        const std::scoped_lock hold(lock);
        where.emplace_back(line);
    }
};

// Searches [from, to) of `image` and counts every module found as one found in vain.
void searchInVain(FalseModules& out, const std::string& place, std::span<const std::uint8_t> image,
                  const zebrin::AddressMap& map, std::int64_t from, std::int64_t to) {
    from = std::max<std::int64_t>(from, 0);
    to = std::min<std::int64_t>(to, static_cast<std::int64_t>(image.size()));
    for (const CmcModule& m :
         zebrin::modulesByStructure(image, map, ImageOffset(from), ImageOffset(to)))
        out.add(place, image, m);
    out.searched += std::max<std::int64_t>(to - from, 0);
}

void printFalse(const char* label, FalseModules& f, bool list) {
    std::printf("  %-56s %6zu in %10lld offsets\n", label, f.where.size(), f.searched.load());
    std::sort(f.where.begin(), f.where.end());
    if (list)
        for (const std::string& w : f.where)
            std::printf("    %s\n", w.c_str());
}

using Row = zebrin::tools::OutcomeFiles;

// The rows' labels take this many columns in the table.
constexpr int kLabelWidth = 44;

void printRow(const char* label, const Row& files) {
    zebrin::tools::printOutcomeRow(label, kLabelWidth, files);
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<zebrin::tools::MeasureOptions> options =
        zebrin::tools::measureOptionsOrUsage(argc, argv);
    if (!options)
        return 2;
    const std::vector<Tune> tunes = zebrin::tools::archiveTunesOrSay(*options);
    if (tunes.empty())
        return 1;
    const zebrin::AddressMap ram = zebrin::memoryFromZero(kMemory);
    const auto seeds = static_cast<std::size_t>(options->seeds);

    // Each case's outcome and what the list tells of it, by tune, seed and text.
    struct Case {
        Outcome outcome = zebrin::tools::kNone;
        // The signature recogniser's on the same dump with the module's text left as it was:
        // what the structure search adds to the recogniser's own failures shows against it.
        Outcome signature = zebrin::tools::kNone;
        std::string where;
    };
    std::vector<std::vector<std::array<Case, kTexts>>> outcomes(
        tunes.size(), std::vector<std::array<Case, kTexts>>(seeds));
    FalseModules inDumps, overTunes; // apart from the tune's bytes, and sharing some
    parallelFor(tunes.size() * seeds * kTexts, [&](std::size_t k) {
        const std::size_t i = k / (seeds * kTexts);
        const int seed = static_cast<int>(k / kTexts % seeds);
        const auto text = static_cast<Text>(k % kTexts);
        const Tune& t = tunes[i];
        std::seed_seq seq{seed, static_cast<int>(i), static_cast<int>(text)};
        std::mt19937 gen(seq);
        Bytes dump = randomBytes(kMemory, gen);
        put(dump, t.address, overwritten(t.module, text, gen));

        const std::string place = t.name + " (seed " + std::to_string(seed) + ", " +
                                  (text == kFF      ? "$FF"
                                   : text == kZeros ? "zeros"
                                                    : "random") +
                                  ")";
        const auto end = t.address + static_cast<std::int64_t>(t.module.size());
        Case c;
        for (const CmcModule& m :
             zebrin::modulesByStructure(dump, ram, ImageOffset(0), ImageOffset(kMemory))) {
            if (m.first.value == t.address) {
                c.outcome =
                    zebrin::tools::judgeFound(dump, {m.first.value, m.address.value, m.length},
                                              t.address, t.address, t.module);
                c.where = place + ": " + std::to_string(m.length) + " bytes of " +
                          std::to_string(t.module.size());
                continue;
            }
            // One that shares bytes with the tune stands in its way.
            const bool inTheWay = m.first.value < end && m.end().value > t.address;
            if (inTheWay && c.outcome == zebrin::tools::kNone) {
                c.outcome = zebrin::tools::kWrongAddress;
                char at[64];
                std::snprintf(at, sizeof at, ": found at $%04llX, %lld bytes",
                              static_cast<unsigned long long>(m.first.value),
                              static_cast<long long>(m.length));
                c.where = place + at;
            }
            (inTheWay ? overTunes : inDumps).add(place, dump, m);
        }
        inDumps.searched += kMemory;
        overTunes.searched += kMemory;
        if (c.where.empty())
            c.where = place;
        put(dump, t.address, t.module);
        c.signature = zebrin::tools::judgeRip(dump, t.address, t.address, t.module);
        if (c.signature != c.outcome)
            c.where += std::string(" (the signature's: ") + kOutcomeNames[c.signature] + ")";
        outcomes[i][static_cast<std::size_t>(seed)][text] = c;
    });

    std::array<Row, kTexts> rows, held;
    Row all, allHeld, signature, signatureHeld;
    for (std::size_t i = 0; i < tunes.size(); ++i)
        for (const auto& bySeed : outcomes[i])
            for (int text = 0; text < kTexts; ++text) {
                const Case& c = bySeed[static_cast<std::size_t>(text)];
                rows[static_cast<std::size_t>(text)][c.outcome].push_back(c.where);
                all[c.outcome].push_back(c.where);
                signature[c.signature].push_back(c.where);
                if (tunes[i].holds) {
                    held[static_cast<std::size_t>(text)][c.outcome].push_back(c.where);
                    allHeld[c.outcome].push_back(c.where);
                    signatureHeld[c.signature].push_back(c.where);
                }
            }
    const auto holding =
        std::count_if(tunes.begin(), tunes.end(), [](const Tune& t) { return t.holds; });
    std::printf("%zu tunes, %d seed%s; %zu files hold every byte their module reads\n",
                tunes.size(), options->seeds, options->seeds == 1 ? "" : "s",
                static_cast<std::size_t>(holding));
    std::printf("Each at its address in a 64 KiB dump of random bytes, searched whole\n");
    std::printf("(wrong address: a module found elsewhere takes in the tune's bytes)\n\n");
    zebrin::tools::printOutcomeHeadings("", kLabelWidth);
    for (int text = 0; text < kTexts; ++text) {
        printRow(kTextNames[text], rows[static_cast<std::size_t>(text)]);
        printRow("  of the files that hold their patterns", held[static_cast<std::size_t>(text)]);
    }
    printRow("all", all);
    printRow("  of the files that hold their patterns", allHeld);
    printRow("the same dumps, text kept, at the signature", signature);
    printRow("  of the files that hold their patterns", signatureHeld);
    if (options->list)
        for (int text = 0; text < kTexts; ++text)
            for (int o = zebrin::tools::kShort; o < kOutcomes; ++o) {
                const auto& files = rows[static_cast<std::size_t>(text)][o];
                if (files.empty())
                    continue;
                std::printf("\n%s, %s:\n", kTextNames[text], kOutcomeNames[o]);
                for (const std::string& name : files)
                    std::printf("  %s\n", name.c_str());
            }

    std::printf("\nModules where there is none:\n");
    printFalse("dumps of the tunes, apart from the tune", inDumps, options->list);
    printFalse("dumps of the tunes, sharing bytes with the tune", overTunes, options->list);
    {
        FalseModules asRam, asRaw;
        parallelFor(static_cast<std::size_t>(options->noise), [&](std::size_t n) {
            std::mt19937 gen(static_cast<std::uint32_t>(9000 + n));
            const Bytes noise = randomBytes(kMemory, gen);
            const std::string place = "random image " + std::to_string(n);
            searchInVain(asRam, place, noise, ram, 0, kMemory);
            searchInVain(asRaw, place, noise, zebrin::AddressMap{}, 0, kMemory);
        });
        printFalse("random 64 KiB, as memory from $0000", asRam, options->list);
        printFalse("random 64 KiB, as bytes whose address nothing tells", asRaw, options->list);
    }
    if (options->players) {
        FalseModules placed, alone, untold;
        int routines = 0;
        for (const fs::path& path : filesIn(*options->players)) {
            const std::optional<Tune> routine = zebrin::tools::readArchiveTune(path);
            if (!routine)
                continue;
            ++routines;
            // At its address among random bytes, every offset from where a module would reach
            // into it; the file alone, as its header places it; its bytes where nothing tells
            // their address (in a disk image, say).
            std::mt19937 gen(static_cast<std::uint32_t>(routines));
            Bytes dump = randomBytes(kMemory, gen);
            put(dump, routine->address, routine->module);
            const auto size = static_cast<std::int64_t>(routine->module.size());
            searchInVain(placed, routine->name, dump, ram, routine->address - kFixedPart,
                         routine->address + size);
            searchInVain(alone, routine->name, routine->file, zebrin::mapAddresses(routine->file),
                         0, static_cast<std::int64_t>(routine->file.size()));
            searchInVain(untold, routine->name, routine->module, {}, 0, size);
        }
        std::printf("  %d replay routines:\n", routines);
        printFalse("at its address among random bytes", placed, options->list);
        printFalse("the file alone", alone, options->list);
        printFalse("its bytes, their address untold", untold, options->list);
    }
    // Each image as its content places it, and as bytes whose addresses nothing tells.
    for (const fs::path& path : options->images) {
        try {
            const Bytes image = zebrin::loadImage(path, {}, zebrin::HeaderRule::None);
            for (const zebrin::AddressMap& map :
                 {zebrin::mapAddresses(image), zebrin::AddressMap{}}) {
                FalseModules found;
                searchInVain(found, path.filename().string(), image, map, 0,
                             static_cast<std::int64_t>(image.size()));
                const std::string label =
                    path.filename().string() + " (" + std::string(zebrin::kindName(map.kind)) + ")";
                printFalse(label.c_str(), found, options->list);
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", path.string().c_str(), e.what());
        }
    }
    return 0;
}
