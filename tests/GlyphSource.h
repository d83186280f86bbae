// The hand-drawn glyph source of the built-in font, read for tests that compare drawn pixels.
#pragma once

#include <array>
#include <map>
#include <string>

namespace zebrin::test {

inline constexpr int kGlyphSide = 8;

using Glyph = std::array<std::string, kGlyphSide>; // rows of '#' (lit) and '.' cells

struct GlyphSource {
    std::map<unsigned, Glyph> glyphs; // by view text code
    std::string error;                // empty when the source read cleanly
};

GlyphSource readGlyphSource(const std::string& path);

// fonts/atari8.txt of this checkout, read once.
const GlyphSource& glyphSource();

} // namespace zebrin::test
