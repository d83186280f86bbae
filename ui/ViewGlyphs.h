// The character each view text code is drawn as, the same for every font.
#pragma once

#include <array>
#include <cstdint>

namespace zebrin {

// Drawn for a code that a view text never holds.
inline constexpr char16_t kStrayCodeGlyph = u'_';

// Indexed by the view text byte. 0x20 to 0x7F draw as themselves, except where the Atari's set
// has a shape of its own: those draw as the character that means that shape, so every font shows
// them as an Atari user knows them. 0x80 draws as the euro sign, which is what the ANSI code page
// shows for that byte; the built-in font has the Atari's inverse heart there.
inline constexpr std::array<char16_t, 256> kViewGlyphs = [] {
    std::array<char16_t, 256> table{};
    for (unsigned code = 0; code < table.size(); ++code)
        table[code] = code >= 0x20 && code <= 0x7F ? static_cast<char16_t>(code) : kStrayCodeGlyph;
    table[0x60] = u'\u2666'; // diamond
    table[0x7B] = u'\u2660'; // spade
    table[0x7D] = u'\u21B0'; // clear-screen arrow
    table[0x7E] = u'\u25C0'; // back-space arrow
    table[0x7F] = u'\u25B6'; // tab arrow
    table[0x80] = u'\u20AC';
    return table;
}();

constexpr char16_t viewGlyph(char code) {
    return kViewGlyphs[static_cast<std::uint8_t>(code)];
}

// The view text code a typed character stands for: the code the viewer draws as that character
// (so a diamond finds 0x60 and the euro sign 0x80), else its Latin-1 code. A character outside
// Latin-1 becomes 0x00, which no view text holds, so it matches nothing.
constexpr char viewCodeOf(char16_t ch) {
    for (unsigned code = 0x20; code <= 0x80; ++code)
        if (kViewGlyphs[code] == ch)
            return static_cast<char>(code);
    return ch < 0x100 ? static_cast<char>(ch) : '\0';
}

} // namespace zebrin
