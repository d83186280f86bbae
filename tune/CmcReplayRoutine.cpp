#include "tune/CmcReplayRoutine.h"

#include "common/LittleEndian.h"

#include "common/Error.h"
#include "image/ImageLoader.h"
#include "tune/RoutineTrace.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <memory>

namespace zebrin {

namespace {

using cmc::instructionLength;
using cmc::isBranch;
using cmc::kAndImmediate;
using cmc::kCommandMask;
using cmc::kJmp;
using cmc::kJsr;
using cmc::kPlayFrameJump;
using cmc::kRts;
using cmc::kSongStartJump;
using Tracer = cmc::RoutineTrace;
constexpr std::int64_t kSpan = cmc::kRoutineSpan;
constexpr std::int64_t kTable = cmc::kRoutineTable;
// Song start stores A, X and Y before it decodes the command in A's high nibble: at most this many
// bytes of straight code before that AND #$70.
constexpr std::int64_t kCommandLead = 32;
// A routine reads and writes many variables and tables of its own; stray bytes that happen to
// decode as code reach far fewer addresses of the stretch they lie in.
constexpr std::size_t kOwnAddressesMin = 24;

std::uint8_t byteAt(std::span<const std::uint8_t> image, std::int64_t at) {
    return image[static_cast<std::size_t>(at)];
}

std::uint16_t wordAt(std::span<const std::uint8_t> image, std::int64_t at) {
    return zebrin::wordAt(image.data() + at);
}

// Where the jump at `jump` in the table of the routine at offset `first` goes.
std::uint16_t jumpTarget(std::span<const std::uint8_t> image, std::int64_t first,
                         std::int64_t jump) {
    return wordAt(image, first + jump + 1);
}

using WorkBudget = RoutineSearchBudget;

// Whether straight code from `from` reaches an instruction at `to`, within the lead allowed.
bool straightTo(std::span<const std::uint8_t> image, std::int64_t from, std::int64_t to,
                WorkBudget& budget) {
    budget.spend(to - from + 1);
    for (std::int64_t at = from; at < to;) {
        const std::uint8_t op = byteAt(image, at);
        const int n = instructionLength(op);
        if (n == 0 || op == kJmp || op == kJsr || isBranch(op) || op == kRts)
            return false;
        at += n;
        if (at == to)
            return true;
    }
    return from == to;
}

// The image is gone through in stretches of this size, with a pause offered between them.
constexpr std::int64_t kStretch = std::int64_t{4} << 20;

// The offsets from `from` up to `to` that hold `value`, found a stretch at a time with memchr.
template <typename Each>
void forEachByte(std::span<const std::uint8_t> image, std::int64_t from, std::int64_t to,
                 std::uint8_t value, const std::function<void()>& pause, Each each) {
    const std::uint8_t* base = image.data();
    std::int64_t stretchEnd = (from / kStretch + 1) * kStretch;
    for (std::int64_t at = from; at < to;) {
        if (at >= stretchEnd) {
            if (pause)
                pause();
            stretchEnd = (at / kStretch + 1) * kStretch;
        }
        const std::int64_t end = std::min(to, stretchEnd);
        const void* hit = std::memchr(base + at, value, static_cast<std::size_t>(end - at));
        if (!hit) {
            at = end;
            continue;
        }
        const std::int64_t found = static_cast<const std::uint8_t*>(hit) - base;
        at = std::max(found + 1, each(found));
    }
}

// Where the image holds AND #$70, in order: the anchors song start is looked for at.
std::vector<std::int64_t> commandAnchors(std::span<const std::uint8_t> image, std::int64_t from,
                                         std::int64_t to, const std::function<void()>& pause = {}) {
    std::vector<std::int64_t> anchors;
    forEachByte(image, from, to - 1, kAndImmediate, pause, [&](std::int64_t r) {
        if (byteAt(image, r + 1) == kCommandMask)
            anchors.push_back(r);
        return r + 1;
    });
    return anchors;
}

// A routine decodes the command at song start with the first few AND #$70 after its table (its
// song start comes before its frame's code); code of other data may hold them by the thousand.
constexpr int kAnchorsPerPlace = 16;

// Addresses seen, over the 64 KiB address space: each candidate is traced once for a place.
using AddressSet = std::bitset<0x10000>;

// The addresses PLAYER may have been assembled for: those that put the song start's target on
// straight code into one of the first AND #$70 lying after the table. `seen` is left clear.
std::vector<std::uint16_t> candidateAddresses(std::span<const std::uint8_t> image,
                                              std::int64_t first,
                                              std::span<const std::int64_t> anchors,
                                              AddressSet& seen, WorkBudget& budget) {
    std::vector<std::uint16_t> addresses;
    const std::uint16_t start = jumpTarget(image, first, kSongStartJump);
    const auto from = std::lower_bound(anchors.begin(), anchors.end(), first + kTable);
    int taken = 0;
    for (auto it = from; it != anchors.end() && *it + 1 < first + kSpan &&
                         taken < kAnchorsPerPlace && !budget.spent();
         ++it, ++taken) {
        const std::int64_t r = *it;
        for (std::int64_t q = std::max(first + kTable, r - kCommandLead); q <= r; ++q) {
            const std::int64_t address = std::int64_t{start} - (q - first);
            if (address < 0 || !straightTo(image, q, r, budget))
                continue;
            const auto a = static_cast<std::uint16_t>(address);
            if (!seen.test(a)) {
                seen.set(a);
                addresses.push_back(a);
            }
        }
    }
    for (const std::uint16_t a : addresses)
        seen.reset(a);
    return addresses;
}

bool hasJumpTable(std::span<const std::uint8_t> image, std::int64_t first) {
    return first >= 0 && first + kTable <= static_cast<std::int64_t>(image.size()) &&
           byteAt(image, first + kSongStartJump) == kJmp &&
           byteAt(image, first + kPlayFrameJump) == kJmp;
}

std::optional<CmcReplayRoutine> routineFor(std::span<const std::uint8_t> image, std::int64_t first,
                                           std::uint16_t address, WorkBudget& budget) {
    Tracer tracer(image, first, address);
    struct Spend {
        const Tracer& tracer;
        WorkBudget& budget;
        ~Spend() { budget.spend(tracer.steps() + 1); }
    } spend{tracer, budget};
    const auto entry = [&](std::int64_t jump) { return jumpTarget(image, first, jump); };
    const auto inside = [&](std::uint16_t target) {
        const std::int64_t r = std::int64_t{target} - address;
        return r >= kTable && r < kSpan;
    };
    if (!inside(entry(kSongStartJump)) || !inside(entry(kPlayFrameJump)))
        return std::nullopt;
    // Play first: the frame's code reaches POKEY itself, not only through code song start has
    // already taken.
    const Tracer::Path play = tracer.follow(entry(kPlayFrameJump));
    const Tracer::Path start = tracer.follow(entry(kSongStartJump));
    if (!start.decoded || !start.decodesCommand || !play.decoded || !play.writesPokey)
        return std::nullopt;
    // A jump at PLAYER itself may lead to code of the routine, or to a table of it.
    if (byteAt(image, first) == kJmp && inside(entry(0)))
        tracer.tryFollow(entry(0));
    if (tracer.ownAddresses() < kOwnAddressesMin)
        return std::nullopt;
    return CmcReplayRoutine{ImageOffset(first), tracer.length(), AtariAddress(address)};
}

std::optional<CmcReplayRoutine> routineAt(std::span<const std::uint8_t> image, std::int64_t first,
                                          std::span<const std::int64_t> anchors, AddressSet& seen,
                                          WorkBudget& budget) {
    for (const std::uint16_t address : candidateAddresses(image, first, anchors, seen, budget)) {
        if (budget.spent())
            break;
        if (auto routine = routineFor(image, first, address, budget))
            return routine;
    }
    return std::nullopt;
}

} // namespace

std::optional<CmcReplayRoutine> recogniseCmcReplayRoutine(std::span<const std::uint8_t> image,
                                                          std::int64_t first) {
    if (!hasJumpTable(image, first))
        return std::nullopt;
    const auto size = static_cast<std::int64_t>(image.size());
    const auto seen = std::make_unique<AddressSet>();
    WorkBudget budget(std::min(kSpan, size - first));
    return routineAt(image, first, commandAnchors(image, first, std::min(first + kSpan, size)),
                     *seen, budget);
}

std::vector<CmcReplayRoutine> findCmcReplayRoutines(std::span<const std::uint8_t> image,
                                                    const std::function<void()>& pause) {
    RoutineSearchBudget budget(static_cast<std::int64_t>(image.size()));
    return findCmcReplayRoutines(image, budget, pause);
}

std::vector<CmcReplayRoutine> findCmcReplayRoutines(std::span<const std::uint8_t> image,
                                                    RoutineSearchBudget& budget,
                                                    const std::function<void()>& pause) {
    std::vector<CmcReplayRoutine> found;
    const auto size = static_cast<std::int64_t>(image.size());
    // Found once for the whole image, so that the cost of a place does not grow with how many
    // jump tables lie near it.
    const std::vector<std::int64_t> anchors = commandAnchors(image, 0, size, pause);
    if (anchors.empty())
        return found;
    const auto seen = std::make_unique<AddressSet>();
    // About as much work as a stretch of random bytes costs, and more than a real routine does.
    constexpr std::int64_t kStepsBetweenPauses = std::int64_t{1} << 18;
    std::int64_t pauseAt = budget.left() - kStepsBetweenPauses;
    // Each JMP at PLAYER+3 of a place still to be looked at, while there is work left.
    const auto atJump = [&](std::int64_t jump) {
        if (budget.spent())
            return size;
        if (pause && budget.left() <= pauseAt) {
            pause();
            pauseAt = budget.left() - kStepsBetweenPauses;
        }
        const std::int64_t at = jump - kSongStartJump;
        if (hasJumpTable(image, at))
            if (auto routine = routineAt(image, at, anchors, *seen, budget)) {
                found.push_back(*routine);
                return at + routine->length + kSongStartJump;
            }
        return jump + 1;
    };
    forEachByte(image, kSongStartJump, size - (kTable - kSongStartJump) + 1, kJmp, pause, atJump);
    return found;
}

std::optional<CmcReplayRoutine> routineHolding(std::span<const CmcReplayRoutine> routines,
                                               ImageOffset offset) {
    for (const CmcReplayRoutine& r : routines)
        if (r.holds(offset))
            return r;
    return std::nullopt;
}

std::optional<RoutineIn> playingRoutine(std::span<const std::uint8_t> image,
                                        std::span<const CmcReplayRoutine> own,
                                        const ReplayRoutineFile* given) {
    if (!own.empty())
        return RoutineIn{image, own.front()};
    if (given)
        return RoutineIn{given->bytes, given->routine};
    return std::nullopt;
}

ReplayRoutineFile loadCmcReplayRoutine(const std::filesystem::path& file) {
    // Whole: the routine is known by its code wherever it lies, so no header is skipped.
    ReplayRoutineFile found{loadImage(file, {}, HeaderRule::None), {}};
    const std::vector<CmcReplayRoutine> routines = findCmcReplayRoutines(found.bytes);
    if (routines.empty())
        throw Error("No CMC replay routine lies in " + file.filename().string());
    found.routine = routines.front();
    return found;
}

} // namespace zebrin
