// Measures the CMC module recogniser on a folder of real tune files (FF FF, start, end, module)
// in the three placements a ripper meets: the file alone, with its header before the module; the
// module at its address in a 64 KiB dump among random bytes; and at its address with other real
// modules 1 to 16 bytes before and after it. Then the modules it finds where there is none:
// random bytes, replay routines, and the offsets of real images that hold no signature.
//
// Usage: cmc_placements TUNES [--players DIR] [--images FILE...] [--seeds N] [--noise N]
//                       [--fill BYTE] [--list] [--others]
//   TUNES      a folder of tune files, each one binary load segment holding a module
//   --players  a folder of replay routines (binary load files) to find no module in
//   --images   real images (plain or gzip) whose offsets but the signatures' hold no module
//   --seeds    placements of each tune, each with other random bytes (default 1)
//   --noise    random 64 KiB images recognised at every offset (default 20)
//   --fill     memory filled with BYTE (0-255) around the modules in place of random bytes
//   --list     the files of each failing class
//   --others   also every offset but the tune's own in the dumps of the first seed, and every
//              signature but the modules' own where modules lie 1-16 bytes apart
#include "MeasureBytes.h"
#include "MeasureOptions.h"
#include "Placements.h"
#include "RipJudge.h"
#include "image/ImageLoader.h"
#include "search/SignatureSearch.h"
#include "tune/CmcModule.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using zebrin::tools::filesIn;
using zebrin::tools::judgeRip;
using zebrin::tools::kOutcomeNames;
using zebrin::tools::kOutcomes;
using zebrin::tools::kShort;
using zebrin::tools::MeasureOptions;
using zebrin::tools::Outcome;
using zebrin::tools::OutcomeFiles;
using zebrin::tools::parallelFor;
using zebrin::tools::printOutcomeRow;
using zebrin::tools::randomBytes;
using zebrin::tools::readFile;

using Tune = zebrin::tools::ArchiveTune;
using zebrin::tools::put;
using zebrin::tools::readArchiveTune;

struct Placement {
    const char* name;
    OutcomeFiles files;
    // The same, of the files that hold every byte their module reads.
    OutcomeFiles held;
};

// The placements' names take this many columns in the table.
constexpr int kLabelWidth = 58;

// The signature "cmc " starts one byte after `first`.
bool signatureAfter(const Bytes& image, std::int64_t first) {
    return zebrin::cmcSignatureAt(image, static_cast<std::size_t>(first) + 1);
}

// Modules found at the offsets of `image` from `from` to `to` where no signature follows.
long long modulesWithoutSignature(const Bytes& image, std::int64_t from, std::int64_t to,
                                  long long& cases) {
    long long found = 0;
    for (std::int64_t at = std::max<std::int64_t>(from, 0);
         at < std::min<std::int64_t>(to, static_cast<std::int64_t>(image.size())); ++at) {
        if (signatureAfter(image, at))
            continue;
        ++cases;
        found += zebrin::recogniseCmcModule(image, at) ? 1 : 0;
    }
    return found;
}

// Modules found where a signature follows, but at the first bytes of the modules in `own`:
// leftovers of other modules inside the files.
long long modulesAtOtherSignatures(const Bytes& image, std::span<const std::int64_t> own,
                                   long long& cases) {
    long long found = 0;
    for (std::int64_t at = 0; at < static_cast<std::int64_t>(image.size()); ++at) {
        if (!signatureAfter(image, at) || std::find(own.begin(), own.end(), at) != own.end())
            continue;
        ++cases;
        found += zebrin::recogniseCmcModule(image, at) ? 1 : 0;
    }
    return found;
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<MeasureOptions> options = zebrin::tools::measureOptionsOrUsage(
        argc, argv, zebrin::tools::kFillOption | zebrin::tools::kOthersOption);
    if (!options)
        return 2;
    const std::vector<Tune> tunes = zebrin::tools::archiveTunesOrSay(*options);
    if (tunes.empty())
        return 1;

    std::array<Placement, 3> placements = {
        Placement{"the file alone, its header before the module", {}, {}},
        Placement{"64 KiB dump at its address, random bytes around", {}, {}},
        Placement{"at its address, real modules 1-16 bytes before and after", {}, {}},
    };
    // Each case's outcome, and where it was placed, for the lists.
    struct Case {
        Outcome outcome = zebrin::tools::kNone;
        std::string where;
    };
    std::vector<std::vector<std::array<Case, 3>>> outcomes(
        tunes.size(), std::vector<std::array<Case, 3>>(static_cast<std::size_t>(options->seeds)));
    std::atomic<long long> otherCases{0}, otherFound{0}, signedCases{0}, signedFound{0};

    parallelFor(tunes.size(), [&](std::size_t i) {
        for (int seed = 0; seed < options->seeds; ++seed) {
            auto& out = outcomes[i][static_cast<std::size_t>(seed)];
            const zebrin::tools::PlacedTune placed =
                zebrin::tools::placeTune(tunes, i, seed, options->fill);
            for (int p = 0; p < zebrin::tools::kPlacements; ++p)
                out[static_cast<std::size_t>(p)] = {placed.outcomes[static_cast<std::size_t>(p)],
                                                    placed.where[static_cast<std::size_t>(p)]};
            if (options->others && seed == 0) {
                long long cases = 0;
                const long long found = modulesWithoutSignature(placed.dump, 0, 0x10000, cases);
                otherCases += cases;
                otherFound += found;
            }
            if (options->others) {
                long long cases = 0;
                signedFound += modulesAtOtherSignatures(placed.close, placed.closeStarts, cases);
                signedCases += cases;
            }
        }
    });
    for (std::size_t i = 0; i < tunes.size(); ++i) {
        for (const auto& out : outcomes[i]) {
            for (std::size_t p = 0; p < placements.size(); ++p) {
                const std::string name = out[p].where.empty()
                                             ? tunes[i].name
                                             : tunes[i].name + " (" + out[p].where + ")";
                placements[p].files[out[p].outcome].push_back(name);
                if (tunes[i].holds)
                    placements[p].held[out[p].outcome].push_back(name);
            }
        }
    }
    const auto held =
        std::count_if(tunes.begin(), tunes.end(), [](const Tune& t) { return t.holds; });

    std::printf("%zu tunes, %d seed%s; %zu files hold every byte their module reads\n",
                tunes.size(), options->seeds, options->seeds == 1 ? "" : "s",
                static_cast<std::size_t>(held));
    if (options->fill)
        std::printf("memory around the modules filled with $%02X, not random bytes\n",
                    *options->fill);
    std::printf("\n");
    zebrin::tools::printOutcomeHeadings("placement", kLabelWidth);
    for (const Placement& p : placements) {
        printOutcomeRow(p.name, kLabelWidth, p.files);
        printOutcomeRow("  of the files that hold their patterns", kLabelWidth, p.held);
    }
    std::printf("\nFiles that lack bytes their module reads:\n");
    for (const Tune& t : tunes)
        if (!t.holds)
            std::printf("  %s\n", t.name.c_str());
    if (options->list) {
        for (const Placement& p : placements) {
            for (int o = kShort; o < kOutcomes; ++o) {
                if (p.files[o].empty())
                    continue;
                std::printf("\n%s, %s:\n", p.name, kOutcomeNames[o]);
                for (const std::string& name : p.files[o])
                    std::printf("  %s\n", name.c_str());
            }
        }
    }

    std::printf("\nModules where there is none:\n");
    if (options->others) {
        std::printf("  dumps of the tunes, every offset but the tunes' own: %lld of %lld\n",
                    otherFound.load(), otherCases.load());
        std::printf("  modules 1-16 bytes apart, every other signature: %lld of %lld\n",
                    signedFound.load(), signedCases.load());
    }
    {
        std::atomic<long long> found{0}, cases{0};
        parallelFor(static_cast<std::size_t>(options->noise), [&](std::size_t n) {
            std::mt19937 gen(static_cast<std::uint32_t>(7000 + n));
            const Bytes noise = randomBytes(0x10000, gen);
            long long c = 0;
            long long f = 0;
            for (std::int64_t at = 0; at + 0x300 <= 0x10000; ++at, ++c)
                f += zebrin::recogniseCmcModule(noise, at) ? 1 : 0;
            found += f;
            cases += c;
        });
        std::printf("  random bytes, every offset: %lld of %lld\n", found.load(), cases.load());
    }
    if (options->players) {
        long long found = 0;
        long long cases = 0;
        int routines = 0;
        for (const fs::path& path : filesIn(*options->players)) {
            const std::optional<Tune> routine = readArchiveTune(path);
            if (!routine)
                continue;
            ++routines;
            // At its address among random bytes, and as the file alone; every offset from where
            // a module would reach into it.
            std::mt19937 gen(static_cast<std::uint32_t>(routines));
            Bytes dump = randomBytes(0x10000, gen);
            put(dump, routine->address, routine->module);
            const std::int64_t from = routine->address - 0x300;
            const std::int64_t to =
                routine->address + static_cast<std::int64_t>(routine->module.size());
            long long before = found;
            for (std::int64_t at = std::max<std::int64_t>(from, 0);
                 at < std::min<std::int64_t>(to, 0x10000); ++at, ++cases)
                found += zebrin::recogniseCmcModule(dump, at) ? 1 : 0;
            for (std::int64_t at = 0; at < static_cast<std::int64_t>(routine->file.size());
                 ++at, ++cases)
                found += zebrin::recogniseCmcModule(routine->file, at) ? 1 : 0;
            if (found != before && options->list)
                std::printf("    a module in %s\n", routine->name.c_str());
        }
        std::printf("  %d replay routines, every offset: %lld of %lld\n", routines, found, cases);
    }
    for (const fs::path& path : options->images) {
        try {
            const Bytes image = zebrin::loadImage(path, {}, zebrin::HeaderRule::None);
            long long cases = 0;
            const long long found =
                modulesWithoutSignature(image, 0, static_cast<std::int64_t>(image.size()), cases);
            std::printf("  %s, every offset without a signature: %lld of %lld\n",
                        path.filename().string().c_str(), found, cases);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", path.string().c_str(), e.what());
        }
    }
    return 0;
}
