// The Atari DOS binary load format's header of a segment: the start and end words (the end is
// the address of the segment's last byte), with the marker FF FF before a file's first segment
// and, optionally, before any other. Read and written only here.
#pragma once

#include "common/Places.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zebrin {

inline constexpr std::uint8_t kSegmentMarkerByte = 0xFF; // twice
inline constexpr std::int64_t kSegmentMarkerSize = 2;
inline constexpr std::int64_t kSegmentWordsSize = 4;

struct SegmentHeader {
    AtariAddress start;
    AtariAddress end;
    // The bytes the header announces; 0 or less where the end lies before the start.
    [[nodiscard]] std::int64_t length() const {
        return std::int64_t{end.value} - std::int64_t{start.value} + 1;
    }
};

// Whether FF FF lies at `at`.
[[nodiscard]] bool segmentMarkerAt(std::span<const std::uint8_t> bytes, ImageOffset at);

// The start and end words at `at`, whatever they say; nothing where they are not wholly inside.
[[nodiscard]] std::optional<SegmentHeader> segmentWordsAt(std::span<const std::uint8_t> bytes,
                                                          ImageOffset at);

// The words that end right before `offset`, and whether the marker stands before them.
struct HeaderBefore {
    SegmentHeader words;
    bool marked = false;
};
[[nodiscard]] std::optional<HeaderBefore> segmentHeaderBefore(std::span<const std::uint8_t> bytes,
                                                              ImageOffset offset);

// The two words that lie just before a listed position p (bytes p - 5 to p - 2: a segment header
// that ends one byte before p, as CMC 2.1aTR lists a module one byte into it), and the length
// they give, which the window proposes where no module lies at p.
struct TuneWords {
    std::uint16_t w1 = 0; // bytes p - 5, p - 4
    std::uint16_t w2 = 0; // bytes p - 3, p - 2
    [[nodiscard]] std::int32_t length() const { return std::int32_t{w2} - std::int32_t{w1}; }
};

// The words before position p, or nothing when p - 5 to p - 2 are not all inside the image.
[[nodiscard]] std::optional<TuneWords> tuneWordsBefore(std::span<const std::uint8_t> image,
                                                       std::int64_t p);

// A derived length that is proposed as the song length: 1 to 9999.
constexpr bool isPlausibleSongLength(std::int64_t d) {
    return d > 0 && d < 10000;
}

// Appends the marker, and a segment's words for `length` bytes from `start` (length >= 1).
void appendSegmentMarker(std::vector<std::uint8_t>& out);
void appendSegmentWords(std::vector<std::uint8_t>& out, AtariAddress start, std::int64_t length);

} // namespace zebrin
