// Words as the 6502 keeps them: low byte first.
#pragma once

#include <cstdint>
#include <vector>

namespace zebrin {

// Two bytes as one 16-bit value: low + 256 * high.
[[nodiscard]] constexpr std::uint16_t wordOf(std::uint8_t low, std::uint8_t high) {
    return static_cast<std::uint16_t>(low | high << 8);
}

// The word at `p[0]`, `p[1]`.
[[nodiscard]] constexpr std::uint16_t wordAt(const std::uint8_t* p) {
    return wordOf(p[0], p[1]);
}

// Appends the low 16 bits of `value`, low byte first.
inline void appendWord(std::vector<std::uint8_t>& out, std::int64_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

} // namespace zebrin
