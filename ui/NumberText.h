// The conversions of field texts to integers, in their three flavours.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zebrin {

// Blanks and control characters removed at both ends, then a strict signed 32-bit decimal
// integer (an optional sign and digits, nothing else). Used by the song length check, ADD, SAVE.
std::optional<std::int32_t> toIntTrimmed(std::string_view text);

// Blanks before the number allowed, nothing after it. Used by "+" and "-".
std::optional<std::int32_t> toIntLeadingBlanks(std::string_view text);

// Leading blanks skipped, then the digits up to the first non-digit; 0 when there are none.
// Never fails (saturates at the largest 32-bit value). Used for the selection length.
std::int32_t toIntPrefix(std::string_view text);

// The loud forms: throw Error "'%s' is not a valid integer value", with the trimmed text
// and the text as it stands respectively.
std::int32_t strToIntTrimmed(std::string_view text);
std::int32_t strToIntLeadingBlanks(std::string_view text);

} // namespace zebrin
