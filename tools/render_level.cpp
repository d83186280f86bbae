// Measures the level of rendered tunes: how many of the real tunes reach full scale (|s| >= 32767)
// in their first seconds, in libgme's own mix and in the renderer's, the peak each reaches, the
// loudness the renderer gives up against libgme's mix, and how far its sound departs from that
// mix lowered where the mix is not clipped (the same song at the same pace: a few units at most).
// The archive's tunes play with their own routine where the archive has it, else with the first
// routine that fits beside them; the family's SAP files play as they are. Song 1 of each, or
// every song with --all-songs. Columns: the tunes (or songs) and those that could not be played;
// of libgme's mix the tunes that reach full scale, the median and largest count of such samples
// among them and the longest run of them; of the renderer's the same tunes, all its full-scale
// samples and its peak; the loudness given up (median and most, from the RMS of each); the
// departure in units.
// Usage: render_level <fixtures folder with cmc-archive/, cmc-family/ and cmc/> [seconds, 30]
//        [--all-songs]
#include "ArchiveSaps.h"
#include "common/Error.h"
#include "play/SapRenderer.h"

#include <gme/gme.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<std::int16_t>;
using zebrin::tools::filesIn;
using zebrin::tools::readFile;
using zebrin::tools::routinesIn;
using zebrin::tools::sapOfTune;

// libgme's own mix of song `song`, as the renderer gave it before it parted the voices.
Samples libgmeMix(const Bytes& sap, int song, std::size_t samples) {
    Music_Emu* emu = nullptr;
    if (gme_open_data(sap.data(), static_cast<long>(sap.size()), &emu, zebrin::kSampleRate))
        return {};
    gme_set_autoload_playback_limit(emu, 0);
    gme_ignore_silence(emu, 1);
    Samples out(samples);
    if (gme_start_track(emu, song - 1) || gme_play(emu, static_cast<int>(out.size()), out.data()))
        out.clear();
    gme_delete(emu);
    return out;
}

struct Level {
    long fullScale = 0;  // samples at |s| >= 32767
    long longestRun = 0; // of full-scale samples in a row on one side
    int peak = 0;
    double rms = 0;
};

Level levelOf(const Samples& s) {
    Level l;
    double squares = 0;
    long run[zebrin::kChannels] = {};
    for (std::size_t i = 0; i < s.size(); ++i) {
        const int x = std::abs(int{s[i]});
        l.peak = std::max(l.peak, x);
        squares += static_cast<double>(s[i]) * s[i];
        long& r = run[i % zebrin::kChannels];
        r = x >= 32767 ? r + 1 : 0;
        l.fullScale += x >= 32767;
        l.longestRun = std::max(l.longestRun, r);
    }
    l.rms = s.empty() ? 0 : std::sqrt(squares / static_cast<double>(s.size()));
    return l;
}

struct Tally {
    explicit Tally(const char* setName) : name(setName) {}
    const char* name;
    int tunes = 0, failed = 0, clippedBefore = 0, clippedAfter = 0;
    std::vector<long> clipsBefore;
    long longestRunBefore = 0, clipsAfter = 0;
    int peakAfter = 0;
    std::vector<double> lossDb;
    int departure = 0; // the largest |after - mix lowered| where the mix is not clipped

    void add(const Bytes& sap, int song, std::size_t samples) {
        const Samples before = libgmeMix(sap, song, samples);
        Samples after;
        try {
            after = zebrin::renderSap(sap, song, static_cast<int>(samples / zebrin::kChannels));
        } catch (const zebrin::Error&) {
        }
        if (before.size() != samples || after.size() != samples) {
            ++failed;
            return;
        }
        ++tunes;
        const Level b = levelOf(before), a = levelOf(after);
        if (b.fullScale) {
            ++clippedBefore;
            clipsBefore.push_back(b.fullScale);
        }
        longestRunBefore = std::max(longestRunBefore, b.longestRun);
        clippedAfter += a.fullScale > 0;
        clipsAfter += a.fullScale;
        peakAfter = std::max(peakAfter, a.peak);
        if (b.rms > 0 && a.rms > 0)
            lossDb.push_back(20 * std::log10(a.rms / b.rms));
        for (std::size_t i = 0; i < samples; ++i)
            if (std::abs(int{before[i]}) < 32767)
                departure = std::max(departure,
                                     static_cast<int>(std::lround(std::abs(
                                         after[i] - before[i] * zebrin::kRenderGain / 65536.0))));
    }

    void print() {
        std::sort(clipsBefore.begin(), clipsBefore.end());
        std::sort(lossDb.begin(), lossDb.end());
        const auto median = [](const auto& v) { return v.empty() ? 0 : v[v.size() / 2]; };
        std::printf("%-12s %5d %4d | %4d %7ld %7ld %5ld | %4d %7ld %6d %6.2f | %6.2f %6.2f | %3d\n",
                    name, tunes, failed, clippedBefore, median(clipsBefore),
                    clipsBefore.empty() ? 0 : clipsBefore.back(), longestRunBefore, clippedAfter,
                    clipsAfter, peakAfter,
                    peakAfter ? 20 * std::log10(peakAfter / 32767.0) : -INFINITY, median(lossDb),
                    lossDb.empty() ? 0 : lossDb.front(), departure);
    }
};

// Each song of `sap` up to `songs` (the file's own count where it has fewer).
void addSongs(Tally& tally, const Bytes& sap, int songs, std::size_t samples) {
    int has = 1;
    try {
        has = zebrin::SapRenderer(sap, 1).songs();
    } catch (const zebrin::Error&) {
    }
    for (int song = 1; song <= std::min(songs, has); ++song)
        tally.add(sap, song, samples);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool allSongs = std::erase(args, "--all-songs") > 0;
    if (args.empty()) {
        std::fprintf(stderr, "Usage: render_level FIXTURES [seconds] [--all-songs]\n");
        return 2;
    }
    const fs::path fixtures = args[0];
    const int seconds = args.size() > 1 ? std::atoi(args[1].c_str()) : 30;
    const auto samples =
        static_cast<std::size_t>(seconds) * zebrin::kSampleRate * zebrin::kChannels;
    const int songs = allSongs ? 256 : 1;

    std::printf("%d s of %s of each; renderer gain %d/65536 (%.2f dB)\n", seconds,
                allSongs ? "every song" : "song 1", zebrin::kRenderGain,
                20 * std::log10(zebrin::kRenderGain / 65536.0));
    std::printf("%-12s %5s %4s | %-30s | %-30s | %-13s | %3s\n", "", allSongs ? "songs" : "tunes",
                "fail", "libgme's mix: clip median max run", "renderer: clip samples peak dBFS",
                "loss dB med max", "dep");

    // The tune files of a folder of the fixtures, each with the routines of its players.
    const auto tallyTuneFiles = [&](const char* name) {
        Tally tally{name};
        const auto routines = routinesIn(fixtures / name / "players");
        for (const fs::path& tune : filesIn(fixtures / name / "tunes", ".cmc")) {
            if (const auto sap = sapOfTune(tune, routines))
                addSongs(tally, *sap, songs, samples);
            else
                ++tally.failed;
        }
        tally.print();
    };
    tallyTuneFiles("cmc-archive");

    Tally family{"cmc-family"};
    for (const fs::path& sap : filesIn(fixtures / "cmc-family" / "saps", ".sap"))
        addSongs(family, readFile(sap), songs, samples);
    family.print();

    tallyTuneFiles("cmc");
    return 0;
}
