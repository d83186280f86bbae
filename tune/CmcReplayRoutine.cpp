#include "tune/CmcReplayRoutine.h"

#include "common/Error.h"
#include "image/ImageLoader.h"

#include <algorithm>
#include <bitset>
#include <cstring>

namespace zebrin {

namespace {

// A CMC routine is about 2 KiB; nothing it reaches of its own lies farther from PLAYER.
constexpr std::int64_t kSpan = kCmcReplayRoutineReach;
// The JMP table: PLAYER+3 starts a song, PLAYER+6 plays a frame; PLAYER+0 is a third jump, a
// filler or data.
constexpr std::int64_t kTable = 9;
// Song start stores A, X and Y before it decodes the command in A's high nibble: at most this many
// bytes of straight code before that AND #$70.
constexpr std::int64_t kCommandLead = 32;
// A routine reads and writes many variables and tables of its own; stray bytes that happen to
// decode as code reach far fewer addresses of the stretch they lie in.
constexpr std::size_t kOwnAddressesMin = 24;

constexpr std::uint8_t kJmp = 0x4C, kJsr = 0x20, kAndImmediate = 0x29;
constexpr std::uint8_t kCommandMask = 0x70;

// The length of a documented 6502 instruction by its opcode, 0 for any other byte.
constexpr int instructionLength(std::uint8_t op) {
    const int group = op & 3, mode = (op >> 2) & 7;
    switch (group) {
    case 1:
        return op == 0x89 ? 0 : (mode == 3 || mode == 6 || mode == 7) ? 3 : 2;
    case 2:
        switch (mode) {
        case 0:
            return op == 0xA2 ? 2 : 0;
        case 2:
            return (op & 0x80) == 0 || op == 0x8A || op == 0xAA || op == 0xCA || op == 0xEA ? 1 : 0;
        case 4:
            return 0;
        case 6:
            return op == 0x9A || op == 0xBA ? 1 : 0;
        case 7:
            return op == 0x9E ? 0 : 3;
        default: // zero page, absolute, zero page indexed
            return mode == 3 ? 3 : 2;
        }
    case 0:
        switch (mode) {
        case 0:
            return op == 0x20 ? 3 : op == 0x00 || op == 0x40 || op == 0x60 ? 1 : op >= 0xA0 ? 2 : 0;
        case 1:
            return op == 0x24 || op >= 0x84 ? 2 : 0;
        case 2:
        case 6:
            return 1;
        case 3:
            return op == 0x2C || op >= 0x4C ? 3 : 0;
        case 4:
            return 2; // branches
        case 5:
            return op == 0x94 || op == 0xB4 ? 2 : 0;
        default:
            return op == 0xBC ? 3 : 0;
        }
    default:
        return 0;
    }
}

enum class Index { None, X, Y };

// Which register indexes a three-byte instruction's address.
constexpr Index indexOf(std::uint8_t op) {
    const int group = op & 3, mode = (op >> 2) & 7;
    if (op == 0xBE || (group == 1 && mode == 6))
        return Index::Y;
    if (mode == 7)
        return Index::X;
    return Index::None;
}

constexpr bool storesTo(std::uint8_t op) {
    return op == 0x8D || op == 0x9D || op == 0x99 || op == 0x8E || op == 0x8C;
}

// The highest value a register may hold where it is known from the code just before: an
// immediate load or AND, a transfer, a shift right. A table indexed by such a register reaches
// that far past its address.
struct Bounds {
    std::optional<int> a, x, y;

    void step(std::uint8_t op, std::uint8_t operand) {
        const int group = op & 3;
        switch (op) {
        case 0xA9:
            a = operand;
            return;
        case kAndImmediate:
            a = a ? std::min(*a, int{operand}) : int{operand};
            return;
        case 0x4A:
            return; // LSR A: the bound still holds
        case 0x8A:
            a = x;
            return;
        case 0x98:
            a = y;
            return;
        case 0xA2:
            x = operand;
            return;
        case 0xAA:
            x = a;
            return;
        case 0xA0:
            y = operand;
            return;
        case 0xA8:
            y = a;
            return;
        case kJsr:
            a = x = y = std::nullopt;
            return;
        default:
            break;
        }
        const bool writesA = (group == 1 && (op & 0xE0) != 0x80 && (op & 0xE0) != 0xC0) ||
                             op == 0x0A || op == 0x2A || op == 0x6A || op == 0x68;
        const bool writesX = op == 0xA6 || op == 0xAE || op == 0xB6 || op == 0xBE || op == 0xE8 ||
                             op == 0xCA || op == 0xBA;
        const bool writesY =
            op == 0xA4 || op == 0xAC || op == 0xB4 || op == 0xBC || op == 0xC8 || op == 0x88;
        if (writesA)
            a.reset();
        if (writesX)
            x.reset();
        if (writesY)
            y.reset();
    }
};

// The routine's code followed from its entries through its jumps, calls and branches, as far as
// it stays within the stretch after PLAYER.
class Tracer {
public:
    Tracer(std::span<const std::uint8_t> image, std::int64_t first, std::uint16_t address)
        : image_(image), first_(first), address_(address) {}

    struct Path {
        bool decoded = true;         // no byte that is no instruction, no instruction cut off
        bool decodesCommand = false; // an AND #$70 reached
        bool writesPokey = false;    // a store to $D2xx reached
    };

    [[nodiscard]] Path follow(std::uint16_t entry) {
        Path path;
        // Each place to go on from, with the address of the operand that named it (0 for none).
        std::vector<std::pair<std::uint16_t, std::uint16_t>> todo{{entry, 0}};
        while (!todo.empty() && path.decoded) {
            auto [at, namedAt] = todo.back();
            todo.pop_back();
            // The routine patches some calls before it makes them: their operand is no target.
            if (namedAt != 0 && (written(namedAt) || written(namedAt + 1)))
                continue;
            Bounds bounds;
            while (holds(at) && !code_.test(relative(at))) {
                const std::int64_t offset = first_ + relative(at);
                const std::uint8_t op = image_[static_cast<std::size_t>(offset)];
                const int n = instructionLength(op);
                if (n == 0 || offset + n > static_cast<std::int64_t>(image_.size()) ||
                    !holds(static_cast<std::uint16_t>(at + n - 1)) || op == 0x00) {
                    path.decoded = false;
                    break;
                }
                for (int i = 0; i < n; ++i)
                    code_.set(relative(static_cast<std::uint16_t>(at + i)));
                reachAt(static_cast<std::uint16_t>(at + n - 1));
                const std::uint8_t lo = n > 1 ? image_[static_cast<std::size_t>(offset + 1)] : 0;
                const std::uint8_t hi = n > 2 ? image_[static_cast<std::size_t>(offset + 2)] : 0;
                const auto target = static_cast<std::uint16_t>(lo | hi << 8);
                bounds.step(op, lo);
                if (op == kAndImmediate && lo == kCommandMask)
                    path.decodesCommand = true;
                if (op == kJmp || op == kJsr) {
                    if (holds(target))
                        todo.emplace_back(target, static_cast<std::uint16_t>(at + 1));
                    if (op == kJmp)
                        break;
                } else if (n == 3 && op != 0x6C) {
                    if ((target & 0xFF00) == 0xD200 && storesTo(op))
                        path.writesPokey = true;
                    reference(target, op, bounds);
                }
                if (op == 0x60 || op == 0x40 || op == 0x6C)
                    break;
                const auto next = static_cast<std::uint16_t>(at + n);
                if ((op & 0x1F) == 0x10) // a branch: both ways
                    todo.emplace_back(
                        static_cast<std::uint16_t>(next + static_cast<std::int8_t>(lo)), 0);
                at = next;
            }
        }
        return path;
    }

    // Follows `entry` only if all it reaches decodes.
    void tryFollow(std::uint16_t entry) {
        const Tracer before = *this;
        if (!follow(entry).decoded)
            *this = before;
    }

    [[nodiscard]] std::size_t ownAddresses() const { return referenced_.count(); }
    // From PLAYER to the last byte reached as code or data, within the image.
    [[nodiscard]] std::int64_t length() const {
        const std::int64_t left = static_cast<std::int64_t>(image_.size()) - first_;
        return std::min(lastReached_ + 1, left);
    }

private:
    [[nodiscard]] std::int64_t relative(std::uint16_t at) const {
        return std::int64_t{at} - address_;
    }
    [[nodiscard]] bool holds(std::uint16_t at) const {
        const std::int64_t r = relative(at);
        return r >= 0 && r < kSpan && first_ + r < static_cast<std::int64_t>(image_.size());
    }
    [[nodiscard]] bool written(int at) const {
        const auto a = static_cast<std::uint16_t>(at);
        return holds(a) && written_.test(static_cast<std::size_t>(relative(a)));
    }
    void reachAt(std::uint16_t at) { lastReached_ = std::max(lastReached_, relative(at)); }

    void reference(std::uint16_t target, std::uint8_t op, const Bounds& bounds) {
        if (!holds(target))
            return;
        referenced_.set(static_cast<std::size_t>(relative(target)));
        if (storesTo(op))
            written_.set(static_cast<std::size_t>(relative(target)));
        const Index index = indexOf(op);
        const std::optional<int> reach = index == Index::X   ? bounds.x
                                         : index == Index::Y ? bounds.y
                                                             : std::optional<int>(0);
        lastReached_ =
            std::max(lastReached_, std::min(relative(target) + reach.value_or(0), kSpan - 1));
    }

    std::span<const std::uint8_t> image_;
    std::int64_t first_;
    std::uint16_t address_;
    std::bitset<kSpan> code_;
    std::bitset<kSpan> referenced_;
    std::bitset<kSpan> written_;
    std::int64_t lastReached_ = kTable - 1;
};

std::uint8_t byteAt(std::span<const std::uint8_t> image, std::int64_t at) {
    return image[static_cast<std::size_t>(at)];
}

std::uint16_t wordAt(std::span<const std::uint8_t> image, std::int64_t at) {
    return static_cast<std::uint16_t>(byteAt(image, at) | byteAt(image, at + 1) << 8);
}

// Whether straight code from `from` reaches an instruction at `to`, within the lead allowed.
bool straightTo(std::span<const std::uint8_t> image, std::int64_t from, std::int64_t to) {
    for (std::int64_t at = from; at < to;) {
        const std::uint8_t op = byteAt(image, at);
        const int n = instructionLength(op);
        if (n == 0 || op == kJmp || op == kJsr || (op & 0x1F) == 0x10 || op == 0x60)
            return false;
        at += n;
        if (at == to)
            return true;
    }
    return from == to;
}

// Where the image holds AND #$70, in order: the anchors song start is looked for at.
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

// The addresses PLAYER may have been assembled for: those that put the song start's target on
// straight code into an AND #$70 lying after the table.
std::vector<std::uint16_t> candidateAddresses(std::span<const std::uint8_t> image,
                                              std::int64_t first,
                                              std::span<const std::int64_t> anchors) {
    std::vector<std::uint16_t> addresses;
    const std::uint16_t start = wordAt(image, first + 4);
    const auto from = std::lower_bound(anchors.begin(), anchors.end(), first + kTable);
    for (auto it = from; it != anchors.end() && *it + 1 < first + kSpan; ++it) {
        const std::int64_t r = *it;
        for (std::int64_t q = std::max(first + kTable, r - kCommandLead); q <= r; ++q) {
            const std::int64_t address = std::int64_t{start} - (q - first);
            if (address < 0 || !straightTo(image, q, r))
                continue;
            const auto a = static_cast<std::uint16_t>(address);
            if (std::find(addresses.begin(), addresses.end(), a) == addresses.end())
                addresses.push_back(a);
        }
    }
    return addresses;
}

bool hasJumpTable(std::span<const std::uint8_t> image, std::int64_t first) {
    return first >= 0 && first + kTable <= static_cast<std::int64_t>(image.size()) &&
           byteAt(image, first + 3) == kJmp && byteAt(image, first + 6) == kJmp;
}

std::optional<CmcReplayRoutine> routineFor(std::span<const std::uint8_t> image, std::int64_t first,
                                           std::uint16_t address) {
    Tracer tracer(image, first, address);
    const auto entry = [&](std::int64_t at) { return wordAt(image, first + at + 1); };
    const auto inside = [&](std::uint16_t target) {
        const std::int64_t r = std::int64_t{target} - address;
        return r >= kTable && r < kSpan;
    };
    if (!inside(entry(3)) || !inside(entry(6)))
        return std::nullopt;
    // Play first: the frame's code reaches POKEY itself, not only through code song start has
    // already taken.
    const Tracer::Path play = tracer.follow(entry(6));
    const Tracer::Path start = tracer.follow(entry(3));
    if (!start.decoded || !start.decodesCommand || !play.decoded || !play.writesPokey)
        return std::nullopt;
    // A jump at PLAYER itself may lead to code of the routine, or to a table of it.
    if (byteAt(image, first) == kJmp && inside(entry(0)))
        tracer.tryFollow(entry(0));
    if (tracer.ownAddresses() < kOwnAddressesMin)
        return std::nullopt;
    return CmcReplayRoutine{first, tracer.length(), address};
}

std::optional<CmcReplayRoutine> routineAt(std::span<const std::uint8_t> image, std::int64_t first,
                                          std::span<const std::int64_t> anchors) {
    for (const std::uint16_t address : candidateAddresses(image, first, anchors))
        if (auto routine = routineFor(image, first, address))
            return routine;
    return std::nullopt;
}

} // namespace

std::optional<CmcReplayRoutine> recogniseCmcReplayRoutine(std::span<const std::uint8_t> image,
                                                          std::int64_t first) {
    if (!hasJumpTable(image, first))
        return std::nullopt;
    const auto size = static_cast<std::int64_t>(image.size());
    return routineAt(image, first, commandAnchors(image, first, std::min(first + kSpan, size)));
}

std::vector<CmcReplayRoutine> findCmcReplayRoutines(std::span<const std::uint8_t> image,
                                                    const std::function<void()>& pause) {
    std::vector<CmcReplayRoutine> found;
    const auto size = static_cast<std::int64_t>(image.size());
    // Found once for the whole image, so that the cost of a place does not grow with how many
    // jump tables lie near it.
    const std::vector<std::int64_t> anchors = commandAnchors(image, 0, size, pause);
    if (anchors.empty())
        return found;
    // Each JMP at PLAYER+3 of a place still to be looked at.
    forEachByte(image, 3, size - (kTable - 3) + 1, kJmp, pause, [&](std::int64_t jump) {
        const std::int64_t at = jump - 3;
        if (hasJumpTable(image, at))
            if (auto routine = routineAt(image, at, anchors)) {
                found.push_back(*routine);
                return at + routine->length + 3;
            }
        return jump + 1;
    });
    return found;
}

std::optional<CmcReplayRoutine> routineHolding(std::span<const CmcReplayRoutine> routines,
                                               std::int64_t offset) {
    for (const CmcReplayRoutine& r : routines)
        if (offset >= r.first && offset < r.first + r.length)
            return r;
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
