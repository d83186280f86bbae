// The SAP file of type C: a text header naming the replay routine's PLAYER and the module's
// MUSIC address, then a binary load file of the module and the routine. Every Atari music
// player plays it; the window plays the same bytes.
#pragma once

#include "image/SapTags.h"
#include "tune/CmcModule.h"
#include "tune/CmcReplayRoutine.h"

#include <cstdint>
#include <span>
#include <vector>

namespace zebrin {

// Bytes that load at an address of the Atari's memory.
struct LoadSegment {
    AtariAddress address;
    std::span<const std::uint8_t> bytes;
};

// The whole file, its header stating `tags`: AUTHOR, NAME and DATE as "<?>" where they are not
// known, the others only where they are. Throws Error when either segment is empty or passes
// $FFFF, or when the two overlap in memory (the routine would overwrite the module as the file
// loads, or the other way round).
[[nodiscard]] std::vector<std::uint8_t> sapFile(LoadSegment module, LoadSegment routine,
                                                const SapTags& tags);

// The same with nothing known but the songs: `songs` above 1 is written as SONGS.
[[nodiscard]] std::vector<std::uint8_t> sapFile(LoadSegment module, LoadSegment routine, int songs);

// The file for `module` of `image` played by `routine` of `routineImage` (the same image or
// another one), stating `tags`, and the module's songs where they give none.
[[nodiscard]] std::vector<std::uint8_t> sapFileOf(std::span<const std::uint8_t> image,
                                                  const CmcModule& module,
                                                  std::span<const std::uint8_t> routineImage,
                                                  const CmcReplayRoutine& routine,
                                                  const SapTags& tags = {});

} // namespace zebrin
