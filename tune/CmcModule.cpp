#include "tune/CmcModule.h"

#include "common/Error.h"
#include "image/AddressMap.h"
#include "image/SegmentHeader.h"
#include "search/SignatureSearch.h"
#include "tune/CmcPatterns.h"
#include "tune/ModuleText.h"
#include "tune/SongFlow.h"
#include "tune/SpreadModule.h"
#include "tune/StructureScan.h"

#include <algorithm>
#include <array>

namespace zebrin {

namespace {

// Signatures near a module that are looked at to see whether a module starts there: a handful,
// so that an image full of signatures costs no more than one without.
constexpr int kNeighbourTries = 2;
// The header, the place and the lowest pattern: each gives an address to try.
constexpr std::size_t kAddressSources = 3;

// A module recognised for its neighbours' sake looks at no neighbours of its own.
enum class Depth { Outer, Nested };

// Where the image says a byte lay in memory: its address (none where the image does not say),
// and the end of the stretch that lay there with it, an offset of the image.
struct Place {
    std::optional<std::int64_t> address;
    std::int64_t end = 0;
};

Place placeOf(const AddressMap& map, std::int64_t first, std::int64_t size) {
    const MappedStretch* stretch = map.stretchAt(ImageOffset(first));
    if (!stretch)
        return {std::nullopt, size};
    return {map.addressOf(ImageOffset(first))->value, std::min(size, stretch->end().value)};
}

std::optional<CmcModule> recognise(std::span<const std::uint8_t> image, std::int64_t first,
                                   const AddressMap& map, CmcLayout layout, unsigned checks,
                                   Depth depth);

// The first offset from `from` to `to` where a module lies, its signature before it.
std::optional<std::int64_t> moduleIn(std::span<const std::uint8_t> image, const AddressMap& map,
                                     std::int64_t from, std::int64_t to, unsigned checks) {
    auto s = cmc::moduleStartIn(image, from, to);
    for (int tries = 0; s && tries < kNeighbourTries; ++tries) {
        if (recognise(image, *s, map, CmcLayout::Mono, checks & ~kCmcOwnFixedPart, Depth::Nested))
            return s;
        s = cmc::moduleStartIn(image, *s + 1, to);
    }
    return std::nullopt;
}

// Whether a module starts from `from` to before `to`: one with its signature, or one found by its
// structure. Asked for a module recognised for its own sake only.
bool moduleAfter(std::span<const std::uint8_t> image, const AddressMap& map, std::int64_t from,
                 std::int64_t to, unsigned checks, Depth depth) {
    if (depth != Depth::Outer || from >= to)
        return false;
    return moduleIn(image, map, from, to - 1, checks) ||
           !modulesByStructure(image.first(static_cast<std::size_t>(to)), map, ImageOffset(from),
                               ImageOffset(to))
                .empty();
}

// The module for load address `a`, its patterns walked no further than `end` (an offset
// of the image), or nothing when `a` does not fit.
std::optional<CmcModule> fitAddress(std::span<const std::uint8_t> image, std::int64_t first,
                                    const cmc::FixedPart& f, std::span<const SongRun> runs,
                                    std::int64_t a, std::int64_t end, const AddressMap& map,
                                    unsigned checks, cmc::Given given, Depth depth) {
    const std::optional<cmc::Extent> extent =
        cmc::measureExtent(image, first, f, a, end, checks, given);
    if (!extent)
        return std::nullopt;
    // A module that the next one follows within its extent ends where that one starts.
    if (depth == Depth::Outer)
        if (const auto next =
                moduleIn(image, map, first + cmc::fixedPartOf(f.layout), extent->last, checks))
            return fitAddress(image, first, f, runs, a, *next, map, checks, given, depth);

    CmcModule m;
    m.first = ImageOffset(first);
    m.length = extent->last - first + 1;
    m.patternsLength = m.length;
    m.address = AtariAddress(static_cast<std::uint16_t>(a));
    m.layout = f.layout;
    m.packed = extent->packed;
    m.room = extent->room;
    m.tempo = image[static_cast<std::size_t>(first + cmc::kTempoAt)];
    m.patterns = extent->patterns;
    m.songs = songCount(runs);
    m.firstSong = firstSoundingSong(runs);
    m.agreement = static_cast<int>((f.played & f.present).count()) -
                  static_cast<int>((f.played & ~f.present).count());
    m.incomplete = extent->incomplete;
    // In a disk's sectors read in order, the patterns may be cut by link bytes or sector maps
    // anywhere: none of them is known whole.
    if (map.scattered)
        m.incomplete |= f.played & f.present;
    return m;
}

// The four bytes before a module: a binary load segment's start and end words, with or
// without the FF FF that marks a file's first segment, where they announce a segment that
// fits in what follows.
struct Header {
    bool marked = false; // FF FF before the words
    std::int64_t start = 0;
    std::int64_t length = 0;
};

std::optional<Header> headerBefore(std::span<const std::uint8_t> image, std::int64_t first) {
    const std::optional<HeaderBefore> h = segmentHeaderBefore(image, ImageOffset(first));
    const auto size = static_cast<std::int64_t>(image.size());
    if (!h || h->words.length() <= 0 || h->words.length() > size - first)
        return std::nullopt;
    return Header{h->marked, h->words.start.value, h->words.length()};
}

std::optional<CmcModule> recognise(std::span<const std::uint8_t> image, std::int64_t first,
                                   const AddressMap& map, CmcLayout layout, unsigned checks,
                                   Depth depth) {
    const auto size = static_cast<std::int64_t>(image.size());
    const std::int64_t fixed = cmc::fixedPartOf(layout);
    if (first < 0 || size < fixed || first > size - fixed)
        return std::nullopt;
    if ((cmc::songTableMisfits(image.data() + first, layout) & checks) != 0)
        return std::nullopt;
    // Songs no editor writes: rows of no time or of minutes, none that sounds, none that ends.
    const std::vector<SongRun> runs = songRuns(image.data() + first, layout);
    const cmc::FixedPart f = cmc::readFixedPart(image.data() + first, layout, runs);
    if (!songsAsEditorsWrite(runs, image[static_cast<std::size_t>(first + cmc::kTempoAt)]))
        return std::nullopt;
    // No module starts within another's fixed part: bytes a little before or after a module's
    // first byte read as a module of their own, shifted, but for where its signature lies. A
    // signature there that starts no module (a file's leftover of an older one) is no bar. Where
    // two signatures both start modules, the later stands: it was written over the other.
    if ((checks & kCmcOwnFixedPart) != 0 && depth == Depth::Outer) {
        const bool hasSignature = hasOwnSignature(image, ImageOffset(first));
        if ((!hasSignature &&
             moduleIn(image, map, first - cmc::kFixedPart + 1, first - 1, checks)) ||
            moduleIn(image, map, first + 1, first + fixed - 1, checks))
            return std::nullopt;
    }
    // A segment of a file ends the module inside it.
    const Place place = placeOf(map, first, size);
    if (place.end - first < fixed)
        return std::nullopt;
    const std::optional<Header> header =
        headerBefore(image.first(static_cast<std::size_t>(place.end)), first);

    // Each candidate address is fitted once.
    struct Fit {
        std::int64_t address;
        std::optional<CmcModule> module;
    };
    std::array<Fit, kAddressSources> fits{};
    int fitCount = 0;
    auto attempt = [&](std::int64_t a, CmcModule::AddressFrom from) -> std::optional<CmcModule> {
        if (a < 0 || a > cmc::kAddressSpace - fixed)
            return std::nullopt;
        const auto known = std::find_if(fits.begin(), fits.begin() + fitCount,
                                        [&](const Fit& fit) { return fit.address == a; });
        // No module reaches past the end of the address space.
        const std::int64_t end = std::min(place.end, first + cmc::kAddressSpace - a);
        const cmc::Given given =
            from == CmcModule::AddressFrom::Patterns ? cmc::Given::Guessed : cmc::Given::Known;
        const Fit& fit = known != fits.begin() + fitCount
                             ? *known
                             : (fits[fitCount++] = {a, fitAddress(image, first, f, runs, a, end,
                                                                  map, checks, given, depth)});
        if (!fit.module)
            return std::nullopt;
        CmcModule m = *fit.module;
        m.addressFrom = from;
        // A header whose segment is shorter than the module is not the module's.
        if (from == CmcModule::AddressFrom::Header && m.length > header->length)
            return std::nullopt;
        // The segment the module lies in says how long it is, when it holds the module's
        // structure: the bytes after the last pattern are the file's too, unless another module
        // starts among them.
        if (header && header->start == a && header->length >= m.length &&
            !moduleAfter(image, map, m.end().value, first + header->length, checks, depth))
            m.length = header->length;
        return m;
    };

    // What a file says comes first: FF FF, start, end right before the module.
    if (header && header->marked)
        if (auto m = attempt(header->start, CmcModule::AddressFrom::Header))
            return m;
    if (place.address)
        if (auto m = attempt(*place.address, CmcModule::AddressFrom::Offset))
            return m;
    // The lowest pattern, taken as the first after the fixed part.
    const std::int64_t lowest = cmc::lowestPattern(f);
    return attempt(lowest - fixed, CmcModule::AddressFrom::Patterns);
}

} // namespace

std::span<const std::uint8_t> bytesOf(std::span<const std::uint8_t> image,
                                      const CmcModule& module) {
    if (module.spread)
        return *module.spread;
    if (module.first.value < 0 || module.length < 0 ||
        module.first.value + module.length > static_cast<std::int64_t>(image.size()))
        throw Error("The selected stretch lies outside the loaded image");
    return image.subspan(static_cast<std::size_t>(module.first.value),
                         static_cast<std::size_t>(module.length));
}

std::optional<CmcModule> recogniseCmcModule(std::span<const std::uint8_t> image, std::int64_t first,
                                            unsigned checks) {
    return recognise(image, first, memoryFromZero(static_cast<std::int64_t>(image.size())),
                     CmcLayout::Mono, checks, Depth::Outer);
}

std::optional<CmcModule> recogniseCmcModule(std::span<const std::uint8_t> image, ImageOffset first,
                                            const AddressMap& map, unsigned checks) {
    return recognise(image, first.value, map, CmcLayout::Mono, checks, Depth::Outer);
}

std::optional<CmcModule> recogniseCmcModule(std::span<const std::uint8_t> image, ImageOffset first,
                                            const AddressMap& map, CmcLayout layout) {
    return recognise(image, first.value, map, layout, kCmcAllChecks, Depth::Outer);
}

std::optional<CmcModule> moduleAtSignature(std::span<const std::uint8_t> image,
                                           ImageOffset signature, const AddressMap& map) {
    const ImageOffset first = moduleFirstFor(image, signature);
    if (std::optional<CmcModule> m = recogniseCmcModule(image, first, map))
        return m;
    return spreadModuleAt(image, first, map, CmcLayout::Mono);
}

} // namespace zebrin
