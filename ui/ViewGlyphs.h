// The character each view text code stands for, the same for every font: the view text is
// Latin-1 with 0x80 as the euro sign, as the ANSI code page has it. A font that draws the Atari's
// set, the built-in one among them, has the Atari's shapes at those codes; any other font shows
// its own characters there.
#pragma once

#include <cstdint>

namespace zebrin {

// Stands for a code that a view text never holds.
inline constexpr char16_t kStrayCodeGlyph = u'_';
inline constexpr char16_t kEuroSign = u'\u20AC';

[[nodiscard]] constexpr char16_t viewGlyph(char code) {
    const auto c = static_cast<std::uint8_t>(code);
    if (c >= 0x20 && c <= 0x7F)
        return c;
    return c == 0x80 ? kEuroSign : kStrayCodeGlyph;
}

// The view text code a typed character stands for; a character that is not one of the view
// text's becomes 0x00, which no view text holds, so it matches nothing.
[[nodiscard]] constexpr char viewCodeOf(char16_t ch) {
    if (ch >= 0x20 && ch <= 0x7F)
        return static_cast<char>(ch);
    return ch == kEuroSign ? '\x80' : '\0';
}

} // namespace zebrin
