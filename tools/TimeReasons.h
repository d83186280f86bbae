// Why a song's length as Zebrin states it differs from a TIME line measured elsewhere: what the
// song's render and its song table show. The render is what the archive's curators heard; the
// song table is what Zebrin follows.
#pragma once

#include "ArchiveSaps.h"
#include "common/Error.h"
#include "play/SapRenderer.h"
#include "tune/ListedTune.h"
#include "tune/SongFlow.h"
#include "tune/SongTable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zebrin::tools {

// "mm:ss.xxx" as seconds.
inline double secondsOf(const SongTime& t) {
    int minutes = 0;
    double seconds = 0;
    std::sscanf(t.time.c_str(), "%d:%lf", &minutes, &seconds);
    return minutes * 60.0 + seconds;
}

inline bool secondsAgree(double ours, double theirs) {
    const double off = std::fabs(ours - theirs);
    return off <= 0.5 || off <= 0.02 * theirs;
}

// Within 0.5 s or 2% of the other's.
inline bool timesAgree(const SongTime& ours, const SongTime& theirs) {
    return secondsAgree(secondsOf(ours), secondsOf(theirs));
}

// The songs of a tune file as its SAP file sounds, rendered when first asked for.
class TuneSound {
public:
    TuneSound(std::filesystem::path tune, const std::vector<Routine>& routines,
              std::optional<int> fastplay)
        : tune_(std::move(tune)), routines_(routines), fastplay_(fastplay) {}

    // The last moment before `until` seconds at which song `song` (from 0) is heard; negative
    // where it is not heard at all, or cannot be played.
    double lastHeard(int song, double until) {
        const std::vector<std::int16_t>& s = render(song, until);
        const auto end = std::min(s.size() / kChannels, static_cast<std::size_t>(until * kRate));
        for (std::size_t i = end; i-- > 0;)
            if (std::abs(s[i * kChannels]) > kHeard || std::abs(s[i * kChannels + 1]) > kHeard)
                return static_cast<double>(i) / kRate;
        return -1;
    }

    // How long after `again` seconds song `song` first goes on as it went on from `first`: from the
    // first block of 20 ms on which the level of the next 2 s follows the first pass block by
    // block, the second pass up to 0.5 s late. Negative where it does not within `within` s.
    double repeatsAfter(int song, double first, double again, double within) {
        constexpr int kCompared = 100, kMostLate = 25;
        const std::vector<double>& level = levels(song, again + within + 3);
        const auto at = [](double seconds) { return static_cast<std::size_t>(seconds / kBlock); };
        for (std::size_t j = 0; j * kBlock <= within; ++j)
            for (std::size_t late = 0; late <= kMostLate; ++late) {
                const std::size_t x = at(first) + j, y = at(again) + j + late;
                if (y + kCompared > level.size())
                    return -1;
                double off = 0, all = 0;
                for (std::size_t b = 0; b < kCompared; ++b) {
                    off += std::fabs(level[x + b] - level[y + b]);
                    all += level[x + b] + level[y + b];
                }
                if (off <= 0.15 * all)
                    return static_cast<double>(j + late) * kBlock;
            }
        return -1;
    }

private:
    static constexpr int kRate = 8000;
    static constexpr int kHeard = 200;       // louder than the renderer's rest level
    static constexpr double kLongest = 1200; // seconds rendered at most
    static constexpr double kBlock = 0.02;   // seconds a level is taken over

    // The song's level (RMS) in each block of its first `until` seconds.
    const std::vector<double>& levels(int song, double until) {
        std::vector<double>& level = levels_[song];
        const std::vector<std::int16_t>& s = render(song, until);
        const auto block = static_cast<std::size_t>(kBlock * kRate) * kChannels;
        if (level.size() == s.size() / block)
            return level;
        level.assign(s.size() / block, 0);
        for (std::size_t b = 0; b < level.size(); ++b) {
            double squares = 0;
            for (std::size_t i = b * block; i < (b + 1) * block; ++i)
                squares += static_cast<double>(s[i]) * s[i];
            level[b] = std::sqrt(squares / static_cast<double>(block));
        }
        return level;
    }

    const std::vector<std::int16_t>& render(int song, double until) {
        std::vector<std::int16_t>& s = songs_[song];
        const auto frames = static_cast<std::size_t>(std::min(until + 1, kLongest) * kRate);
        if (s.size() >= frames * kChannels)
            return s;
        if (!sap_) {
            SapTags tags;
            tags.fastplay = fastplay_;
            tags.songs = 256;
            sap_ = sapOfTune(tune_, routines_, tags).value_or(std::vector<std::uint8_t>{});
        }
        try {
            SapRenderer r(*sap_, song + 1, kRate);
            s.assign(frames * kChannels, 0);
            r.render(s);
        } catch (const Error&) {
            s.assign(frames * kChannels, 0);
        }
        return s;
    }

    std::filesystem::path tune_;
    const std::vector<Routine>& routines_;
    std::optional<int> fastplay_;
    std::optional<std::vector<std::uint8_t>> sap_;
    std::map<int, std::vector<std::int16_t>> songs_;
    std::map<int, std::vector<double>> levels_;
};

// Whether the module's song table plays a part again: a repeat command, or a row of the same
// patterns as an earlier one.
inline bool tablePlaysAgain(std::span<const std::uint8_t> m, CmcLayout layout) {
    std::vector<std::array<std::uint8_t, 3>> rows;
    for (int r = 0; r < cmc::kSongRows; ++r) {
        const std::array<std::uint8_t, 3> row{cmc::songColumn(m.data(), 0)[r],
                                              cmc::songColumn(m.data(), 1)[r],
                                              cmc::songColumn(m.data(), 2)[r]};
        if (cmc::isCommand(row[0])) {
            if (cmc::isCmcCommand(row[0], layout) && cmc::commandOf(row[0]) == cmc::kRepeatCommand)
                return true;
            continue;
        }
        if (row == std::array<std::uint8_t, 3>{0xFF, 0xFF, 0xFF})
            continue;
        if (std::find(rows.begin(), rows.end(), row) != rows.end())
            return true;
        rows.push_back(row);
    }
    return false;
}

// The seconds `calls` play calls of the tune take, as its TIME would state them.
inline double secondsOfCalls(std::int64_t calls, const ListedTune& tune) {
    return secondsOf({durationText(calls, tune.fastplay.value_or(kScanlinesPerFrame))});
}

// Why a song's length differs: the kind of reason, and what was seen of it.
struct TimeReason {
    std::string kind;
    std::string seen;
};

// Why `ours`, Zebrin's length of song `song` of `tune` (its run `run`), differs from `theirs` (in
// time, LOOP or both), as far as the render and the song table show it.
inline TimeReason reasonOf(const SongTime& ours, const SongTime& theirs, const ListedTune& tune,
                           const SongRun& run, int song, TuneSound& sound) {
    const double o = secondsOf(ours), t = secondsOf(theirs);
    char seen[120];
    const auto said = [&](const char* format, double a, double b = 0) {
        std::snprintf(seen, sizeof seen, format, a, b);
        return std::string(seen);
    };
    if (secondsAgree(o, t)) {
        if (!ours.loops)
            return {"it stops; the archive says LOOP", ""};
        const double heard = sound.lastHeard(song, o);
        if (heard >= 0 && o - heard > 1)
            return {"it falls silent before it comes back; the archive says no LOOP",
                    said("silent from %.2f s", heard)};
        return {"it comes back to a row played; the archive says no LOOP", ""};
    }
    if (!theirs.loops && t < o) {
        const double heard = sound.lastHeard(song, o);
        if (heard >= 0 && secondsAgree(heard, t))
            return {ours.loops ? "the sound ends at the archive's time; silence until it comes back"
                               : "the sound ends at the archive's time; silence until it stops",
                    said("silent from %.2f s", heard)};
        return {"the archive ends it while it sounds", said("heard until %.2f s", heard)};
    }
    if (!theirs.loops && !ours.loops && t > o) {
        const double heard = sound.lastHeard(song, t + 3);
        if (heard >= 0 && secondsAgree(heard, t))
            return {"it rings on after it stops, to the archive's time",
                    said("heard until %.2f s", heard)};
        return {"the archive's is longer than its sound", said("heard until %.2f s", heard)};
    }
    if (theirs.loops && ours.loops && t > o) {
        const double from = secondsOfCalls(run.loopFrom, tune);
        const double heard = sound.repeatsAfter(song, from, o, t - o + 5);
        if (heard >= 0 && heard <= 0.5)
            return {"the sound repeats from where it comes back; the archive's loop is later",
                    said("back to %.2f s; the archive's %.2f s later", from, t - o)};
        if (heard >= 0 && secondsAgree(o + heard, t))
            return {"the sound repeats only later, at the archive's time",
                    said("back to %.2f s; the sound repeats %.2f s after", from, heard)};
        return {"the archive's loop is later; the sound does not show it",
                said("back to %.2f s; the sound repeats %.2f s after", from, heard)};
    }
    if (theirs.loops && t < o &&
        tablePlaysAgain(bytesOf(tune.image, *tune.module), tune.module->layout))
        return {"the table plays a part again, which the archive hears as the loop", ""};
    return {std::string("other: ") + (ours.loops ? "LOOP" : "it stops") + ", the archive " +
                (theirs.loops ? "LOOP" : "no LOOP"),
            ""};
}

} // namespace zebrin::tools
