/*
 * Parses a text drawing of glyphs line by line into a map from code to eight rows. A header
 * selects the current glyph and the rows after it fill that glyph from the top. Problems are
 * reported in the error string instead of thrown, and glyphs read so far stay in the result, so
 * callers need to look at the error first.
 */
#include "GlyphSource.h"

#include <fstream>
#include <regex>

namespace zebrin::test {

// Same rules as the generator: "# 0xNN name" opens a glyph, other "# " lines and blank lines are
// comments, a row is exactly eight '#' or '.' cells.
GlyphSource readGlyphSource(const std::string& path) {
    GlyphSource source;
    std::ifstream in(path);
    if (!in) {
        source.error = "cannot open " + path;
        return source;
    }
    const std::regex header("^# 0x([0-9A-Fa-f]{2})(\\s.*)?$");
    const std::regex row("^[#.]{8}$");
    std::map<unsigned, int> rowCounts;
    long current = -1;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Lets a file with CRLF line ends parse the same, as getline removes only the line feed.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::smatch match;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        // Tested before comments, because a header also begins with "# ".
        if (std::regex_match(line, match, header)) {
            current = std::stol(match[1].str(), nullptr, 16);
            if (source.glyphs.count(static_cast<unsigned>(current)) != 0) {
                source.error = where + "glyph drawn twice";
                return source;
            }
            source.glyphs[current] = {};
            rowCounts[current] = 0;
        } else if (line.empty() || line.rfind("# ", 0) == 0) {
            continue;
        } else if (std::regex_match(line, row) && current >= 0 && rowCounts[current] < kGlyphSide) {
            // The count is both the next free row and the number drawn; a ninth row fails the test
            // above and is reported as an error.
            source.glyphs[current][rowCounts[current]++] = line;
        } else {
            source.error = where + "not a header, comment or row of a glyph: " + line;
            return source;
        }
    }
    // Checked only at the end, since comments and blank lines may stand between a glyph's rows.
    for (const auto& [code, count] : rowCounts)
        if (count != kGlyphSide)
            source.error = "glyph " + std::to_string(code) + " has too few rows";
    return source;
}

const GlyphSource& glyphSource() {
    static const GlyphSource source = readGlyphSource(ZEBRIN_GLYPH_SOURCE);
    return source;
}

} // namespace zebrin::test
