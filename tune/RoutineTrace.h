// A replay routine's code followed as the 6502 runs it: from its entries through its jumps,
// calls and branches, within the stretch after PLAYER, noting what it reaches as code and as data.
#pragma once

#include "tune/CmcReplayRoutine.h"

#include <bitset>
#include <cstdint>
#include <span>

namespace zebrin::cmc {

// A CMC routine is about 2 KiB; nothing it reaches of its own lies farther from PLAYER.
inline constexpr std::int64_t kRoutineSpan = kCmcReplayRoutineReach;
// The JMP table: PLAYER+3 starts a song, PLAYER+6 plays a frame; PLAYER+0 is a third jump, a
// filler or data.
inline constexpr std::int64_t kRoutineTable = 9;
inline constexpr std::int64_t kSongStartJump = 3, kPlayFrameJump = 6;

inline constexpr std::uint8_t kJmp = 0x4C, kJsr = 0x20, kAndImmediate = 0x29;
inline constexpr std::uint8_t kCommandMask = 0x70;
// The code goes on elsewhere after these, or nowhere the trace can tell.
inline constexpr std::uint8_t kRts = 0x60, kRti = 0x40, kJmpIndirect = 0x6C;
// A routine never breaks: a zero byte where code should be is data.
inline constexpr std::uint8_t kBrk = 0x00;

// The eight conditional branches, xxx10000: each goes on both ways.
[[nodiscard]] constexpr bool isBranch(std::uint8_t op) {
    return (op & 0x1F) == 0x10;
}

// The length of a documented 6502 instruction by its opcode, 0 for any other byte.
[[nodiscard]] int instructionLength(std::uint8_t op);

struct RegisterBounds;

class RoutineTrace {
public:
    RoutineTrace(std::span<const std::uint8_t> image, std::int64_t first, std::uint16_t address)
        : image_(image), first_(first), address_(address) {}

    struct Path {
        bool decoded = true;         // no byte that is no instruction, no instruction cut off
        bool decodesCommand = false; // an AND #$70 reached
        bool writesPokey = false;    // a store to $D2xx reached
    };

    [[nodiscard]] Path follow(std::uint16_t entry);
    // Follows `entry` only if all it reaches decodes.
    void tryFollow(std::uint16_t entry);

    [[nodiscard]] std::size_t ownAddresses() const { return referenced_.count(); }
    // The instructions followed so far: the work the trace has done.
    [[nodiscard]] std::int64_t steps() const { return steps_; }
    // From PLAYER to the last byte reached as code or data, within the image.
    [[nodiscard]] std::int64_t length() const;

private:
    [[nodiscard]] std::int64_t relative(std::uint16_t at) const {
        return std::int64_t{at} - address_;
    }
    [[nodiscard]] bool holds(std::uint16_t at) const;
    [[nodiscard]] bool written(int at) const;
    void reachAt(std::uint16_t at) { lastReached_ = std::max(lastReached_, relative(at)); }
    void reference(std::uint16_t target, std::uint8_t op, const RegisterBounds& bounds);

    std::span<const std::uint8_t> image_;
    std::int64_t first_;
    std::uint16_t address_;
    std::bitset<kRoutineSpan> code_;
    std::bitset<kRoutineSpan> referenced_;
    std::bitset<kRoutineSpan> written_;
    std::int64_t lastReached_ = kRoutineTable - 1;
    std::int64_t steps_ = 0;
};

} // namespace zebrin::cmc
