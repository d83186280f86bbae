// The two 16-bit words that lie just before a tune in the image, and the length they give.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace zebrin {

struct TuneWords {
    std::uint16_t w1 = 0; // bytes p - 5, p - 4
    std::uint16_t w2 = 0; // bytes p - 3, p - 2
    std::int32_t length() const { return std::int32_t{w2} - std::int32_t{w1}; }
};

// The words before position p, or nothing when p - 5 to p - 2 are not all inside the image.
[[nodiscard]] std::optional<TuneWords> tuneWordsBefore(std::span<const std::uint8_t> image,
                                                       std::int64_t p);

// A derived length that is proposed as the song length: 1 to 9999.
constexpr bool isPlausibleSongLength(std::int64_t d) {
    return d > 0 && d < 10000;
}

} // namespace zebrin
