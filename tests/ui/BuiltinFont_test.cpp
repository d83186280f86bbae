// The built-in font against its hand-drawn glyph source: coverage, metrics and every pixel.
#include "GlyphSource.h"
#include "ui/BuiltinFont.h"
#include "ui/ViewGlyphs.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QString>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace zebrin {
namespace {

using test::Glyph;
using test::GlyphSource;
using test::glyphSource;

// The pixel sizes tested are multiples of this, so one cell of a hand-drawn glyph covers a whole
// block of scale by scale pixels and drawn text can be compared without rounding.
constexpr int kSide = test::kGlyphSide;
constexpr int kAscentRows = 7;
constexpr unsigned kFirstCode = 0x20;
// Inclusive: 0x20 to 0x80 makes 97 codes.
constexpr unsigned kLastCode = 0x80;

// The character the viewer draws for a view text code, from the viewer's own table.
char16_t charFor(unsigned code) {
    // Where char is signed, code 0x80 arrives here as -128, so it is the byte's bit pattern that
    // carries the code, not its numeric value.
    return viewGlyph(static_cast<char>(code));
}

// Works on its own copy, so the shared glyph source keeps its shape.
Glyph inverted(Glyph glyph) {
    for (auto& row : glyph)
        for (auto& cell : row)
            cell = cell == '#' ? '.' : '#';
    return glyph;
}

// A line of characters and the glyph each is to show.
struct Line {
    // The three members run in step: entry i of each belongs to the same character. Each character
    // is one UTF-16 unit, so a position in the text is also an index into the glyphs and names.
    // Add through add() to keep this.
    QString text;
    std::vector<Glyph> glyphs;
    std::vector<std::string> names;

    void add(char16_t ch, const Glyph& glyph, const std::string& name) {
        text.append(QChar(ch));
        glyphs.push_back(glyph);
        names.push_back(name);
    }
};

std::string hex(unsigned value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%02X", value);
    return buffer;
}

// Takes its codes from the glyph source, not from kFirstCode and kLastCode. A code missing from
// the source would go unnoticed here, which is why GlyphSourceDrawsEveryViewTextCodeOnce checks
// the range separately.
Line everyCode() {
    Line line;
    for (const auto& [code, glyph] : glyphSource().glyphs)
        line.add(charFor(code), glyph, "code " + hex(code));
    return line;
}

// The extra code points the Atari's own shapes are also reached by.
Line extraCodePoints() {
    const auto& glyphs = glyphSource().glyphs;
    const struct {
        char16_t ch;
        unsigned code;
        bool inverse;
    } extras[] = {
        {u'\u2666', 0x60, false}, {u'\u2660', 0x7B, false}, {u'\u21B0', 0x7D, false},
        {u'\u25C0', 0x7E, false}, {u'\u25B6', 0x7F, false}, {u'\uE080', 0x80, false},
        {u'\u2665', 0x80, true},
    };
    Line line;
    for (const auto& e : extras) {
        // at() throws for a code the source lacks, so a missing glyph fails the test instead of
        // being compared as a blank one.
        const Glyph& glyph = glyphs.at(e.code);
        // The last row, for example, gets code 0x80's glyph with ink and blank swapped, under the
        // name "U+2665 as inverted code 0x80".
        line.add(e.ch, e.inverse ? inverted(glyph) : glyph,
                 "U+" + QString::number(e.ch, 16).toUpper().toStdString() + " as " +
                     (e.inverse ? "inverted " : "") + "code " + hex(e.code));
    }
    return line;
}

// Both colours leave out the alpha byte, so a pixel read from the image has to be masked to 24
// bits before it is compared with them.
constexpr QRgb kInk = 0x000000;
constexpr QRgb kPaper = 0xFFFFFF;

// Draws the line at 8 * scale pixels on its baseline, with a blank margin all round that must
// stay blank, and lists every pixel that is not exactly what the glyphs say.
std::vector<std::string> mismatches(const Line& line, int scale) {
    const QFont font = builtinFont(kSide * scale);
    const int cell = kSide * scale;
    const int margin = 2 * scale;
    QImage image(static_cast<int>(line.glyphs.size()) * cell + 2 * margin, cell + 2 * margin,
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block destroys the painter, and so ends the painting, before the pixels are
        // read back.
        QPainter painter(&image);
        // Without smoothing a pixel is either full ink or full paper; a grey edge would count as a
        // mismatch.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // drawText takes the baseline, so adding the ascent puts the glyphs' top row at y =
        // margin.
        painter.drawText(QPointF(margin, margin + QFontMetrics(font).ascent()), line.text);
    }
    std::vector<std::string> found;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int gx = x - margin;
            const int gy = y - margin;
            const bool inside =
                gx >= 0 && gy >= 0 && gy < cell && gx < static_cast<int>(line.glyphs.size()) * cell;
            // Outside the text the index is only a placeholder: lit and the message look at the
            // glyphs and names only when inside is true.
            const std::size_t index = inside ? static_cast<std::size_t>(gx / cell) : 0;
            // At scale 2 the margin is 4 and a cell 16 pixels wide, so x = 23 gives gx = 19: glyph
            // 1, column 3 / 2 = 1. In the margin col and row may be negative, but are not used.
            const int col = (gx % cell) / scale;
            const int row = gy / scale;
            const bool lit = inside && line.glyphs[index][row][col] == '#';
            const QRgb got = image.pixel(x, y) & 0xFFFFFF;
            if (got == (lit ? kInk : kPaper))
                continue;
            char what[96];
            std::snprintf(what, sizeof what, "pixel (%d,%d) is #%06X, not #%06X", x, y, got,
                          lit ? kInk : kPaper);
            found.push_back((inside ? line.names[index] + " row " + std::to_string(row) + " col " +
                                          std::to_string(col) + ": "
                                    : std::string("margin: ")) +
                            what);
        }
    }
    return found;
}

// Capped at 12 lines because one shifted glyph can spoil many pixels; the caller prints the full
// count beside them.
std::string firstFew(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size() && i < 12; ++i)
        text += lines[i] + "\n";
    return text;
}

TEST(BuiltinFont, GlyphSourceDrawsEveryViewTextCodeOnce) {
    const GlyphSource& source = glyphSource();
    ASSERT_EQ(source.error, "");
    std::vector<unsigned> codes;
    for (const auto& entry : source.glyphs)
        codes.push_back(entry.first);
    // Comparing whole vectors catches a missing code, an extra one and a wrong order alike.
    std::vector<unsigned> expected;
    for (unsigned code = kFirstCode; code <= kLastCode; ++code)
        expected.push_back(code);
    EXPECT_EQ(codes, expected);
}

TEST(BuiltinFont, RegistersOnceAsItsOwnMonospacedFamily) {
    const QString family = builtinFontFamily();
    ASSERT_EQ(family, QStringLiteral("Zebrin Atari"));
    EXPECT_EQ(builtinFontFamily(), family);
    // The family was asked for twice above; a second registration must not add a second entry.
    EXPECT_EQ(QFontDatabase::families().count(family), 1);

    // QFontInfo describes the font actually matched, not the one requested, so a silent fallback
    // to another family shows here.
    const QFontInfo info(builtinFont());
    EXPECT_EQ(info.family(), family);
    EXPECT_EQ(info.pixelSize(), 8);
    EXPECT_TRUE(info.fixedPitch());
}

TEST(BuiltinFont, EightRowsFillTheLineAndEveryCellIsEightWide) {
    const Line line = everyCode();
    for (int scale : {1, 2, 3}) {
        SCOPED_TRACE("pixel size " + std::to_string(kSide * scale));
        const QFontMetrics metrics(builtinFont(kSide * scale));
        EXPECT_EQ(metrics.ascent(), kAscentRows * scale);
        EXPECT_EQ(metrics.descent(), (kSide - kAscentRows) * scale);
        EXPECT_EQ(metrics.height(), kSide * scale);
        EXPECT_EQ(metrics.leading(), 0);
        EXPECT_EQ(metrics.lineSpacing(), kSide * scale);
        // The advance of the whole string also exposes kerning or a single odd width: 97
        // characters at scale 2 must take 97 * 16 = 1552 pixels.
        EXPECT_EQ(metrics.horizontalAdvance(line.text), line.text.size() * kSide * scale);
    }
}

TEST(BuiltinFont, EveryCodeAndExtraCodePointHasItsGlyph) {
    // A raw font stands for one physical font, so a glyph borrowed from a fallback font cannot
    // hide a gap in this one.
    const QRawFont raw = QRawFont::fromFont(builtinFont());
    ASSERT_TRUE(raw.isValid());
    ASSERT_EQ(raw.familyName(), QStringLiteral("Zebrin Atari"));
    for (const Line& line : {everyCode(), extraCodePoints()}) {
        const QList<quint32> indexes = raw.glyphIndexesForString(line.text);
        // Has to hold before the loop, which indexes both by the same i.
        ASSERT_EQ(indexes.size(), line.text.size());
        for (qsizetype i = 0; i < line.text.size(); ++i) {
            SCOPED_TRACE(line.names[static_cast<std::size_t>(i)]);
            EXPECT_TRUE(raw.supportsCharacter(line.text[i]));
            // Index 0 is the font's missing-glyph shape.
            EXPECT_NE(indexes[i], 0u);
        }
    }
}

// Each line is drawn as one string, so a wrong advance shows as mismatches in the glyphs after it.
TEST(BuiltinFont, DrawnStringMatchesTheGlyphSourcePixelForPixel) {
    for (const Line& line : {everyCode(), extraCodePoints()}) {
        for (int scale : {1, 2}) {
            SCOPED_TRACE("pixel size " + std::to_string(kSide * scale));
            const std::vector<std::string> wrong = mismatches(line, scale);
            EXPECT_TRUE(wrong.empty()) << wrong.size() << " pixels wrong, first:\n"
                                       << firstFew(wrong);
        }
    }
}

} // namespace
} // namespace zebrin
