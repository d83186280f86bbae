// A CMC replay routine made for a test: the jump table (PLAYER, song start at PLAYER+3, a frame
// at PLAYER+6) and code the routine finder takes for a routine. Played, it sounds what it was
// given: the high and the low byte of the module's address, and the module's byte $13, each as a
// tone of its own, so that a SAP file with another MUSIC address, or other module bytes, sounds
// otherwise.
#pragma once

#include <cstdint>
#include <vector>

namespace zebrin::test {

// The 65-byte frequency table the instruments of type 3 play from, as CMC's routine holds it and
// as CMR's does (the two differ from byte 21 on).
extern const std::vector<std::uint8_t> kCmcFrequencies;
extern const std::vector<std::uint8_t> kCmrFrequencies;

// The routine's bytes, assembled for PLAYER at `address`; `tables` after its variables, read by
// its frame as a real routine reads its frequency tables, so that the routine's bytes reach over
// them.
std::vector<std::uint8_t> makeReplayRoutine(std::uint16_t address,
                                            const std::vector<std::uint8_t>& tables = {});

} // namespace zebrin::test
