// The caption of the hexadecimal position label.
#pragma once

#include <cstdint>
#include <string>

namespace zebrin {

// "$" and at least four upper-case hexadecimal digits: 4096 -> "$1000", 65536 -> "$10000";
// a negative position shows its magnitude after "-$": -1 -> "-$0001".
std::string hexCaption(std::int64_t position);

} // namespace zebrin
