#include "tune/CmcPatterns.h"

#include "search/SignatureSearch.h"
#include "tune/CmcModule.h"
#include "tune/ModuleText.h"

#include <algorithm>
#include <cstring>

namespace zebrin::cmc {

namespace {

constexpr int kRows = kPatternRows;
constexpr int kInstruments = 26;
// The room of one pattern: 64 rows of an instrument and a note each, then the end byte. A hole
// between two patterns (one the editor dropped) is no larger.
constexpr std::int64_t kPatternRoom = 2 * kRows + 1;
// Instruments set without a note count no row; a walk this long is no pattern.
constexpr std::int64_t kLongestWalk = 256;
// An editor writes an instrument before a note, seldom two (a few more where a pattern holds a
// composer's message): a run this long is other data.
constexpr int kInstrumentRun = 16;

// What cleared memory holds.
constexpr std::uint8_t kBlank = 0x00;

// A pattern walked as the replay routine reads it.
struct Walk {
    bool valid = false;
    // Ended by $FF, the editor's end byte, after its rows or after the 64th: what a pattern of
    // the module ends with, and other bytes seldom do.
    bool sound = false;
    std::int64_t last = 0; // offset of its last byte
    bool notes = false;    // a note among its rows
    bool full = false;     // it fills all 64 rows
    // Every instrument 0..25 and followed by its note, as in nearly every pattern of a tune.
    bool clean = true;
    bool instrumentRun = false; // kInstrumentRun instruments on end
    bool cut = false;           // it runs into the end given, unended: its bytes are not all there
};

// From offset `at` to the end byte, or to the byte that completes row 64 and the $FF after it
// where there is one; a walk that reaches `end` runs to it.
Walk walkPattern(std::span<const std::uint8_t> image, std::int64_t at, std::int64_t end) {
    Walk w;
    w.valid = true;
    int rows = 0;
    int instruments = 0; // on end, up to `p`
    for (std::int64_t p = at; p - at < kLongestWalk;) {
        if (p >= end) {
            w.last = end - 1;
            w.cut = true;
            return w;
        }
        const std::uint8_t b = image[static_cast<std::size_t>(p)];
        if (isPatternEnd(b)) {
            w.sound = b == kEndByte;
            w.last = p;
            return w;
        }
        if (isPause(b)) {
            rows += pauseRows(b);
        } else if (isNote(b)) {
            rows += 1;
            w.notes = true;
        } else {
            // Followed by a note, or by another instrument for that note.
            const std::uint8_t next =
                p + 1 < end ? image[static_cast<std::size_t>(p + 1)] : kEndByte;
            const bool noteNext = isNote(next) || isInstrument(next);
            w.clean = w.clean && b < kInstruments && noteNext;
        }
        instruments = isInstrument(b) ? instruments + 1 : 0;
        w.instrumentRun = w.instrumentRun || instruments >= kInstrumentRun;
        ++p;
        if (rows >= kRows) {
            w.full = true;
            w.sound = p < end && image[static_cast<std::size_t>(p)] == kEndByte;
            w.last = w.sound ? p : p - 1;
            return w;
        }
    }
    return {};
}

} // namespace

namespace {

struct Pattern {
    std::int64_t start;
    Walk walk;
    bool played;
    int slot;
};

// Patterns that follow a larger hole and are still the module's: several the song plays,
// packed one after another, each ended by $FF. Other data holds no such run.
constexpr int kRunPatterns = 3;
constexpr int kRunPlayed = 2;

bool startsPackedRun(std::span<const Pattern> patterns) {
    int length = 0;
    int played = 0;
    std::int64_t last = patterns.front().start - 1;
    for (const Pattern& p : patterns) {
        if (p.start > last + 1 || !p.walk.sound)
            break;
        last = std::max(last, p.walk.last);
        ++length;
        played += p.played ? 1 : 0;
        if (length >= kRunPatterns && played >= kRunPlayed)
            return true;
    }
    return false;
}

// How the last pattern of the run ends: with the editor's $FF, with its 64th row and no end byte
// after it (the editor's $FF may come later: bytes past the 64th row are stored, and never
// played), or otherwise.
enum class RunEnd { EndByte, Open, Other };

RunEnd runEndOf(const Walk& w) {
    return w.sound ? RunEnd::EndByte : w.full ? RunEnd::Open : RunEnd::Other;
}

// Whether the bytes from `from` up to `to`, a hole after a run that ends as `end` says, are the
// module's as the editor stores them: pattern bytes ended by its $FF (the rest of the open last
// pattern, or a pattern that no entry points to), or blank room where it dropped a pattern. A
// pattern that starts right after them lies right after the module's patterns.
bool holeOfStoredPatterns(std::span<const std::uint8_t> image, std::int64_t from, std::int64_t to,
                          RunEnd end) {
    if (end == RunEnd::Other)
        return false;
    const auto hole =
        image.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    if (std::all_of(hole.begin(), hole.end(), [](std::uint8_t b) { return b == kBlank; }))
        return true;
    return hole.back() == kEndByte && std::none_of(hole.begin(), hole.end() - 1, isPatternEnd);
}

} // namespace

std::optional<Extent> measureExtent(std::span<const std::uint8_t> image, std::int64_t first,
                                    const FixedPart& f, std::int64_t a, std::int64_t end,
                                    unsigned checks, Given given) {
    const std::int64_t base = first - a; // image offset of an address
    const std::int64_t fixed = fixedPartOf(f.layout);
    // A pattern may start at the fixed part's last byte: the song table ends before it.
    const std::int64_t firstPatternAt = fixed - 1;
    std::array<Pattern, kSlots> patterns{};
    int count = 0;
    int entries = 0;
    std::bitset<kSlots> incomplete; // played, and not all there
    for (int i = 0; i < kSlots; ++i) {
        if (!f.present[i])
            continue;
        ++entries;
        const std::int64_t address = f.address[i];
        if (address < a + firstPatternAt) {
            // Below the module: a stale entry, unless the song plays it; then `a` is wrong.
            if (f.played[i] && (checks & kCmcPlayedPlace) != 0)
                return std::nullopt;
            continue;
        }
        // Past the end: into other data, or into what the image does not hold.
        const std::int64_t start = address + base;
        if (start >= end) {
            if (f.played[i] && given == Given::Guessed)
                return std::nullopt;
            if (f.played[i])
                incomplete.set(static_cast<std::size_t>(i));
            continue;
        }
        patterns[count++] = {start, Walk{}, f.played[i], i};
    }
    std::sort(patterns.begin(), patterns.begin() + count,
              [](const Pattern& x, const Pattern& y) { return x.start < y.start; });
    // Each start walked once, however many entries point there; a walk that ends nowhere is no
    // pattern.
    for (int k = 0; k < count; ++k)
        patterns[k].walk = k > 0 && patterns[k].start == patterns[k - 1].start
                               ? patterns[k - 1].walk
                               : walkPattern(image, patterns[k].start, end);
    count = static_cast<int>(std::remove_if(patterns.begin(), patterns.begin() + count,
                                            [](const Pattern& p) { return !p.walk.valid; }) -
                             patterns.begin());

    // The module is the run of patterns packed after its fixed part. A pattern joins the run
    // where it starts within it; right after it, where the song plays it, or it ends as the
    // editor ends a pattern or fills its 64 rows as a tune's pattern does (an entry the editor
    // made for a next pattern points there too); after a hole, where it ends as the editor ends
    // a pattern and the song plays it or it is more than its end byte and starts where another
    // pattern ended or after blank room (memory filled with $FF reads as an empty pattern at
    // every byte), or where the song plays it and the hole holds what the editor stores between
    // patterns (the rest of an open pattern, or one no entry points to, ended by $FF; blank room).
    // An entry beyond a larger hole points into other data, played or not, and is no part of the
    // module.
    std::int64_t last = first + fixed - 1;
    RunEnd runEnd = RunEnd::Other; // how the pattern that ends at `last` ends
    std::int64_t firstJoined = -1;
    int joined = 0;
    bool afterLead = false;
    // The song plays a note of the module, in a pattern that sets only the module's 26
    // instruments, one or a few before a note: where every pattern it plays sets others, or
    // long runs of them, they are other data.
    bool plays = false;
    for (int k = 0; k < count; ++k) {
        const Pattern& p = patterns[k];
        const std::uint8_t before = image[static_cast<std::size_t>(p.start - 1)];
        const bool afterAnEnd = isPatternEnd(before) || before == kBlank;
        bool joins = false;
        if (p.start <= last) {
            joins = true;
        } else if (p.start == last + 1) {
            joins = p.walk.sound || p.played || (p.walk.full && p.walk.clean);
        } else if (joined == 0) {
            // Some editors leave room, blank or filled, between the tables and the patterns.
            joins = p.walk.sound && afterAnEnd;
            afterLead = joins;
        } else if (p.start - last - 1 > kPatternRoom) {
            // A larger hole: what follows is the module's only as a run of the song's own
            // patterns, packed one against the next and ended as the editor ends them.
            if (!startsPackedRun(std::span(patterns).subspan(k, count - k)))
                break;
            joins = true;
        } else {
            joins = (p.walk.sound && (p.played || (afterAnEnd && p.walk.last > p.start))) ||
                    (p.played && holeOfStoredPatterns(image, last + 1, p.start, runEnd));
        }
        if (joins) {
            if (joined == 0)
                firstJoined = p.start;
            if (p.walk.last > last)
                runEnd = runEndOf(p.walk);
            last = std::max(last, p.walk.last);
            ++joined;
            plays = plays || (p.played && p.walk.notes && p.walk.clean && !p.walk.instrumentRun);
            if (p.played && p.walk.cut)
                incomplete.set(static_cast<std::size_t>(p.slot));
        }
    }
    if (!plays)
        return std::nullopt;
    // After room left before them, the patterns must be the module's own: most of its entries.
    if (afterLead && 2 * joined < entries && (checks & kCmcLeadPatterns) != 0)
        return std::nullopt;
    // Patterns right after the fixed part, or after room of cleared memory, as some editors leave.
    // Patterns right after the fixed part (or from its last byte on), or after room of cleared
    // memory, as some editors leave.
    const std::int64_t room = firstJoined - first - fixed;
    const bool packed = firstJoined >= 0 && room >= -1 &&
                        std::all_of(image.begin() + first + fixed,
                                    image.begin() + first + fixed + std::max<std::int64_t>(room, 0),
                                    [](std::uint8_t b) { return b == kBlank; });
    return Extent{last, joined, incomplete, packed, room};
}

bool patternsBeginPacked(std::span<const std::uint8_t> image, std::int64_t first,
                         const FixedPart& f, std::int64_t a, std::int64_t end) {
    const std::int64_t fixed = fixedPartOf(f.layout);
    // The two lowest pattern addresses past the fixed part.
    std::int64_t lowest = kAddressSpace, next = kAddressSpace;
    for (int i = 0; i < kSlots; ++i) {
        const std::int64_t address = f.address[i];
        if (!f.present[i] || address < a + fixed - 1 || address == lowest)
            continue;
        if (address < lowest) {
            next = lowest;
            lowest = address;
        } else {
            next = std::min(next, address);
        }
    }
    const std::int64_t start = first + (lowest - a);
    // A pattern's walk is no longer than this: the next one starts within its reach.
    if (lowest == kAddressSpace || start >= end ||
        (next != kAddressSpace && next - lowest > kLongestWalk + 1))
        return false;
    // A long run of instruments is other data.
    int run = 0;
    for (std::int64_t p = start;
         p < end && p - start < kLongestWalk && !isPatternEnd(image[static_cast<std::size_t>(p)]);
         ++p) {
        run = isInstrument(image[static_cast<std::size_t>(p)]) ? run + 1 : 0;
        if (run >= kInstrumentRun)
            return false;
    }
    const Walk w = walkPattern(image, start, end);
    // The next pattern follows the first right after its end, as an editor packs them. The room
    // before it, blank, is looked at last: it may be long.
    return w.valid && (w.sound || w.full) &&
           (next == kAddressSpace || first + (next - a) == w.last + 1) &&
           std::all_of(image.begin() + first + fixed,
                       image.begin() + std::max(start, first + fixed),
                       [](std::uint8_t b) { return b == kBlank; });
}

std::optional<std::int64_t> moduleStartIn(std::span<const std::uint8_t> image, std::int64_t from,
                                          std::int64_t to) {
    const auto size = static_cast<std::int64_t>(image.size());
    to = std::min(to, size - kFixedPart);
    // A module's text puts its signature at most this far after its first byte.
    constexpr std::int64_t kTextReach = 5;
    // The signature's 'm', plain or in inverse video, is looked for with memchr, which is fast: a
    // signature g has it at g + 1. Starts are not in the signatures' order, so the signatures a
    // little past the first start found are looked at too.
    const std::uint8_t* const base = image.data();
    std::optional<std::int64_t> first;
    const std::int64_t last = std::min(size - 1, to + kTextReach + 1);
    for (std::int64_t g = std::max<std::int64_t>(from, 0); g + 1 <= last; ++g) {
        if (first && g > *first + kTextReach)
            break;
        const std::uint8_t* p = base + g + 1;
        const auto n = static_cast<std::size_t>(last - g);
        const auto* plain = static_cast<const std::uint8_t*>(std::memchr(p, 'm', n));
        const auto* inverse = static_cast<const std::uint8_t*>(
            std::memchr(p, 'm' | kInverseVideo, plain ? static_cast<std::size_t>(plain - p) : n));
        const std::uint8_t* m = inverse ? inverse : plain;
        if (!m)
            break;
        g = m - base - 1;
        if (!cmcSignatureAt(image, static_cast<std::size_t>(g)))
            continue;
        const std::int64_t s = moduleFirstFor(image, ImageOffset(g)).value;
        if (s >= from && s <= to && (!first || s < *first) && songCommandsFit(base + s))
            first = s;
    }
    return first;
}

} // namespace zebrin::cmc
