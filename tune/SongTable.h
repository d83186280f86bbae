// A CMC module's song table, as the fixed part holds it: 85 rows of three columns (six for CMS's
// two POKEYs), each byte a pattern number 0..63, $FE or $FF for none, or in the first column a
// command, bit 7 set, its high nibble saying which and the row's other columns its arguments.
#pragma once

#include "tune/CmcModule.h"

#include <array>
#include <cstdint>

namespace zebrin::cmc {

inline constexpr int kSongRows = 85;
inline constexpr int kChannels = 3;       // the song table's columns for one POKEY
inline constexpr int kStereoChannels = 6; // CMS's for two

[[nodiscard]] constexpr int channelsOf(CmcLayout layout) {
    return layout == CmcLayout::Stereo ? kStereoChannels : kChannels;
}

// Column `c` of the song table of the module at `m`: CMC's at $200, $255 and $2AA; CMS's columns
// 4-6 each $100 after the column it pairs with.
[[nodiscard]] inline const std::uint8_t* songColumn(const std::uint8_t* m, int c) {
    constexpr int kSongAt = 0x200, kSecondPokeyColumns = 0x100;
    return m + kSongAt + (c % kChannels) * kSongRows + (c / kChannels) * kSecondPokeyColumns;
}

inline constexpr std::uint8_t kCommandBit = 0x80, kFirstEmpty = 0xFE;
// The commands, by their high nibble.
enum SongCommand : int {
    kStopCommand = 0x8,   // the song ends
    kJumpCommand = 0x9,   // to the row in column 2
    kUpCommand = 0xA,     // column 2 rows back
    kDownCommand = 0xB,   // column 2 rows on
    kTempoCommand = 0xC,  // the tempo from column 2 on
    kRepeatCommand = 0xD, // the next column 2 rows, column 3 times in all
    kEndCommand = 0xE,    // the song ends, to be played again from its start
};

[[nodiscard]] constexpr bool isEmpty(std::uint8_t v) {
    return v >= kFirstEmpty;
}
[[nodiscard]] constexpr bool isCommand(std::uint8_t v) {
    return v >= kCommandBit && !isEmpty(v);
}
[[nodiscard]] constexpr int commandOf(std::uint8_t v) {
    return v >> 4;
}
// CMS reads a command with bit 3 set as CMC's (its low 3 bits aside), and one without as its
// own: master volume ($80-$87), a pause ($90-$97), a mode ($A0-$A7). Those go on at the next row.
inline constexpr std::uint8_t kCmcCommandInStereo = 0x08;
[[nodiscard]] constexpr bool isCmcCommand(std::uint8_t v, CmcLayout layout) {
    return isCommand(v) && (layout == CmcLayout::Mono || (v & kCmcCommandInStereo) != 0);
}
// The routine counts its songs by these: the first starts at row 0, each other at the row after
// one of them.
[[nodiscard]] constexpr bool endsSongForCount(std::uint8_t v) {
    return v == 0x8F || v == 0xEF;
}

} // namespace zebrin::cmc
