#include "tune/SongFlow.h"

#include "tune/CmcPatterns.h"
#include "tune/CmcVariant.h"
#include "tune/ListedTune.h"
#include "tune/SongTable.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdio>

namespace zebrin {

namespace {

using namespace cmc;

// CMS's pause command ($90-$97) waits column 2 frames and column 3 seconds of 50 frames.
constexpr int kPauseCommand = 0x9;
constexpr int kFramesPerPauseSecond = 50;
// A PAL Atari: the CPU's clock, and its cycles a scanline.
constexpr double kPalClock = 1773447.0;
constexpr double kCyclesPerScanline = 114.0;
// Rows a song may pass through at most: each row once between two played rows, and a repeat
// playing its rows again up to 255 times.
constexpr int kMostSteps = kSongRows * 256 * 2;

// Where a row stands in the run so far.
enum class Mark : std::uint8_t {
    Unseen,
    Passed,        // gone through since the last row played
    Played,        // played, or gone through before a row played
    PlayedInRepeat // the same inside a repeat, to be played again
};

// The song from row `start` of the module at `m`, whose pattern entries `present` point to a
// pattern.
SongRun runFrom(const std::uint8_t* m, CmcLayout layout, const std::bitset<kSlots>& present,
                int rowsPerPattern, int start) {
    const int channels = channelsOf(layout);
    const std::uint8_t* first = songColumn(m, 0);
    const std::uint8_t* second = songColumn(m, 1);
    const std::uint8_t* third = songColumn(m, 2);
    int tempo = m[kTempoAt];
    std::array<Mark, kSongRows> mark{};
    std::array<std::int64_t, kSongRows> reachedAt{}; // the calls before each row, when last reached
    int repeatFrom = 0, repeatTo = -1, repeatsLeft = 0;
    SongRun run;
    int r = start;
    int lastPlayed = -1;
    int step = 0;
    for (; step < kMostSteps; ++step) {
        if (r == repeatTo && repeatsLeft > 0) {
            for (Mark& k : mark)
                if (k == Mark::Passed || k == Mark::PlayedInRepeat)
                    k = Mark::Unseen;
            --repeatsLeft;
            r = repeatFrom;
        }
        if (r < 0 || r >= kSongRows) {
            run.endsInTable = !(r == kSongRows && lastPlayed == kSongRows - 1);
            break;
        }
        const auto row = static_cast<std::size_t>(r);
        if (mark[row] != Mark::Unseen) {
            // Back at a row played before: the song plays on from there for ever.
            run.loops = mark[row] != Mark::Passed;
            run.loopFrom = run.loops ? reachedAt[row] : 0;
            break;
        }
        mark[row] = Mark::Passed;
        reachedAt[row] = run.calls;
        const std::uint8_t v = first[r];
        const std::uint8_t a = second[r], b = third[r];
        if (isCmcCommand(v, layout)) {
            switch (commandOf(v)) {
            case kStopCommand:
                return run;
            case kEndCommand:
                run.loops = true;
                return run;
            case kJumpCommand:
                r = a;
                continue;
            case kUpCommand:
                r -= a;
                continue;
            case kDownCommand:
                r += a;
                continue;
            case kTempoCommand:
                tempo = a;
                ++r;
                continue;
            case kRepeatCommand:
                ++r;
                repeatFrom = r;
                repeatTo = r + a;
                repeatsLeft = b - 1;
                continue;
            default:
                break; // $F0-$FD: a row, its first channel silent
            }
        } else if (isCommand(v)) {
            // CMS's own commands go on at the next row; its pause takes time.
            if (commandOf(v) == kPauseCommand)
                run.calls += a + std::int64_t{b} * kFramesPerPauseSecond;
            ++r;
            continue;
        }
        // A row that empties a channel with $FE is passed over.
        bool skipped = false;
        for (int c = 0; c < channels && !skipped; ++c)
            skipped = songColumn(m, c)[r] == kFirstEmpty;
        if (skipped) {
            ++r;
            continue;
        }
        for (int c = 0; c < channels; ++c) {
            const std::uint8_t p = songColumn(m, c)[r];
            if (p < kSlots)
                run.patterns.set(p);
            run.sounds = run.sounds || (p < kSlots && present[p]);
        }
        for (Mark& k : mark)
            if (k == Mark::Passed)
                k = repeatsLeft > 0 ? Mark::PlayedInRepeat : Mark::Played;
        run.calls += std::int64_t{tempo} * rowsPerPattern;
        run.tempoFits = run.tempoFits && tempo >= 1 && tempo <= kMostTempo;
        lastPlayed = r;
        ++r;
    }
    if (step == kMostSteps)
        run.endsInTable = false;
    return run;
}

} // namespace

std::vector<SongRun> songRuns(const std::uint8_t* m, CmcLayout layout, int rowsPerPattern) {
    const std::bitset<kSlots> present = readPatternEntries(m, layout).present;
    std::vector<SongRun> runs{runFrom(m, layout, present, rowsPerPattern, 0)};
    const std::uint8_t* first = songColumn(m, 0);
    for (int r = 0; r + 1 < kSongRows; ++r)
        if (endsSongForCount(first[r]))
            runs.push_back(runFrom(m, layout, present, rowsPerPattern, r + 1));
    return runs;
}

int songCount(std::span<const SongRun> runs) {
    int count = 1;
    for (std::size_t i = 0; i < runs.size(); ++i)
        if (runs[i].sounds)
            count = static_cast<int>(i) + 1;
    return count;
}

int firstSoundingSong(std::span<const SongRun> runs) {
    for (std::size_t i = 0; i < runs.size(); ++i)
        if (runs[i].sounds)
            return static_cast<int>(i);
    return 0;
}

bool songsAsEditorsWrite(std::span<const SongRun> runs, int tempo) {
    if (tempo > kMostTempo)
        return false;
    bool sounds = false, ends = false;
    for (std::size_t i = 0; i < static_cast<std::size_t>(songCount(runs)); ++i) {
        const SongRun& run = runs[i];
        if (!run.tempoFits)
            return false;
        sounds = sounds || run.sounds;
        ends = ends || (run.sounds && run.endsInTable);
    }
    return sounds && ends;
}

std::string durationText(std::int64_t calls, int scanlinesPerCall) {
    const auto ms = static_cast<std::int64_t>(static_cast<double>(calls) * scanlinesPerCall *
                                              kCyclesPerScanline * 1000.0 / kPalClock);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld.%03lld", static_cast<long long>(ms / 60000),
                  static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
    std::string s(text);
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s;
}

std::optional<SongTime> songTimeOf(std::string_view line) {
    SongTime t;
    const std::size_t space = line.find(' ');
    t.time = std::string(line.substr(0, space));
    if (space != std::string_view::npos) {
        std::string_view rest = line.substr(space);
        while (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
        t.loops = rest == "LOOP";
    }
    int minutes = 0, seconds = 0;
    if (std::sscanf(t.time.c_str(), "%d:%d", &minutes, &seconds) != 2)
        return std::nullopt;
    return t;
}

std::vector<SongRun> songRuns(const ListedTune& tune) {
    if (!tune.module)
        return {};
    const std::span<const std::uint8_t> bytes = bytesOf(tune.image, *tune.module);
    return songRuns(bytes.data(), tune.module->layout, rowsPerPattern(tune.variant));
}

std::vector<SongTime> songTimes(const ListedTune& tune) {
    std::vector<SongTime> times;
    if (!tune.module)
        return times;
    const CmcModule& m = *tune.module;
    // A SAP file's own lines are kept as it states them.
    if (tune.sapTags && !tune.sapTags->times.empty()) {
        for (const std::string& line : tune.sapTags->times)
            if (const auto t = songTimeOf(line))
                times.push_back(*t);
        return times;
    }
    const int songs = sapSongs(m, tune.sapTags).count;
    const int scanlines = tune.fastplay.value_or(kScanlinesPerFrame);
    const std::vector<SongRun> runs = songRuns(tune);
    for (std::size_t i = 0; i < runs.size() && static_cast<int>(i) < songs; ++i)
        times.push_back({durationText(runs[i].calls, scanlines), runs[i].loops});
    return times;
}

SapSongs sapSongs(const CmcModule& module, const std::optional<SapTags>& stated) {
    SapSongs songs;
    songs.count = stated && stated->songs ? *stated->songs : std::max(module.songs, 1);
    if (stated && stated->defsong)
        songs.first = *stated->defsong;
    else if (module.firstSong < songs.count)
        songs.first = module.firstSong;
    return songs;
}

} // namespace zebrin
