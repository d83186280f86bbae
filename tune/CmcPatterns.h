// The parts of a CMC module that recognising it reads: the fixed part's tables (CmcFixedPart.cpp),
// and the extent of its patterns for a load address (CmcPatterns.cpp). Pure arithmetic over the
// image's bytes.
#pragma once

#include "tune/CmcModule.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <span>

namespace zebrin {
struct SongRun;
}

namespace zebrin::cmc {

inline constexpr std::int64_t kFixedPart = 0x300;
// A pattern's bytes by class, each from its first byte up to the next's: an instrument for the
// next note, a note, a pause of (the low 6 bits) + 1 rows, the end of the pattern ($FF, as the
// editor ends one, or another byte from $C0 on).
inline constexpr std::uint8_t kNotes = 0x40, kPauses = 0x80, kPatternEnds = 0xC0;
inline constexpr std::uint8_t kEndByte = 0xFF;

[[nodiscard]] constexpr bool isInstrument(std::uint8_t b) {
    return b < kNotes;
}
[[nodiscard]] constexpr bool isNote(std::uint8_t b) {
    return b >= kNotes && b < kPauses;
}
[[nodiscard]] constexpr bool isPause(std::uint8_t b) {
    return b >= kPauses && b < kPatternEnds;
}
[[nodiscard]] constexpr int pauseRows(std::uint8_t b) {
    return (b & 0x3F) + 1;
}
[[nodiscard]] constexpr bool isPatternEnd(std::uint8_t b) {
    return b >= kPatternEnds;
}

// The rows of a pattern: the editor's 64, which CMC's routine plays; CMC "3/4" (CM3) plays 48.
inline constexpr int kPatternRows = 64;
inline constexpr int kThreeQuarterRows = 48;
// CMS puts the song's columns 4-6, for the second POKEY, after CMC's fixed part.
inline constexpr std::int64_t kStereoFixedPart = 0x400;
[[nodiscard]] constexpr std::int64_t fixedPartOf(CmcLayout layout) {
    return layout == CmcLayout::Stereo ? kStereoFixedPart : kFixedPart;
}
inline constexpr int kSlots = 64;
// The fixed part's tempo byte: frames a row of patterns at the song's start.
inline constexpr std::int64_t kTempoAt = 0x13;
// No module reaches past the end of the 6502's 64 KiB.
inline constexpr std::int64_t kAddressSpace = 0x10000;

// What the fixed part says without a load address.
struct FixedPart {
    CmcLayout layout = CmcLayout::Mono;
    std::array<std::uint16_t, kSlots> address{};
    std::bitset<kSlots> present; // high byte not $FF: the entry points to a pattern
    std::bitset<kSlots> played;  // played by one of the songs, as the replay routine runs them
    unsigned misfits = 0;        // the song table checks (CmcCheck bits) that fail
};

// The pattern entries alone (`address`, `present`), for a quick look; the rest of the fixed part
// unread.
[[nodiscard]] FixedPart readPatternEntries(const std::uint8_t* m, CmcLayout layout);

// `m` points at the module's first byte, with the whole fixed part of `layout` readable. The
// patterns played are those the songs `runs` of that module play (SongFlow.h walks them).
[[nodiscard]] FixedPart readFixedPart(const std::uint8_t* m, CmcLayout layout,
                                      std::span<const SongRun> runs);
// The same, its songs walked here.
[[nodiscard]] FixedPart readFixedPart(const std::uint8_t* m, CmcLayout layout = CmcLayout::Mono);

// The song table checks (CmcCheck bits) that fail: `misfits` of the fixed part, without walking
// its songs.
[[nodiscard]] unsigned songTableMisfits(const std::uint8_t* m, CmcLayout layout);

// Whether the song table's first column holds no byte that is neither a pattern nor a command.
[[nodiscard]] bool songCommandsFit(const std::uint8_t* m);

// The lowest address an entry points to, or $10000 when no entry does.
[[nodiscard]] std::int64_t lowestPattern(const FixedPart& f);

struct Extent {
    std::int64_t last = 0; // the offset of the module's last byte
    int patterns = 0;      // the entries whose patterns make up the module
    // The patterns the song plays that lie past the end given or are cut by it.
    std::bitset<kSlots> incomplete;
    // Its first pattern starts right after the fixed part, or at its last byte, or after room that
    // holds only zeros.
    bool packed = false;
    std::int64_t room =
        0; // how far after the fixed part it starts: -1 at the fixed part's last byte
};

// How far an address is to be proved: one the image or a file gives may have patterns the song
// plays beyond what the image holds (a file that lacks them); one guessed from the patterns
// holds only when every pattern the song plays lies in the image.
enum class Given { Known, Guessed };

// The module's extent for load address `a`, with its patterns read no further than the offset
// `end`; nothing when `a` does not fit (the CmcCheck bits in `checks` that apply here fail).
[[nodiscard]] std::optional<Extent> measureExtent(std::span<const std::uint8_t> image,
                                                  std::int64_t first, const FixedPart& f,
                                                  std::int64_t a, std::int64_t end, unsigned checks,
                                                  Given given);

// A quick look at whether a module's patterns begin as an editor saves them for load address
// `a`, read no further than the offset `end` (`f` needs its pattern entries only): the lowest entry
// past the fixed part points right after it (or at its last byte, or past room of zeros) to a
// pattern ended by $FF or its 64 rows.
[[nodiscard]] bool patternsBeginPacked(std::span<const std::uint8_t> image, std::int64_t first,
                                       const FixedPart& f, std::int64_t a, std::int64_t end);

// The first offset from `from` to `to` where a module starts: its signature follows it, and its
// song table passes the command check.
[[nodiscard]] std::optional<std::int64_t> moduleStartIn(std::span<const std::uint8_t> image,
                                                        std::int64_t from, std::int64_t to);

} // namespace zebrin::cmc
