#include "tune/StructureScan.h"

#include "tune/CmcPatterns.h"
#include "tune/ModuleText.h"
#include "tune/SongFlow.h"
#include "tune/SpreadModule.h"
#include "tune/StructureCursors.h"

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

namespace zebrin {

namespace {

using namespace structure;

// What the quick look reads: the song's first column, the pattern pointers' high bytes, and both
// pointer tables together. The same in either layout.
constexpr std::int64_t kFirstColumnAt = 0x200, kFirstColumnRows = 85;
constexpr std::int64_t kPointersAt = 0x14, kHighBytesAt = 0x54, kEntries = 64;
constexpr std::int64_t kPointersEnd = kHighBytesAt + kEntries;
// Pointer tables that repeat with a period this short are a fill, never 64 pattern addresses.
constexpr int kLongestFillPeriod = 8;

// A pattern lies after its module's fixed part, so never in pages 0-2 (zero page, the stack and
// the system's own variables).
constexpr std::uint8_t kLowestPatternPage = 3;
constexpr std::uint8_t kNoPattern = 0xFF;
constexpr bool isLowPage(std::uint8_t b) {
    return b < kLowestPatternPage;
}
constexpr bool isUsedPage(std::uint8_t b) {
    return b >= kLowestPatternPage && b != kNoPattern;
}

// CMS's song for the second POKEY, columns 4-6, holds more than one value: blank memory read as
// those columns is pattern 0 on every row.
constexpr std::int64_t kSecondSongAt = 0x300, kSecondSongBytes = 3 * kFirstColumnRows;
bool holdsASong(const std::uint8_t* columns) {
    return std::adjacent_find(columns, columns + kSecondSongBytes, std::not_equal_to<>()) !=
           columns + kSecondSongBytes;
}

// 64 patterns of at most 256 bytes each, after CMS's fixed part: the pages they may span; and the
// stale entries of a module that may point elsewhere.
constexpr int kStaleEntries = 2;
constexpr int kPatternPages = (64 * 256 + 0x400) / 256;

// Whether the entries that point to a pattern point into the pages one module's patterns can
// fill, but for a stale one or two that may point anywhere: those of other data point everywhere.
// The pages in order, the stale ones are some of the lowest and the highest: the rest, between,
// span no more than kPatternPages.
bool mostInOneModule(const std::uint8_t* high) {
    constexpr std::size_t kEnds = kStaleEntries + 1;
    std::array<int, kEnds> lowest, highest; // the lowest pages ascending, the highest descending
    lowest.fill(kNoPattern);
    highest.fill(-1);
    int n = 0;
    for (const std::uint8_t* h = high; h < high + kEntries; ++h) {
        if (*h == kNoPattern)
            continue;
        ++n;
        if (*h < lowest.back()) {
            lowest.back() = *h;
            for (std::size_t k = kEnds - 1; k > 0 && lowest[k] < lowest[k - 1]; --k)
                std::swap(lowest[k], lowest[k - 1]);
        }
        if (*h > highest.back()) {
            highest.back() = *h;
            for (std::size_t k = kEnds - 1; k > 0 && highest[k] > highest[k - 1]; --k)
                std::swap(highest[k], highest[k - 1]);
        }
    }
    if (n <= kStaleEntries)
        return true;
    for (std::size_t k = 0; k < kEnds; ++k)
        if (highest[kStaleEntries - k] - lowest[k] <= kPatternPages)
            return true;
    return false;
}

// The quick look's tests that the search keeps up as its offset moves on (below): no note in the
// song's first column, no pattern in pages 0-2 and some pattern, pointer tables that are no fill.
bool passesKeptTests(const std::uint8_t* m) {
    if (std::any_of(m + kFirstColumnAt, m + kFirstColumnAt + kFirstColumnRows, cmc::isNote))
        return false;
    const std::uint8_t* high = m + kHighBytesAt;
    if (std::any_of(high, high + kEntries, isLowPage) ||
        std::none_of(high, high + kEntries, isUsedPage))
        return false;
    for (int p = 1; p <= kLongestFillPeriod; ++p)
        if (std::equal(m + kPointersAt + p, m + kPointersEnd, m + kPointersAt))
            return false;
    return true;
}

// The rest but for the pointers (mostInOneModule): a tempo byte an editor writes, a pattern the
// song plays (a pattern number in one of its three columns).
bool passesSongTests(const std::uint8_t* m) {
    if (m[cmc::kTempoAt] > kMostTempo)
        return false;
    return std::any_of(m + kFirstColumnAt, m + kFirstColumnAt + 3 * kFirstColumnRows,
                       [](std::uint8_t b) { return b < kEntries; });
}

// The module at `first`, whose fixed part lies in the image and passes the kept tests.
std::optional<CmcModule> moduleLookedAt(std::span<const std::uint8_t> image, ImageOffset first,
                                        const AddressMap& map) {
    const auto size = static_cast<std::int64_t>(image.size());
    const std::uint8_t* bytes = image.data() + first.value;
    if (!passesSongTests(bytes) || !mostInOneModule(bytes + kHighBytesAt))
        return std::nullopt;
    // A module whose text carries its signature is the signature's, found or not. Where the file
    // tells where its bytes lay, a module lies in bytes it places, not in a header.
    if (hasOwnSignature(image, first) || (!map.stretches.empty() && !map.stretchAt(first)))
        return std::nullopt;
    const MappedStretch* stretch = map.stretchAt(first);
    const std::int64_t end = stretch ? stretch->end().value : size;
    const std::optional<AtariAddress> known = map.addressOf(first);
    cmc::FixedPart entries = cmc::readPatternEntries(bytes, CmcLayout::Mono);
    const std::int64_t lowest = cmc::lowestPattern(entries);
    for (const CmcLayout layout : {CmcLayout::Mono, CmcLayout::Stereo}) {
        const std::int64_t fixed = cmc::fixedPartOf(layout);
        if (first.value > end - fixed)
            break;
        // A second look before the song is followed and the patterns walked: where the patterns
        // begin, and the second POKEY's song.
        entries.layout = layout;
        const std::int64_t a = known ? std::int64_t{known->value} : lowest - fixed;
        if (a < 0 || !cmc::patternsBeginPacked(image, first.value, entries, a, end) ||
            (layout == CmcLayout::Stereo && !holdsASong(bytes + kSecondSongAt)))
            continue;
        // Where the file tells where the module lay, that is the address it was made for.
        const std::optional<CmcModule> m = recogniseCmcModule(image, first, map, layout);
        if (m && m->packed &&
            (!map.addressOf(first) || m->addressFrom != CmcModule::AddressFrom::Patterns))
            return m;
    }
    // A file may hold the module's patterns in segments after its fixed part's.
    for (const CmcLayout layout : {CmcLayout::Mono, CmcLayout::Stereo}) {
        const std::optional<CmcModule> m = spreadModuleAt(image, first, map, layout);
        if (m && m->packed && m->complete())
            return m;
    }
    return std::nullopt;
}

} // namespace

std::optional<CmcModule> moduleByStructure(std::span<const std::uint8_t> image, ImageOffset first,
                                           const AddressMap& map) {
    const auto size = static_cast<std::int64_t>(image.size());
    if (first.value < 0 || first.value > size - cmc::kFixedPart ||
        !passesKeptTests(image.data() + first.value))
        return std::nullopt;
    return moduleLookedAt(image, first, map);
}

namespace {

// A module read a few bytes off its first byte can pass too, its tables shifted: its pattern
// entries point to the same patterns from other slots, and its patterns lie a byte nearer (from
// its fixed part's last byte on) or further on after room of zeros. Of the modules that start
// within the fixed part of `m`, one whose patterns start after its fixed part goes before one
// whose first pattern starts at its last byte (as few modules are saved), then the one whose
// song best agrees with its pattern entries, then one of three song columns (six read over room
// of zeros agree as well), then the first.
bool readsBetter(const CmcModule& a, const CmcModule& b) {
    if ((a.room >= 0) != (b.room >= 0))
        return a.room >= 0;
    if (a.agreement != b.agreement)
        return a.agreement > b.agreement;
    return a.layout == CmcLayout::Mono && b.layout == CmcLayout::Stereo;
}

CmcModule bestRead(std::span<const std::uint8_t> image, const AddressMap& map, CmcModule m) {
    for (std::int64_t g = m.first.value + 1; g < m.first.value + cmc::fixedPartOf(m.layout); ++g)
        if (const std::optional<CmcModule> other = moduleByStructure(image, ImageOffset(g), map))
            if (readsBetter(*other, m))
                m = *other;
    return m;
}

} // namespace

namespace {

// The search from `from` to `to` in one go.
std::vector<CmcModule> searchStretch(std::span<const std::uint8_t> image, const AddressMap& map,
                                     ImageOffset from, ImageOffset to) {
    std::vector<CmcModule> found;
    const auto size = static_cast<std::int64_t>(image.size());
    const std::int64_t last = std::min(to.value - 1, size - cmc::kFixedPart);
    if (last < 0)
        return found;
    // The quick look at offsets up to `last` reads no further than this: the cursors stop there.
    const std::span<const std::uint8_t> looked =
        image.first(static_cast<std::size_t>(std::min(size, last + cmc::kFixedPart)));
    QuietBlocks quiet(looked);
    auto note =
        nextWhere(looked, [](const std::uint8_t* b, std::int64_t i) { return cmc::isNote(b[i]); });
    auto lowPage =
        nextWhere(looked, [](const std::uint8_t* b, std::int64_t i) { return isLowPage(b[i]); });
    auto usedPage =
        nextWhere(looked, [](const std::uint8_t* b, std::int64_t i) { return isUsedPage(b[i]); });
    // Where the bytes stop repeating with each short period.
    auto breakOf = [&looked](int p) {
        return nextWhere(looked,
                         [p](const std::uint8_t* b, std::int64_t i) { return b[i] != b[i - p]; });
    };
    using Break = decltype(breakOf(1));
    std::vector<Break> breaks;
    for (int p = 1; p <= kLongestFillPeriod; ++p)
        breaks.push_back(breakOf(p));
    // Where the first pattern may start, in either layout; a file whose segments may hold the
    // patterns elsewhere (spreadModuleAt) is looked at without it.
    const bool patternsAfterFixedPart = map.kind != ImageKind::Binary && map.kind != ImageKind::Sap;
    auto patternStart = [&image, &map](std::int64_t fixed) {
        auto high = nextWhere(
            image, [](const std::uint8_t* b, std::int64_t i) { return !cmc::isInstrument(b[i]); });
        auto zero =
            nextWhere(image, [](const std::uint8_t* b, std::int64_t i) { return b[i] == 0; });
        auto nonzero =
            nextWhere(image, [](const std::uint8_t* b, std::int64_t i) { return b[i] != 0; });
        return PatternStart<decltype(high), decltype(zero), decltype(nonzero)>(
            image, fixed, !map.stretches.empty(), high, zero, nonzero);
    };
    auto monoStart = patternStart(cmc::kFixedPart);
    auto stereoStart = patternStart(cmc::kStereoFixedPart);

    // Each test that fails moves the offset on to the first one where it may pass.
    constexpr std::int64_t kColumnEnd = kFirstColumnAt + kFirstColumnRows;
    std::int64_t placedEnd = 0; // where the stretch that holds `f` ends, where the map has any
    for (std::int64_t f = std::max<std::int64_t>(from.value, 0); f <= last;) {
        // Where the file tells where its bytes lay, a module lies in bytes it places.
        if (!map.stretches.empty() && f >= placedEnd) {
            const auto [placed, end] = placedFrom(map, f, size);
            placedEnd = end;
            if (placed > f) {
                f = placed;
                continue;
            }
        }
        const std::int64_t q = quiet.from(f + kFirstColumnAt);
        if (q > f + kColumnEnd - kBlock) {
            f = q - (kColumnEnd - kBlock);
            continue;
        }
        const std::int64_t n = note.from(f + kFirstColumnAt);
        if (n < f + kColumnEnd) {
            f = n - kFirstColumnAt + 1;
            continue;
        }
        // Blank memory has no used page, a fill of low bytes a low one: either moves far on.
        const std::int64_t used = usedPage.from(f + kHighBytesAt);
        if (used >= f + kPointersEnd) {
            f = used - kPointersEnd + 1;
            continue;
        }
        const std::int64_t low = lowPage.from(f + kHighBytesAt);
        if (low < f + kPointersEnd) {
            f = low - kHighBytesAt + 1;
            continue;
        }
        std::int64_t periodic = -1; // the first offset past a repetition found
        for (int p = 1; p <= kLongestFillPeriod && periodic < 0; ++p) {
            const std::int64_t b =
                breaks[static_cast<std::size_t>(p - 1)].from(f + kPointersAt + p);
            if (b >= f + kPointersEnd)
                periodic = b - kPointersEnd + 1;
        }
        if (periodic >= 0) {
            f = periodic;
            continue;
        }
        if (patternsAfterFixedPart) {
            const std::int64_t next = std::min(monoStart.from(f), stereoStart.from(f));
            if (next > f) {
                f = next;
                continue;
            }
        }
        if (std::optional<CmcModule> m = moduleLookedAt(image, ImageOffset(f), map)) {
            found.push_back(bestRead(image, map, *m));
            f = found.back().end().value;
        } else {
            ++f;
        }
    }
    return found;
}

// The bytes searched between two pauses.
constexpr std::int64_t kPauseEvery = std::int64_t{4} << 20;

} // namespace

std::vector<CmcModule> modulesByStructure(std::span<const std::uint8_t> image,
                                          const AddressMap& map, ImageOffset from, ImageOffset to,
                                          const std::function<void()>& pause) {
    if (!pause)
        return searchStretch(image, map, from, to);
    // In stretches, as one search from the start finds them: where a module reaches into the
    // next stretch, that one is searched from the module's end.
    std::vector<CmcModule> found;
    const std::int64_t end = std::min(to.value, static_cast<std::int64_t>(image.size()));
    for (std::int64_t s = std::max<std::int64_t>(from.value, 0); s < end; s += kPauseEvery) {
        const std::int64_t start = found.empty() ? s : std::max(s, found.back().end().value);
        const std::int64_t stop = std::min(end, s + kPauseEvery);
        if (start < stop)
            for (const CmcModule& m :
                 searchStretch(image, map, ImageOffset(start), ImageOffset(stop)))
                found.push_back(m);
        pause();
    }
    return found;
}

} // namespace zebrin
