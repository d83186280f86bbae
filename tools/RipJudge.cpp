#include "RipJudge.h"

#include "tune/CmcModule.h"

#include <algorithm>
#include <bitset>
#include <optional>

namespace zebrin::tools {

namespace {

constexpr std::int64_t kFixedPart = 0x300;
constexpr int kSlots = 64;
constexpr int kSongRows = 85;

// Where pattern `slot` of the module at `first` starts, as an offset from its first byte; nothing
// for an entry whose high byte is $FF, which the editor leaves in unused slots.
std::optional<std::int64_t> entry(const Bytes& image, std::int64_t first, std::uint16_t address,
                                  int slot) {
    const std::uint8_t lo = image[static_cast<std::size_t>(first + 0x14 + slot)];
    const std::uint8_t hi = image[static_cast<std::size_t>(first + 0x54 + slot)];
    if (hi == 0xFF)
        return std::nullopt;
    return std::int64_t{lo + 256 * hi} - address;
}

// Reads the pattern at offset `p` of `image` as the replay routine does, calling `mark` with each
// byte read: to its end byte, or to the byte that completes its 64th row. Returns whether it
// ended within the image.
template <class Mark> bool readPattern(const Bytes& image, std::int64_t p, const Mark& mark) {
    const auto size = static_cast<std::int64_t>(image.size());
    for (int rows = 0; rows < 64; ++p) {
        if (p < 0 || p >= size)
            return false;
        const std::uint8_t b = image[static_cast<std::size_t>(p)];
        mark(p);
        if (b >= 0xC0)
            return true;
        if (b >= 0x80)
            rows += (b & 0x3F) + 1;
        else if (b >= 0x40)
            rows += 1;
    }
    return true;
}

// The patterns the song plays: from row 0 and from the row after each stop ($8x, $Ex) through
// the jumps ($9x, to the row in column 2), to a stop, a row seen before or the table's end.
std::bitset<kSlots> playedPatterns(const Bytes& module) {
    const std::uint8_t* column[3] = {&module[0x200], &module[0x255], &module[0x2AA]};
    auto command = [](std::uint8_t v) { return v >= 0x80 && v < 0xFE; };
    auto stop = [&](std::uint8_t v) { return command(v) && (v >> 4 == 0x8 || v >> 4 == 0xE); };
    std::bitset<kSlots> played;
    for (int start = 0; start < kSongRows; ++start) {
        if (start > 0 && !stop(column[0][start - 1]))
            continue;
        std::bitset<kSongRows> seen;
        for (int r = start; r < kSongRows && !seen[static_cast<std::size_t>(r)];) {
            seen[static_cast<std::size_t>(r)] = true;
            const std::uint8_t v = column[0][r];
            if (stop(v))
                break;
            if (command(v) && v >> 4 == 0x9) {
                r = column[1][r];
                continue;
            }
            if (!command(v))
                for (const std::uint8_t* c : column)
                    if (c[r] < kSlots)
                        played[c[r]] = true;
            ++r;
        }
    }
    return played;
}

// The module's bytes that the replay routine reads, as offsets from its first byte: the fixed
// part, and each pattern an entry points to (high byte not $FF) from its address to its end
// byte or the byte that completes its 64th row. `inside` picks the patterns that start within
// the first `own` bytes, or those that start past them.
std::vector<bool> reachedBytes(const Bytes& image, std::int64_t first, std::uint16_t address,
                               std::size_t span, std::int64_t own, bool inside) {
    std::vector<bool> reached(span, false);
    auto mark = [&](std::int64_t offset) {
        const std::int64_t at = offset - first;
        if (at >= 0 && at < static_cast<std::int64_t>(span))
            reached[static_cast<std::size_t>(at)] = true;
    };
    if (inside)
        for (std::int64_t i = 0; i < kFixedPart; ++i)
            mark(first + i);
    for (int slot = 0; slot < kSlots; ++slot) {
        const std::optional<std::int64_t> start = entry(image, first, address, slot);
        if (!start || (*start >= 0 && *start < own) != inside)
            continue;
        readPattern(image, first + *start, mark);
    }
    return reached;
}

bool anyIn(const std::vector<bool>& reached, std::int64_t from, std::int64_t to) {
    for (std::int64_t i = from; i < to; ++i)
        if (reached[static_cast<std::size_t>(i)])
            return true;
    return false;
}

} // namespace

Outcome judgeRip(const Bytes& image, std::int64_t first, std::uint16_t address,
                 const Bytes& module) {
    const std::optional<CmcModule> m = recogniseCmcModule(image, first);
    if (!m)
        return kNone;
    return judgeFound(image, {m->first.value, m->address.value, m->length}, first, address, module);
}

Outcome judgeFound(const Bytes& image, const FoundRip& found, std::int64_t first,
                   std::uint16_t address, const Bytes& module) {
    if (found.address != address || found.first != first)
        return kWrongAddress;
    const auto expected = static_cast<std::int64_t>(module.size());
    if (found.length == expected)
        return kExact;
    // The two differ only in the bytes past the shorter of them.
    const std::int64_t from = std::min(found.length, expected);
    const std::int64_t to = std::max(found.length, expected);
    const auto span = static_cast<std::size_t>(to);
    const auto own = reachedBytes(image, first, address, span, expected, true);
    const auto other = reachedBytes(image, first, address, span, expected, false);
    if (found.length < expected)
        return anyIn(own, from, to) || anyIn(other, from, to) ? kShort : kWhole;
    if (anyIn(other, from, to))
        return kLong;
    return anyIn(own, from, to) ? kFileCut : kWhole;
}

bool holdsItsPatterns(const Bytes& module, std::uint16_t address) {
    if (module.size() < static_cast<std::size_t>(kFixedPart))
        return false;
    const auto length = static_cast<std::int64_t>(module.size());
    const std::bitset<kSlots> played = playedPatterns(module);
    for (int slot = 0; slot < kSlots; ++slot) {
        const std::optional<std::int64_t> start = entry(module, 0, address, slot);
        if (!start)
            continue;
        if (*start >= kFixedPart - 1 && *start < length) {
            if (!readPattern(module, *start, [](std::int64_t) {}))
                return false;
        } else if (*start >= length && played[static_cast<std::size_t>(slot)]) {
            return false;
        }
    }
    return true;
}

} // namespace zebrin::tools
