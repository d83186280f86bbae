// The view text: one display character for each image byte, codes 0x20 to 0x80 only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace zebrin {

// Bytes with bit 7 set show as the same character as without it, but 0x80 stays 0x80,
// 0xFF shows as '^' and everything below 0x20 (after the reduction) as '_'.
constexpr char viewChar(std::uint8_t b) {
    if (b == 0xFF)
        return 0x5E;
    unsigned c = b > 0x80 ? b - 0x80u : b;
    if (c < 0x20)
        c = 0x5F;
    return static_cast<char>(c);
}

// Writes viewChar of every byte of `image` into `out`, which has the same size.
void buildViewText(std::span<const std::uint8_t> image, std::span<char> out);

std::string buildViewText(std::span<const std::uint8_t> image);

} // namespace zebrin
