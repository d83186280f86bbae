// Recognising a CMC music module at an offset of an image: its load address, its length and a
// little of what it holds. Pure arithmetic over the image's bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace zebrin {

struct CmcModule {
    // Where the load address came from, tried in this order: the module's own offset (a memory
    // dump, offset = address), the binary load header just before it, its lowest pattern
    // address less $300.
    enum class AddressFrom { Offset, Header, Patterns };

    std::int64_t first = 0;    // the module's first offset in the image
    std::int64_t length = 0;   // its bytes: the fixed part and its patterns' walk, $300 at least
    std::uint16_t address = 0; // the load address A the module's pointers are made for
    AddressFrom addressFrom = AddressFrom::Offset;
    int tempo = 0;    // byte $13
    int patterns = 0; // pattern entries walked for the length, 1..64
    int songs = 0; // starts of the song table (row 0, the row after each stop) that play a pattern
};

// The plausibility checks a load address A must pass. Always required besides: the fixed part
// inside the image, at least one pattern, and every pattern walked ending inside the image.
enum CmcCheck : unsigned {
    kCmcSongCommands = 1u << 0, // no byte $40-$7F in the song table's first column
    kCmcSongNumbers = 1u << 1,  // columns 2 and 3 of the rows without a command: 0..63, $FE, $FF
    kCmcPlayedPlace = 1u << 2,  // each pattern the song plays: at or after A + $300, in the image
    kCmcEvents = 1u << 3,       // played patterns: instruments 0..25, each followed by a note
    kCmcCoverage = 1u << 4,     // the patterns fill at least half the bytes from $300 to the end
};
inline constexpr unsigned kCmcAllChecks = 0x1F;

// The module whose first byte is at `first`, or nothing when no load address passes the
// checks. Reads nothing outside `image`: the fixed part and, for each of at most three
// addresses, at most 64 patterns of at most 129 bytes. `checks` is for measuring the checks one
// by one; the default is all of them.
[[nodiscard]] std::optional<CmcModule> recogniseCmcModule(std::span<const std::uint8_t> image,
                                                          std::int64_t first,
                                                          unsigned checks = kCmcAllChecks);

} // namespace zebrin
