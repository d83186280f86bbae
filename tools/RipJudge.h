// The judge of a rip: what the recogniser found for a tune file's module placed in an image,
// against the file, read the way the replay routine reads a module. It shares nothing with the
// recogniser: judgeFound takes a module found by any search and recognises nothing itself.
#pragma once

#include <cstdint>
#include <vector>

namespace zebrin::tools {

using Bytes = std::vector<std::uint8_t>;

enum Outcome { kExact, kWhole, kShort, kLong, kFileCut, kWrongAddress, kNone, kOutcomes };
inline constexpr const char* kOutcomeNames[kOutcomes] = {
    "exact",         "whole",         "too short", "too long", "longer: file cut",
    "wrong address", "not recognised"};

// The outcome for `module`, made for `address`, placed at offset `first` of `image`.
//   exact: the address and the length of the file's segment;
//   whole: the address, and the two differ only in bytes that no pattern entry reaches;
//   longer, file cut: longer only by the rest of a pattern that the file starts and does not end.
[[nodiscard]] Outcome judgeRip(const Bytes& image, std::int64_t first, std::uint16_t address,
                               const Bytes& module);

// A module a search found: its first byte in the image, the address it was taken for, its length.
struct FoundRip {
    std::int64_t first = 0;
    std::uint16_t address = 0;
    std::int64_t length = 0;
};

// The same outcome for `found`, however it was found, against `module` made for `address` and
// placed at offset `first`.
[[nodiscard]] Outcome judgeFound(const Bytes& image, const FoundRip& found, std::int64_t first,
                                 std::uint16_t address, const Bytes& module);

// Whether the file holds every byte its module reads: each pattern an entry points to within the
// file ends in it, and each pattern the song plays lies in it. A file that does not was cut short
// when it was archived, and no rip of a dump can equal it but by chance.
[[nodiscard]] bool holdsItsPatterns(const Bytes& module, std::uint16_t address);

} // namespace zebrin::tools
