#include "tune/CmcPatterns.h"
#include "tune/SongTable.h"

#include <algorithm>

namespace zebrin::cmc {

namespace {

constexpr std::int64_t kLowBytesAt = 0x14;
constexpr std::int64_t kHighBytesAt = 0x54;
// A high byte $FF: the entry points to no pattern.
constexpr std::uint8_t kNoPattern = 0xFF;

// Some editors put a few other numbers in the song's columns 2 and 3 (flags with the pattern
// number, say); a table of other data holds many.
constexpr int kStrayNumbers = 8;

// Stop and end of song end a song; the next row may start another.
constexpr bool isStop(std::uint8_t v, CmcLayout layout) {
    return isCmcCommand(v, layout) && (commandOf(v) == kStopCommand || commandOf(v) == kEndCommand);
}
// A jump goes to the row in column 2. Tempo ($Cx) and the repeats ($Ax, $Dx) go on at the next
// row, as far as the patterns played are concerned: whatever they repeat lies on that way.
constexpr bool isJump(std::uint8_t v, CmcLayout layout) {
    return isCmcCommand(v, layout) && commandOf(v) == kJumpCommand;
}
// Neither a pattern nor a command: no byte of the first column.
constexpr bool isNeitherPatternNorCommand(std::uint8_t v) {
    return v >= kSlots && v < kCommandBit;
}
// Neither a pattern nor none: in columns 2 and 3, a byte of some other data, or an editor's flag.
constexpr bool isStrayNumber(std::uint8_t v) {
    return v >= kSlots && !isEmpty(v);
}

} // namespace

bool songCommandsFit(const std::uint8_t* m) {
    const std::uint8_t* first = songColumn(m, 0);
    return std::none_of(first, first + kSongRows, isNeitherPatternNorCommand);
}

FixedPart readPatternEntries(const std::uint8_t* m, CmcLayout layout) {
    FixedPart f;
    f.layout = layout;
    for (int i = 0; i < kSlots; ++i) {
        const std::uint8_t hi = m[kHighBytesAt + i];
        f.address[i] = static_cast<std::uint16_t>(m[kLowBytesAt + i] + 256u * hi);
        f.present[i] = hi != kNoPattern;
    }
    return f;
}

FixedPart readFixedPart(const std::uint8_t* m, CmcLayout layout) {
    FixedPart f = readPatternEntries(m, layout);

    const int channels = channelsOf(layout);
    std::array<const std::uint8_t*, kStereoChannels> column{};
    for (int c = 0; c < channels; ++c)
        column[static_cast<std::size_t>(c)] = songColumn(m, c);
    const std::span<const std::uint8_t* const> columns(column.data(),
                                                       static_cast<std::size_t>(channels));
    if (!songCommandsFit(m))
        f.misfits |= kCmcSongCommands;
    int strayNumbers = 0;
    for (int r = 0; r < kSongRows; ++r) {
        if (isCommand(column[0][r]))
            continue; // columns 2 and 3 hold the command's arguments
        for (int c = 1; c < channels; ++c)
            strayNumbers += isStrayNumber(column[static_cast<std::size_t>(c)][r]) ? 1 : 0;
    }
    // Six columns have room for as many strays a column as three.
    if (strayNumbers > kStrayNumbers * (channels - 1) / (kChannels - 1))
        f.misfits |= kCmcSongNumbers;

    // A song starts at row 0 and at the row after each stop; it runs through jumps until a stop,
    // a row seen before, or the end of the table.
    for (int start = 0; start < kSongRows; ++start) {
        if (start != 0 && !isStop(column[0][start - 1], layout))
            continue;
        std::bitset<kSongRows> seen;
        int r = start;
        while (r < kSongRows && !seen[static_cast<std::size_t>(r)]) {
            seen[static_cast<std::size_t>(r)] = true;
            const std::uint8_t v = column[0][r];
            if (isStop(v, layout))
                break;
            if (isJump(v, layout)) {
                r = column[1][r];
                continue;
            }
            if (!isCommand(v)) {
                for (const std::uint8_t* col : columns)
                    if (col[r] < kSlots)
                        f.played[col[r]] = true;
            }
            ++r;
        }
    }
    return f;
}

std::int64_t lowestPattern(const FixedPart& f) {
    std::int64_t lowest = kAddressSpace;
    for (int i = 0; i < kSlots; ++i)
        if (f.present[i])
            lowest = std::min<std::int64_t>(lowest, f.address[i]);
    return lowest;
}

} // namespace zebrin::cmc
