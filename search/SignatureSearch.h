// Finding tune signatures in the view text.
#pragma once

#include "search/PositionStore.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zebrin {

enum class TuneFormat { Cmc20, Cmc21aTR, Other };

inline constexpr std::string_view kCmcSignature = "cmc ";

// Whether the four image bytes at `at` read "cmc " in the view text: it shows a byte with bit 7
// set as the byte without it, and no other byte as 'c', 'm' or ' ', so the bytes are matched
// without the text being made.
[[nodiscard]] bool cmcSignatureAt(std::span<const std::uint8_t> image, std::size_t at);

// Offsets of the first characters of the occurrences of the signature's first four
// characters, found by a four-state matcher: a mismatch after a partial match returns to
// the start without testing that character again, and occurrences never overlap.
// A signature shorter than four characters finds nothing.
[[nodiscard]] std::vector<std::int32_t> findSignature(std::string_view text,
                                                      std::string_view signature);

// The positions SEARCH lists: CMC 2.0 lists one before each occurrence, the others the
// occurrence itself. `customSignature` is used for Other... only. Made straight into the
// list's store: an image full of signatures lists millions of them.
[[nodiscard]] PositionStore tunePositions(std::string_view viewText, TuneFormat format,
                                          std::string_view customSignature);

} // namespace zebrin
