// Measures the CMC module recogniser on real tunes and on data that holds no module, with all
// its checks and with each check left out and each check alone.
// Usage: cmc_measure <fixtures folder with tunes/ and players/> [seeds] [random images]
#include "MeasureBytes.h"
#include "tune/CmcModule.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using zebrin::CmcModule;
using zebrin::tools::randomBytes;
using zebrin::tools::readFile;
using From = CmcModule::AddressFrom;

struct Tune {
    std::string name;
    Bytes file;
    Bytes module; // the segment's bytes, or the whole file of a bare module
    std::uint16_t address = 0;
    bool headered = false;
};

// A file of one segment (FF FF, start, end, bytes) or a bare module meant for $8400.
Tune readTune(const fs::path& path) {
    Tune t;
    t.name = path.filename().string();
    t.file = readFile(path);
    if (t.file.size() > 6 && t.file[0] == 0xFF && t.file[1] == 0xFF) {
        t.headered = true;
        t.address = static_cast<std::uint16_t>(t.file[2] + 256 * t.file[3]);
        t.module.assign(t.file.begin() + 6, t.file.end());
    } else {
        t.address = 0x8400;
        t.module = t.file;
    }
    return t;
}

void put(Bytes& image, std::size_t at, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
}

// What a real-tune case gave against what it should.
struct Tally {
    int cases = 0;
    int exact = 0;     // the expected address, source and length
    int longer = 0;    // right address, too long
    int shorter = 0;   // right address, too short
    int wrongFrom = 0; // the right length from the wrong source or address
    int wrongAddress = 0;
    int none = 0;

    void add(const std::optional<CmcModule>& m, std::uint16_t address, From from,
             std::int64_t length) {
        ++cases;
        if (!m)
            ++none;
        else if (m->address.value != address)
            ++wrongAddress;
        else if (m->addressFrom != from)
            ++wrongFrom;
        else if (m->length > length)
            ++longer;
        else if (m->length < length)
            ++shorter;
        else
            ++exact;
    }
    void print(const char* what) const {
        std::printf("  %-44s %6d cases: %6d exact %5d long %5d short %5d source %5d address "
                    "%5d none\n",
                    what, cases, exact, longer, shorter, wrongFrom, wrongAddress, none);
    }
};

struct Figures {
    Tally dump, rawLow, rawHigh, bareElsewhere, stale, copy;
    int playerCases = 0, playerFound = 0;
    int otherCases = 0, otherFound = 0; // offsets of the dumps other than the module's
};

// The module of `tune` with its last empty pattern entry pointing at `target`.
Bytes withStalePointer(const Tune& tune, std::uint16_t target) {
    Bytes m = tune.module;
    for (int i = 63; i >= 0; --i) {
        if (m[0x54 + i] == 0xFF) {
            m[0x14 + i] = static_cast<std::uint8_t>(target);
            m[0x54 + i] = static_cast<std::uint8_t>(target >> 8);
            break;
        }
    }
    return m;
}

Figures measure(const std::vector<Tune>& tunes, const Tune& player, int seeds, unsigned checks) {
    Figures f;
    for (int seed = 0; seed < seeds; ++seed) {
        std::mt19937 gen(static_cast<std::uint32_t>(1000 + seed));
        for (const Tune& t : tunes) {
            const auto length = static_cast<std::int64_t>(t.module.size());

            // A 64 KiB memory dump with the module at its address.
            Bytes dump = randomBytes(0x10000, gen);
            put(dump, t.address, t.module);
            f.dump.add(zebrin::recogniseCmcModule(dump, t.address, checks), t.address, From::Offset,
                       length);
            if (seed == 0) {
                for (std::int64_t at = 0; at < 0x10000; ++at) {
                    if (at == t.address)
                        continue;
                    f.otherFound += zebrin::recogniseCmcModule(dump, at, checks) ? 1 : 0;
                    ++f.otherCases;
                }
            }

            // The file as it is, at an odd offset of a larger image, below and above 64 KiB.
            Bytes large = randomBytes(200 << 10, gen);
            const std::size_t low = 0x1001 + 2 * (gen() % 0x3000);
            const std::size_t high = 0x18001 + 2 * (gen() % 0x8000);
            put(large, low, t.file);
            put(large, high, t.file);
            const From raw = t.headered ? From::Header : From::Patterns;
            const std::size_t skip = t.headered ? 6 : 0;
            f.rawLow.add(
                zebrin::recogniseCmcModule(large, static_cast<std::int64_t>(low + skip), checks),
                t.address, raw, length);
            f.rawHigh.add(
                zebrin::recogniseCmcModule(large, static_cast<std::int64_t>(high + skip), checks),
                t.address, raw, length);

            // The module alone in a dump, away from its address, nothing before it.
            Bytes elsewhere = randomBytes(0x10000, gen);
            const std::size_t at = t.address >= 0x8000 ? 0x1233 : 0x9233;
            put(elsewhere, at, t.module);
            f.bareElsewhere.add(
                zebrin::recogniseCmcModule(elsewhere, static_cast<std::int64_t>(at), checks),
                t.address, From::Patterns, length);

            // A stale pointer in an empty entry, well after the module.
            const auto target =
                static_cast<std::uint16_t>(t.address + length + 0x40 + gen() % 0x400);
            if (target > t.address + length && target < 0xFF00) {
                Bytes staleDump = randomBytes(0x10000, gen);
                put(staleDump, t.address, withStalePointer(t, target));
                f.stale.add(zebrin::recogniseCmcModule(staleDump, t.address, checks), t.address,
                            From::Offset, length);
            }

            // A dump holding the module at its address and a copy of it elsewhere (a game's
            // load buffer): the copy is not at its address.
            if (t.address >= 0x4000) {
                Bytes twice = randomBytes(0x10000, gen);
                put(twice, t.address, t.module);
                const std::size_t copyAt = 0x0801 + gen() % 0x800;
                put(twice, copyAt, t.module);
                f.copy.add(
                    zebrin::recogniseCmcModule(twice, static_cast<std::int64_t>(copyAt), checks),
                    t.address, From::Patterns, length);
            }
        }

        // The replay routine at its signature: in a dump at its address, and raw.
        Bytes dump = randomBytes(0x10000, gen);
        const std::uint16_t playerAt =
            static_cast<std::uint16_t>(player.file[2] + 256 * player.file[3]);
        put(dump, playerAt, player.module);
        f.playerFound += zebrin::recogniseCmcModule(dump, playerAt + 0x12, checks) ? 1 : 0;
        Bytes large = randomBytes(200 << 10, gen);
        const std::size_t at = 0x2001 + 2 * (gen() % 0x10000);
        put(large, at, player.file);
        f.playerFound +=
            zebrin::recogniseCmcModule(large, static_cast<std::int64_t>(at + 24), checks) ? 1 : 0;
        f.playerCases += 2;
    }
    return f;
}

void printFigures(const Figures& f) {
    f.dump.print("64 KiB dump at its address (Offset)");
    f.rawLow.print("file at an odd offset below 64 KiB (Header)");
    f.rawHigh.print("file at an odd offset above 64 KiB (Header)");
    f.bareElsewhere.print("module alone away from its address (Patterns)");
    f.stale.print("dump, a stale pointer after the module");
    f.copy.print("a copy away from its address (Patterns)");
    std::printf("  replay routine at its signature: %d of %d give a module\n", f.playerFound,
                f.playerCases);
    std::printf("  other offsets of the dumps: %d of %d give a module\n", f.otherFound,
                f.otherCases);
}

// Every offset of `images` random 64 KiB images. The signature's bytes are not read, so a
// signature planted there changes nothing.
void measureNoise(int images, unsigned checks) {
    long long cases = 0;
    long long found = 0;
    for (int i = 0; i < images; ++i) {
        std::mt19937 gen(static_cast<std::uint32_t>(7000 + i));
        const Bytes noise = randomBytes(0x10000, gen);
        for (std::int64_t first = 0; first + 0x300 <= 0x10000; ++first) {
            found += zebrin::recogniseCmcModule(noise, first, checks) ? 1 : 0;
            ++cases;
        }
    }
    std::printf("  random bytes, every offset: %lld of %lld give a module\n", found, cases);
}

struct Check {
    unsigned bit;
    const char* name;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <fixtures folder> [seeds] [random images]\n", argv[0]);
        return 2;
    }
    const fs::path dir = argv[1];
    const int seeds = argc > 2 ? std::atoi(argv[2]) : 50;
    const int noiseImages = argc > 3 ? std::atoi(argv[3]) : 100;
    std::vector<Tune> tunes;
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(dir / "tunes"))
        paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    for (const auto& p : paths)
        tunes.push_back(readTune(p));
    std::optional<Tune> player;
    for (const auto& entry : fs::directory_iterator(dir / "players"))
        player = readTune(entry.path());
    if (tunes.empty() || !player || !player->headered) {
        std::fprintf(stderr, "no tunes or no replay routine in %s\n", dir.string().c_str());
        return 1;
    }

    // Each tune alone, at its address with nothing around it but zeros.
    std::printf("Tunes (archived length, length walked, patterns, songs, tempo):\n");
    for (const Tune& t : tunes) {
        Bytes dump(0x10000, 0);
        put(dump, t.address, t.module);
        const auto m = zebrin::recogniseCmcModule(dump, t.address);
        if (m)
            std::printf("  %-52s $%04X %5zu %5lld %3d %3d %3d\n", t.name.c_str(), t.address,
                        t.module.size(), static_cast<long long>(m->length), m->patterns, m->songs,
                        m->tempo);
        else
            std::printf("  %-52s $%04X %5zu  none\n", t.name.c_str(), t.address, t.module.size());
    }

    const Check checks[] = {
        {zebrin::kCmcSongCommands, "song column 1 without $40-$7F"},
        {zebrin::kCmcSongNumbers, "song columns 2, 3: 0..63, $FE, $FF"},
        {zebrin::kCmcPlayedPlace, "no played pattern below A + $2FF"},
        {zebrin::kCmcLeadPatterns, "patterns after room left are most entries"},
        {zebrin::kCmcOwnFixedPart, "no other module within the fixed part"},
    };

    std::printf("\nThe checks applied (%d seeds, %zu tunes):\n", seeds, tunes.size());
    printFigures(measure(tunes, *player, seeds, zebrin::kCmcAllChecks));
    measureNoise(noiseImages, zebrin::kCmcAllChecks);
    for (const Check& c : checks) {
        std::printf("\nWithout \"%s\":\n", c.name);
        printFigures(measure(tunes, *player, seeds, zebrin::kCmcAllChecks & ~c.bit));
        measureNoise(noiseImages / 10, zebrin::kCmcAllChecks & ~c.bit);
    }
    std::printf("\nNo optional check:\n");
    printFigures(measure(tunes, *player, seeds, 0));
    measureNoise(noiseImages / 10, 0);
    for (const Check& c : checks) {
        std::printf("\nOnly \"%s\":\n", c.name);
        printFigures(measure(tunes, *player, seeds, c.bit));
        measureNoise(noiseImages / 10, c.bit);
    }
    return 0;
}
