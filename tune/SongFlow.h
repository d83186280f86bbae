// How long a CMC module's songs play: each song followed through the song table as the replay
// routine plays it, from its start row through its jumps, repeats, tempo changes and stops, each
// row of patterns lasting its rows at the tempo of the moment.
#pragma once

#include "image/SapTags.h"
#include "tune/CmcModule.h"
#include "tune/CmcPatterns.h"

#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zebrin {

struct ListedTune;

// The most frames a row that an editor lets a song's tempo be: the tempo byte of the real tunes
// holds no more, and the rows they play are faster still.
inline constexpr int kMostTempo = 99;

// One song's run.
struct SongRun {
    std::int64_t calls = 0;    // play calls until it ends, or comes back to a row it played
    bool loops = false;        // it comes back (or ends on the command that starts it again)
    std::int64_t loopFrom = 0; // where it loops: the calls before the row it comes back to
    bool sounds = false;       // it plays a pattern the module points to
    // The pattern numbers (0..63) of the rows it plays, whether the module points to them or not.
    std::bitset<cmc::kSlots> patterns;
    bool tempoFits = true; // every row it plays lasts 1 to kMostTempo frames
    // It ends within the song table: it stops, or comes back to a row, or runs past the table's
    // end only after rows it plays none of. One that plays the last row and goes on past it, or
    // that passes rows without end, plays bytes after the table.
    bool endsInTable = true;
};

// Every song of the module whose fixed part `m` points at, in the order the routine numbers
// them: the first from row 0, each other from the row after a $8F or $EF in the first column.
// `rowsPerPattern` is 64, or 48 for CMC "3/4".
[[nodiscard]] std::vector<SongRun> songRuns(const std::uint8_t* m, CmcLayout layout,
                                            int rowsPerPattern = cmc::kPatternRows);

// The songs a SAP file of the module has: up to the last that sounds, and 1 at least. A silent
// song before it keeps its number, as the routine starts the songs by theirs.
[[nodiscard]] int songCount(std::span<const SongRun> runs);
// The first song that sounds, counted from 0 (0 where none does): the one a player starts with.
[[nodiscard]] int firstSoundingSong(std::span<const SongRun> runs);

// Whether the songs are as an editor writes them, in the module whose tempo byte is `tempo`: the
// byte within kMostTempo, some song that plays a pattern, every row the SAP file's songs play
// at a tempo of 1 to kMostTempo, and some song that plays a pattern ending within the table.
[[nodiscard]] bool songsAsEditorsWrite(std::span<const SongRun> runs, int tempo);

// A song's length as a SAP file's TIME line states it.
struct SongTime {
    std::string time; // "mm:ss.xxx", the milliseconds' trailing zeros left out
    bool loops = false;
    // "02:27.11 LOOP", or the time alone.
    [[nodiscard]] std::string line() const { return loops ? time + " LOOP" : time; }
    friend bool operator==(const SongTime&, const SongTime&) = default;
};

// `calls` play calls `scanlinesPerCall` apart, on a PAL Atari.
[[nodiscard]] std::string durationText(std::int64_t calls, int scanlinesPerCall);
// A TIME line's value read back ("01:02.5 LOOP"); nothing for text that is none.
[[nodiscard]] std::optional<SongTime> songTimeOf(std::string_view line);

// The runs of the tune's module, at its variant's rows a pattern.
[[nodiscard]] std::vector<SongRun> songRuns(const ListedTune& tune);

// The length of each song the tune's SAP file has, at the rate it plays: the TIME lines of the SAP
// file it came from, where it has any, or else as its module's song table tells.
[[nodiscard]] std::vector<SongTime> songTimes(const ListedTune& tune);

// The songs a SAP file of a module has, which the SAP file written, the window's song field and
// PLAY all read: as many as the SAP file it came from states (`stated`), else as its song table
// holds, 1 at least; and the one a player starts with, counted from 0: the file's DEFSONG, else
// the module's first song that sounds, where that is one of them.
struct SapSongs {
    int count = 1;
    int first = 0;
};
[[nodiscard]] SapSongs sapSongs(const CmcModule& module, const std::optional<SapTags>& stated);

} // namespace zebrin
