// Recognising the CMC replay routine in an image by its code: the JMP table at PLAYER (start a
// song at PLAYER+3, play a frame at PLAYER+6) and the code behind it, wherever the routine was
// assembled to and wherever it lies in the image.
#pragma once

#include "common/Places.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace zebrin {

struct CmcReplayRoutine {
    ImageOffset first;       // where PLAYER lies in the image
    std::int64_t length = 0; // the bytes from PLAYER to the last byte its code reaches
    AtariAddress address;    // PLAYER, the address the routine was assembled for

    [[nodiscard]] bool holds(ImageOffset o) const { return first <= o && o < first + length; }
};

// No routine's bytes lie farther than this from PLAYER: recognising one reads no more, so a
// caller may look for the routines holding an offset within this reach of it alone.
inline constexpr std::int64_t kCmcReplayRoutineReach = 0x1000;

// The routine whose PLAYER lies at offset `first`, or nothing. Its address is read from its own
// code, so an image whose offsets are not addresses (a file with a preamble, a state file) is
// read as well as a memory dump.
[[nodiscard]] std::optional<CmcReplayRoutine>
recogniseCmcReplayRoutine(std::span<const std::uint8_t> image, std::int64_t first);

// The work a search for routines may do in an image: steps (instructions decoded or followed) in
// proportion to the image's size, so that no content makes it cost more than a small multiple of
// what random bytes of that size cost. Once it is spent a search ends with what it found.
class RoutineSearchBudget {
public:
    explicit RoutineSearchBudget(std::int64_t imageSize)
        : left_(imageSize / kBytesPerStep + kStepsAtLeast) {}
    void spend(std::int64_t steps) { left_ -= steps; }
    [[nodiscard]] bool spent() const { return left_ <= 0; }
    [[nodiscard]] std::int64_t left() const { return left_; }

private:
    // Enough for the routines of any real image: each costs some thousand steps.
    static constexpr std::int64_t kBytesPerStep = 8, kStepsAtLeast = std::int64_t{1} << 20;
    std::int64_t left_;
};

// Every routine in the image, in the order they lie; none overlaps the one before. `pause` is
// called between stretches of a few MiB, and as often while code in one stretch costs much
// work, for a caller that has to stay responsive. A caller that
// searches stretches of one image shares one budget among them.
[[nodiscard]] std::vector<CmcReplayRoutine>
findCmcReplayRoutines(std::span<const std::uint8_t> image, const std::function<void()>& pause = {});
[[nodiscard]] std::vector<CmcReplayRoutine>
findCmcReplayRoutines(std::span<const std::uint8_t> image, RoutineSearchBudget& budget,
                      const std::function<void()>& pause = {});

// The routine of `routines` whose bytes hold `offset`, if any.
[[nodiscard]] std::optional<CmcReplayRoutine>
routineHolding(std::span<const CmcReplayRoutine> routines, ImageOffset offset);

// A routine to play with taken from a file of its own: any file that holds one (its binary load
// file, a SAP file, a state file), read whole and unpacked where it is compressed.
struct ReplayRoutineFile {
    std::vector<std::uint8_t> bytes;
    CmcReplayRoutine routine; // the first in `bytes`
};

// Throws Error with the file error's text, or "No CMC replay routine lies in NAME".
[[nodiscard]] ReplayRoutineFile loadCmcReplayRoutine(const std::filesystem::path& file);

// A routine to play with, and the image it lies in.
struct RoutineIn {
    std::span<const std::uint8_t> image;
    CmcReplayRoutine routine;
};

// What plays the tunes of an image: its own first routine (the one a program that played them
// holds), else the one taken from another file, if any. The spans are those of the arguments.
[[nodiscard]] std::optional<RoutineIn> playingRoutine(std::span<const std::uint8_t> image,
                                                      std::span<const CmcReplayRoutine> own,
                                                      const ReplayRoutineFile* given);

} // namespace zebrin
