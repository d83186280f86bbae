// The CMC replay routines a scan tells of beside its tunes: those that hold a signature without a
// module (the routine's own text), for the rows.
#pragma once

#include "scan/Scan.h"
#include "tune/CmcReplayRoutine.h"

#include <cstdint>
#include <span>
#include <vector>

namespace zebrin::scan {

// The routines that may hold any of `offsets` (in order): looked for only within a routine's
// reach of each, so that the cost follows the signatures, not the size of the image.
[[nodiscard]] std::vector<CmcReplayRoutine> routinesAround(std::span<const std::uint8_t> image,
                                                           std::span<const Offset> offsets);

// The offsets of the signatures at which no tune lies, in order.
[[nodiscard]] std::vector<Offset> signaturesWithoutTunes(const std::vector<Offset>& signatures,
                                                         const std::vector<FoundTune>& tunes);

} // namespace zebrin::scan
