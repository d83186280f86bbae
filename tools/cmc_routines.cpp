// Measures the CMC replay routine recogniser: on real routines (PLAYER and extent against the
// archive's own PLAYER and segment, as files and placed in memory dumps at their address), on real
// tunes (a routine found inside a module is a false one), on atari800 state files and on random
// bytes.
// Usage: cmc_routines <fixtures folder with cmc-archive/ and atari800/> [random images]
#include "MeasureBytes.h"
#include "image/ImageLoader.h"
#include "tune/CmcModule.h"
#include "tune/CmcReplayRoutine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using zebrin::CmcReplayRoutine;
using zebrin::tools::randomBytes;
using zebrin::tools::readFile;

struct Player {
    std::string file;
    unsigned player = 0;
    unsigned segmentStart = 0;
    unsigned segmentLength = 0;
};

std::vector<Player> readPlayers(const fs::path& tsv) {
    std::ifstream in(tsv);
    std::string line;
    std::getline(in, line); // the headings
    std::vector<Player> players;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Player p;
        std::string player, start, length;
        std::getline(fields, p.file, '\t');
        std::getline(fields, player, '\t');
        std::getline(fields, start, '\t');
        std::getline(fields, length, '\t');
        p.player = static_cast<unsigned>(std::stoul(player, nullptr, 16));
        p.segmentStart = static_cast<unsigned>(std::stoul(start, nullptr, 16));
        p.segmentLength = static_cast<unsigned>(std::stoul(length));
        players.push_back(p);
    }
    return players;
}

// How one routine came out: where the extent ends against the archive's segment.
struct Outcome {
    bool found = false;
    bool playerRight = false;
    long tail = 0; // segment bytes after the extent (negative: the extent runs past it)
};

Outcome measure(const std::vector<CmcReplayRoutine>& found, std::int64_t playerOffset,
                std::int64_t segmentEndOffset) {
    Outcome o;
    for (const CmcReplayRoutine& r : found) {
        if (r.first.value > playerOffset || r.first.value + r.length <= playerOffset)
            continue;
        o.found = true;
        o.playerRight = r.first.value == playerOffset;
        o.tail = static_cast<long>(segmentEndOffset - (r.first.value + r.length));
    }
    return o;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "Usage: cmc_routines FIXTURES [random images]\n");
        return 2;
    }
    const fs::path fixtures = argv[1];
    const int randomImages = argc > 2 ? std::atoi(argv[2]) : 200;
    std::mt19937 gen(20);

    // Real routines, as their files (offsets are not addresses) and in 64 KiB dumps.
    const fs::path archive = fixtures / "cmc-archive";
    int files = 0, asFile = 0, inDump = 0, extra = 0, wholeSegment = 0, zeroTails = 0;
    std::printf("%-62s %6s %6s %6s %7s %5s %7s\n", "routine", "PLAYER", "found", "length", "to end",
                "after", "in dump");
    for (const Player& p : readPlayers(archive / "PLAYERS.tsv")) {
        ++files;
        const Bytes file = readFile(archive / "players" / p.file);
        const std::int64_t playerOffset = 6 + p.player - p.segmentStart;
        const std::int64_t segmentEnd = 6 + p.segmentLength;
        const auto inFile = zebrin::findCmcReplayRoutines(file);
        const Outcome o = measure(inFile, playerOffset, segmentEnd);
        extra += static_cast<int>(inFile.size()) - (o.found ? 1 : 0);

        Bytes dump = randomBytes(0x10000, gen);
        std::copy(file.begin() + 6, file.end(), dump.begin() + p.segmentStart);
        const auto inDumpFound = zebrin::findCmcReplayRoutines(dump);
        const Outcome d = measure(inDumpFound, p.player, p.segmentStart + p.segmentLength);
        if (!d.found || !d.playerRight)
            for (const auto& r : inDumpFound)
                std::printf("  in the dump instead: $%04X at %lld, %lld bytes\n", r.address.value,
                            static_cast<long long>(r.first.value),
                            static_cast<long long>(r.length));
        const bool right = o.found && o.playerRight;
        asFile += right;
        inDump += d.found && d.playerRight && d.tail == o.tail;
        wholeSegment += right && o.tail == 0;
        std::int64_t length = 0;
        for (const auto& r : inFile)
            if (r.first.value == playerOffset)
                length = r.length;
        // What the segment holds past the extent: padding, or code the entries never reach.
        const auto tailFrom = file.begin() + playerOffset + length;
        const bool zeroTail =
            length > 0 && std::all_of(tailFrom, file.end(), [](std::uint8_t b) { return b == 0; });
        zeroTails += right && o.tail > 0 && zeroTail;
        std::printf("%-62s  $%04X %6s %6lld %7ld %5s %7s\n", p.file.substr(0, 62).c_str(), p.player,
                    right ? "yes" : "NO", static_cast<long long>(length), o.tail,
                    o.tail == 0 ? "-"
                    : zeroTail  ? "zeros"
                                : "other",
                    d.found && d.playerRight ? "yes" : "NO");
    }
    std::printf("\nroutines: %d; found with the right PLAYER: %d as files, %d in dumps; "
                "extent to the segment's end: %d, short of it by zero bytes only: %d; other "
                "routines reported: %d\n",
                files, asFile, inDump, wholeSegment, zeroTails, extra);

    // Real tunes: a routine inside a module's own bytes is a false one.
    int tunes = 0, withRoutine = 0, inModule = 0;
    for (const auto& entry : fs::directory_iterator(archive / "tunes")) {
        ++tunes;
        const Bytes file = readFile(entry.path());
        const auto found = zebrin::findCmcReplayRoutines(file);
        withRoutine += !found.empty();
        // The module alone: with its header the recogniser takes the whole segment, routine and
        // all.
        const auto module =
            zebrin::recogniseCmcModule(std::span<const std::uint8_t>(file).subspan(6), 0);
        for (const auto& r : found) {
            std::printf(
                "routine in a tune file: %s, $%04X at %lld, %lld bytes; module %lld bytes\n",
                entry.path().filename().c_str(), r.address.value,
                static_cast<long long>(r.first.value), static_cast<long long>(r.length),
                static_cast<long long>(module ? module->length : -1));
            const std::int64_t moduleEnd = 6 + (module ? module->length : 0x300);
            if (r.first.value < moduleEnd && r.first.value + r.length > 6) {
                ++inModule;
                std::printf("inside a module: %s at %lld\n", entry.path().filename().c_str(),
                            static_cast<long long>(r.first.value));
            }
        }
    }
    std::printf("tunes: %d; files holding a routine: %d; routines inside a module: %d\n", tunes,
                withRoutine, inModule);

    // State files: the routine at $0500, read as the window reads the file.
    for (const auto& entry : fs::directory_iterator(fixtures / "atari800")) {
        if (entry.path().extension() != ".a8s")
            continue;
        const Bytes image = zebrin::loadImage(entry.path());
        for (const auto& r : zebrin::findCmcReplayRoutines(image))
            std::printf("%s: routine at $%04X, offset %lld, %lld bytes\n",
                        entry.path().filename().c_str(), r.address.value,
                        static_cast<long long>(r.first.value), static_cast<long long>(r.length));
    }

    // Random bytes.
    int falseOnes = 0;
    for (int i = 0; i < randomImages; ++i)
        falseOnes +=
            static_cast<int>(zebrin::findCmcReplayRoutines(randomBytes(0x10000, gen)).size());
    std::printf("random 64 KiB images: %d; routines found in them: %d\n", randomImages, falseOnes);
    return 0;
}
