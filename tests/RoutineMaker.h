// A CMC replay routine made for a test: the jump table (PLAYER, song start at PLAYER+3, a frame
// at PLAYER+6) and code the routine finder takes for a routine. Played, it sounds what it was
// given: the high and the low byte of the module's address, and the module's byte $13, each as a
// tone of its own, so that a SAP file with another MUSIC address, or other module bytes, sounds
// otherwise.
#pragma once

#include <cstdint>
#include <vector>

namespace zebrin::test {

// The routine's bytes, assembled for PLAYER at `address`.
std::vector<std::uint8_t> makeReplayRoutine(std::uint16_t address);

} // namespace zebrin::test
