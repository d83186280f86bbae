// What no editor writes is no module, found by its structure or at its signature: rows of no time
// or of minutes, songs that play nothing or never end within the song table, patterns that set
// instruments the module does not have, or long runs of instruments. A module as an editor saves it
// passes each rule.
#include "ModuleChecks.h"
#include "ModuleMaker.h"
#include "image/AddressMap.h"
#include "tune/StructureScan.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace zebrin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::kEnd;
using test::note;
using test::pause;
using test::Row;
using test::Text;

constexpr std::uint16_t kAt = test::kModuleAt;
constexpr std::size_t kTempoAt = 0x13, kLastRowOfFirstColumn = 0x254;
constexpr std::uint8_t kTempoCommand = 0xC0, kEndCommand = 0xEF, kEmptyRow = 0xFE;

std::vector<Bytes> patternsWithInstrument(std::uint8_t instrument) {
    return {
        {instrument, note(1), pause(4), note(2), kEnd},
        {instrument, note(3), pause(8), note(4), pause(2), kEnd},
        {instrument, note(7), 0x04, note(9), pause(30), kEnd},
    };
}
const std::vector<Row> kSong = {{0, 1, 2}, {1, 2, 0}};

// Patterns that set `count` instruments on end before each note.
std::vector<Bytes> patternsWithInstruments(std::size_t count) {
    std::vector<Bytes> patterns;
    for (int n = 0; n < 3; ++n) {
        Bytes p(count, 0x03);
        p.insert(p.end(), {note(n), pause(8), kEnd});
        patterns.push_back(p);
    }
    return patterns;
}

// The song with a first row of `command` and `argument`.
std::vector<Row> after(std::uint8_t command, std::uint8_t argument) {
    std::vector<Row> song = {{command, argument, 0x00}};
    song.insert(song.end(), kSong.begin(), kSong.end());
    return song;
}

// Every one of the table's 85 rows plays; the last one, or an end command in its place.
std::vector<Row> everyRow(bool endOnLast) {
    std::vector<Row> song(85, Row{0, 1, 2});
    if (endOnLast)
        song.back() = Row{kEndCommand};
    return song;
}

struct Case {
    const char* name;
    std::vector<Bytes> patterns;
    std::vector<Row> song;
    std::function<void(Bytes&)> change; // after the module is made; none: as made
    bool found;
};

void setTempo(Bytes& m, std::uint8_t tempo) {
    m[kTempoAt] = tempo;
}

std::vector<Case> cases() {
    const std::vector<Bytes> own = patternsWithInstrument(0x03);
    std::vector<Bytes> oneOwn = patternsWithInstrument(0x1E);
    oneOwn[1] = own[1];
    return {
        {"as an editor saves it", own, kSong, {}, true},
        {"tempo 1", own, kSong, [](Bytes& m) { setTempo(m, 1); }, true},
        {"tempo 99", own, kSong, [](Bytes& m) { setTempo(m, 99); }, true},
        {"tempo 0", own, kSong, [](Bytes& m) { setTempo(m, 0); }, false},
        {"tempo 100", own, kSong, [](Bytes& m) { setTempo(m, 100); }, false},
        {"tempo 255", own, kSong, [](Bytes& m) { setTempo(m, 255); }, false},
        // Some tunes keep 0 or 90-odd in the byte and set their tempo at the song's first row.
        {"tempo 0, set to 6 before the first row", own, after(kTempoCommand, 6),
         [](Bytes& m) { setTempo(m, 0); }, true},
        {"tempo 99, set to 6 before the first row", own, after(kTempoCommand, 6),
         [](Bytes& m) { setTempo(m, 99); }, true},
        {"tempo 100, set to 6 before the first row", own, after(kTempoCommand, 6),
         [](Bytes& m) { setTempo(m, 100); }, false},
        {"set to 0 before the first row", own, after(kTempoCommand, 0), {}, false},
        {"set to 100 before the first row", own, after(kTempoCommand, 100), {}, false},
        // Each row empties a channel with $FE, so the routine passes over every one.
        {"every row passed over", own, {{0, kEmptyRow, 1}, {1, kEmptyRow, 2}}, {}, false},
        {"every row to the table's end and past it", own, everyRow(false), {}, false},
        {"every row to an end command on the last", own, everyRow(true), {}, true},
        {"rows passed over to the table's end", own, kSong,
         [](Bytes& m) { m[kLastRowOfFirstColumn] = kEmptyRow; }, true},
        {"every pattern sets instrument 30", patternsWithInstrument(0x1E), kSong, {}, false},
        {"every pattern sets instrument 26", patternsWithInstrument(0x1A), kSong, {}, false},
        {"every pattern sets instrument 25", patternsWithInstrument(0x19), kSong, {}, true},
        {"one pattern of three sets the module's own", oneOwn, kSong, {}, true},
        {"two instruments before each note", patternsWithInstruments(2), kSong, {}, true},
        {"15 instruments before each note", patternsWithInstruments(15), kSong, {}, true},
        {"16 instruments before each note", patternsWithInstruments(16), kSong, {}, false},
    };
}

TEST(EditorRules, WhatNoEditorWritesIsNoModule) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        for (const Text text : {Text::Zeros, Text::Editor}) {
            SCOPED_TRACE(text == Text::Zeros ? "text overwritten" : "the editor's text");
            Bytes module = test::makeModule(c.patterns, c.song, kAt, {.text = text});
            if (c.change)
                c.change(module);
            const Bytes memory = test::memoryWith({{kAt, module}});
            const AddressMap map = memoryFromZero(static_cast<std::int64_t>(memory.size()));
            const auto whole = static_cast<std::int64_t>(module.size());
            const std::optional<CmcModule> m =
                text == Text::Zeros ? moduleByStructure(memory, ImageOffset(kAt), map)
                                    : moduleAtSignature(memory, ImageOffset(kAt + 1), map);
            const std::vector<CmcModule> all =
                modulesByStructure(memory, map, ImageOffset(0), ImageOffset(0x10000));
            if (c.found) {
                test::expectModule(m, kAt, kAt, CmcModule::AddressFrom::Offset, whole, "found");
                EXPECT_EQ(all.size(), text == Text::Zeros ? 1u : 0u);
            } else {
                EXPECT_FALSE(m) << "found, " << m->length << " bytes";
                EXPECT_TRUE(all.empty()) << "found by the search at " << all.front().first;
            }
        }
    }
}

// The rules hold for the recogniser itself: what it refuses at the module's first byte, the
// structure search and the signature both refuse.
TEST(EditorRules, TheRecogniserRefusesWhatTheSearchesRefuse) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        Bytes module = test::makeModule(c.patterns, c.song, kAt, {.text = Text::Editor});
        if (c.change)
            c.change(module);
        const Bytes memory = test::memoryWith({{kAt, module}});
        EXPECT_EQ(recogniseCmcModule(memory, kAt).has_value(), c.found);
    }
}

} // namespace
} // namespace zebrin
