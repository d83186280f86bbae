#include "tune/CmcModule.h"

#include <algorithm>
#include <array>
#include <bitset>

namespace zebrin {

namespace {

constexpr std::int64_t kFixedPart = 0x300;
constexpr std::int64_t kTempoAt = 0x13;
constexpr std::int64_t kLowBytesAt = 0x14;
constexpr std::int64_t kHighBytesAt = 0x54;
constexpr std::int64_t kSongAt = 0x200;
constexpr int kSlots = 64;
constexpr int kRows = 64;
constexpr int kSongRows = 85;
constexpr int kInstruments = 26;
// 64 rows of an instrument and a note each, then the end byte: no real pattern is longer.
constexpr std::int64_t kLongestWalk = 2 * kRows + 1;

// The song table's first column: a command has bit 7 set and is not $FE or $FF (empty).
constexpr bool isCommand(std::uint8_t v) {
    return v >= 0x80 && v < 0xFE;
}
// $8x (stop) and $Ex (end of song) end a song; the next row may start another.
constexpr bool isStop(std::uint8_t v) {
    return isCommand(v) && (v >> 4 == 0x8 || v >> 4 == 0xE);
}
// $9x jumps to the row in column 2. Tempo ($Cx) and the repeats ($Ax, $Dx) go on at the next
// row, as far as the patterns played are concerned: whatever they repeat lies on that way.
constexpr bool isJump(std::uint8_t v) {
    return isCommand(v) && v >> 4 == 0x9;
}

// What the fixed part says without a load address.
struct FixedPart {
    std::array<std::uint16_t, kSlots> address{};
    std::bitset<kSlots> present; // high byte not $FF: the slot holds a pattern
    std::bitset<kSlots> played;  // reached by the song from one of its starts
    int songs = 0;
    unsigned misfits = 0; // song table checks that fail
};

FixedPart readFixedPart(const std::uint8_t* m) {
    FixedPart f;
    for (int i = 0; i < kSlots; ++i) {
        const std::uint8_t hi = m[kHighBytesAt + i];
        f.address[i] = static_cast<std::uint16_t>(m[kLowBytesAt + i] + 256u * hi);
        f.present[i] = hi != 0xFF;
    }

    const std::uint8_t* column[3] = {m + kSongAt, m + kSongAt + kSongRows,
                                     m + kSongAt + 2 * kSongRows};
    for (int r = 0; r < kSongRows; ++r) {
        const std::uint8_t v = column[0][r];
        if (v >= 0x40 && v < 0x80)
            f.misfits |= kCmcSongCommands;
        if (isCommand(v))
            continue; // columns 2 and 3 hold the command's arguments
        for (int c = 1; c < 3; ++c)
            if (column[c][r] >= kSlots && column[c][r] < 0xFE)
                f.misfits |= kCmcSongNumbers;
    }

    // A song starts at row 0 and at the row after each stop; it runs through jumps until a stop,
    // a row seen before, or the end of the table.
    for (int start = 0; start < kSongRows; ++start) {
        if (start != 0 && !isStop(column[0][start - 1]))
            continue;
        std::bitset<kSongRows> seen;
        bool plays = false;
        int r = start;
        while (r < kSongRows && !seen[static_cast<std::size_t>(r)]) {
            seen[static_cast<std::size_t>(r)] = true;
            const std::uint8_t v = column[0][r];
            if (isStop(v))
                break;
            if (isJump(v)) {
                r = column[1][r];
                continue;
            }
            if (!isCommand(v)) {
                for (const std::uint8_t* col : column) {
                    if (col[r] < kSlots) {
                        f.played[col[r]] = true;
                        plays = plays || f.present[col[r]];
                    }
                }
            }
            ++r;
        }
        f.songs += plays ? 1 : 0;
    }
    return f;
}

enum class WalkEnd { Ended, Cut, Invalid };

struct Walk {
    WalkEnd end = WalkEnd::Invalid;
    std::int64_t last = 0; // offset of the pattern's last byte, when it ended
};

// One pattern from offset `at`: to its end byte, or to the byte after the one that completes
// row 64. With `events`, an instrument must be 0..25 and followed by a note.
Walk walkPattern(std::span<const std::uint8_t> image, std::int64_t at, bool events) {
    const auto size = static_cast<std::int64_t>(image.size());
    int rows = 0;
    std::int64_t p = at;
    while (p - at < kLongestWalk) {
        if (p >= size)
            return {WalkEnd::Cut};
        const std::uint8_t b = image[static_cast<std::size_t>(p)];
        if (b >= 0xC0)
            return {WalkEnd::Ended, p};
        if (b < 0x40) {
            if (events) {
                if (b >= kInstruments)
                    return {WalkEnd::Invalid};
                if (p + 1 >= size)
                    return {WalkEnd::Cut};
                const std::uint8_t note = image[static_cast<std::size_t>(p + 1)];
                if (note < 0x40 || note >= 0x80)
                    return {WalkEnd::Invalid};
                p += 2;
                rows += 1;
            } else {
                p += 1; // read with the next byte, which counts the row
            }
        } else if (b < 0x80) {
            p += 1;
            rows += 1;
        } else {
            p += 1;
            rows += (b & 0x3F) + 1;
        }
        if (rows >= kRows) {
            if (p >= size)
                return {WalkEnd::Cut};
            return {WalkEnd::Ended, p};
        }
    }
    return {WalkEnd::Invalid};
}

struct Extent {
    std::int64_t start = 0;
    std::int64_t last = 0;
};

// The module's length and patterns for load address `a`, or nothing when `a` does not fit.
std::optional<CmcModule> fitAddress(std::span<const std::uint8_t> image, std::int64_t first,
                                    const FixedPart& f, std::int64_t a, unsigned checks) {
    const auto size = static_cast<std::int64_t>(image.size());
    const std::int64_t base = first - a; // image offset of an address
    const bool events = (checks & kCmcEvents) != 0;
    unsigned misfits = f.misfits;

    std::array<Extent, kSlots> kept{};
    std::array<Extent, kSlots> unplayed{};
    std::array<bool, kSlots> unplayedCut{};
    int keptCount = 0;
    int unplayedCount = 0;
    std::int64_t last = first + kFixedPart - 1;

    for (int i = 0; i < kSlots; ++i) {
        if (!f.present[i])
            continue;
        const std::int64_t address = f.address[i];
        const bool played = f.played[i];
        const std::int64_t start = address + base;
        if (address < a + kFixedPart || start >= size) {
            if (played)
                misfits |= kCmcPlayedPlace;
            continue;
        }
        const Walk w = walkPattern(image, start, events);
        if (w.end == WalkEnd::Invalid) {
            if (played)
                misfits |= kCmcEvents;
            continue;
        }
        if (played) {
            if (w.end == WalkEnd::Cut)
                return std::nullopt;
            kept[keptCount++] = {start, w.last};
            last = std::max(last, w.last);
        } else {
            unplayedCut[unplayedCount] = w.end == WalkEnd::Cut;
            unplayed[unplayedCount++] = {start, w.last};
        }
    }
    if ((misfits & checks) != 0)
        return std::nullopt;

    // A pattern the song never plays belongs to the module when it starts within or right after
    // the patterns kept so far; one further away is a stale pointer into other data.
    std::array<int, kSlots> order{};
    for (int k = 0; k < unplayedCount; ++k)
        order[k] = k;
    std::sort(order.begin(), order.begin() + unplayedCount,
              [&](int x, int y) { return unplayed[x].start < unplayed[y].start; });
    for (int k = 0; k < unplayedCount; ++k) {
        const int u = order[k];
        if (unplayed[u].start > last + 1)
            break;
        if (unplayedCut[u])
            return std::nullopt;
        kept[keptCount++] = unplayed[u];
        last = std::max(last, unplayed[u].last);
    }
    if (keptCount == 0)
        return std::nullopt;

    // No walked pattern starts at $FF00 or above, so no module ends past $FF7F.
    const std::int64_t length = last - first + 1;

    std::sort(kept.begin(), kept.begin() + keptCount,
              [](const Extent& x, const Extent& y) { return x.start < y.start; });
    std::int64_t covered = 0;
    std::int64_t reach = first + kFixedPart - 1; // last byte counted so far
    for (int k = 0; k < keptCount; ++k) {
        if (kept[k].last > reach) {
            covered += kept[k].last - std::max(reach + 1, kept[k].start) + 1;
            reach = kept[k].last;
        }
    }
    if (2 * covered < length - kFixedPart)
        misfits |= kCmcCoverage;
    if ((misfits & checks) != 0)
        return std::nullopt;

    CmcModule m;
    m.first = first;
    m.length = length;
    m.address = static_cast<std::uint16_t>(a);
    m.tempo = image[static_cast<std::size_t>(first + kTempoAt)];
    m.patterns = keptCount;
    m.songs = f.songs;
    return m;
}

} // namespace

std::optional<CmcModule> recogniseCmcModule(std::span<const std::uint8_t> image, std::int64_t first,
                                            unsigned checks) {
    const auto size = static_cast<std::int64_t>(image.size());
    if (first < 0 || size < kFixedPart || first > size - kFixedPart)
        return std::nullopt;
    const FixedPart f = readFixedPart(image.data() + first);

    // Each candidate address is fitted once; a header may then still refuse a module longer
    // than its segment.
    struct Fit {
        std::int64_t address;
        std::optional<CmcModule> module;
    };
    std::array<Fit, 3> fits{};
    int fitCount = 0;
    auto attempt = [&](std::int64_t a, CmcModule::AddressFrom from,
                       std::int64_t longest) -> std::optional<CmcModule> {
        const auto known = std::find_if(fits.begin(), fits.begin() + fitCount,
                                        [&](const Fit& fit) { return fit.address == a; });
        const Fit& fit = known != fits.begin() + fitCount
                             ? *known
                             : (fits[fitCount++] = {a, fitAddress(image, first, f, a, checks)});
        if (!fit.module || fit.module->length > longest)
            return std::nullopt;
        CmcModule m = *fit.module;
        m.addressFrom = from;
        return m;
    };

    if (first <= 0xFFFF)
        if (auto m = attempt(first, CmcModule::AddressFrom::Offset, size))
            return m;

    // FF FF, start, end just before the module, the segment inside the image.
    if (first >= 6) {
        const auto* h = image.data() + first - 6;
        const std::int64_t start = h[2] + 256 * h[3];
        const std::int64_t end = h[4] + 256 * h[5];
        if (h[0] == 0xFF && h[1] == 0xFF && end >= start && end - start < size - first)
            if (auto m = attempt(start, CmcModule::AddressFrom::Header, end - start + 1))
                return m;
    }

    // The lowest pattern, taken as the first after the fixed part.
    std::int64_t lowest = 0x10000;
    for (int i = 0; i < kSlots; ++i)
        if (f.present[i])
            lowest = std::min<std::int64_t>(lowest, f.address[i]);
    if (lowest >= kFixedPart && lowest <= 0xFFFF)
        return attempt(lowest - kFixedPart, CmcModule::AddressFrom::Patterns, size);
    return std::nullopt;
}

} // namespace zebrin
