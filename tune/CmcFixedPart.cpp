#include "tune/CmcPatterns.h"
#include "tune/SongFlow.h"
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

unsigned songTableMisfits(const std::uint8_t* m, CmcLayout layout) {
    unsigned misfits = 0;
    if (!songCommandsFit(m))
        misfits |= kCmcSongCommands;
    const int channels = channelsOf(layout);
    const std::uint8_t* first = songColumn(m, 0);
    int strayNumbers = 0;
    for (int r = 0; r < kSongRows; ++r) {
        if (isCommand(first[r]))
            continue; // columns 2 and 3 hold the command's arguments
        for (int c = 1; c < channels; ++c)
            strayNumbers += isStrayNumber(songColumn(m, c)[r]) ? 1 : 0;
    }
    // Six columns have room for as many strays a column as three.
    if (strayNumbers > kStrayNumbers * (channels - 1) / (kChannels - 1))
        misfits |= kCmcSongNumbers;
    return misfits;
}

FixedPart readFixedPart(const std::uint8_t* m, CmcLayout layout, std::span<const SongRun> runs) {
    FixedPart f = readPatternEntries(m, layout);
    f.misfits = songTableMisfits(m, layout);
    for (const SongRun& run : runs)
        f.played |= run.patterns;
    return f;
}

FixedPart readFixedPart(const std::uint8_t* m, CmcLayout layout) {
    return readFixedPart(m, layout, songRuns(m, layout));
}

std::int64_t lowestPattern(const FixedPart& f) {
    std::int64_t lowest = kAddressSpace;
    for (int i = 0; i < kSlots; ++i)
        if (f.present[i])
            lowest = std::min<std::int64_t>(lowest, f.address[i]);
    return lowest;
}

} // namespace zebrin::cmc
