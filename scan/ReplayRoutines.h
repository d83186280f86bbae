// The CMC replay routines a scan tells of: those that hold a signature without a module (the
// routine's own text), for the rows, and the one that plays an image's tunes in a SAP file.
#pragma once

#include "scan/Scan.h"
#include "tune/CmcReplayRoutine.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zebrin::scan {

// The routines that may hold any of `offsets` (in order): looked for only within a routine's
// reach of each, so that the cost follows the signatures, not the size of the image.
[[nodiscard]] std::vector<CmcReplayRoutine> routinesAround(std::span<const std::uint8_t> image,
                                                           std::span<const Offset> offsets);

// The offsets of the signatures at which no tune lies, in order.
[[nodiscard]] std::vector<Offset> signaturesWithoutTunes(const std::vector<Offset>& signatures,
                                                         const std::vector<FoundTune>& tunes);

// A routine to play with, and the image it lies in.
struct RoutineIn {
    std::span<const std::uint8_t> image;
    CmcReplayRoutine routine;
};

// The SAP file of `module` of `image` played by `routine`, or why there is none.
struct SapOrReason {
    std::vector<std::uint8_t> sap; // empty when there is none
    std::string reason;
};
[[nodiscard]] SapOrReason sapFileFor(std::span<const std::uint8_t> image, const CmcModule& module,
                                     const std::optional<RoutineIn>& routine);

} // namespace zebrin::scan
