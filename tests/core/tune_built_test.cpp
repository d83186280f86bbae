// The recogniser on modules made for each case: the module's extent, the patterns that are and
// are not its own, and the modules beside it.
#include "tune/CmcModule.h"

#include "ModuleChecks.h"
#include "ModuleMaker.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zebrin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using From = CmcModule::AddressFrom;
using test::expectModule;
using test::kEnd;
using test::makeModule;
using test::note;
using test::pause;
using test::randomWith;
using test::Row;
using test::setSlot;

constexpr std::uint16_t kAt = test::kModuleAt;
const Bytes& kShort = test::kShortPattern;

TEST(RecogniseCmcModule, TheLengthIsWhereTheLastPatternEnds) {
    const Bytes sixtyFour = {pause(60), note(), note(), note(), note(), kEnd};
    // Row 64 is completed by the second pause: the pattern ends there, as there is no $FF after.
    const Bytes overshoot = {pause(62), pause(10), note(5)};
    // All 64 rows and no end byte: the module's last pattern, with other bytes after it.
    const Bytes fullAtTheEnd = {pause(60), note(), note(), note(), 0x03, note()};
    Bytes instruments; // 32 rows of instrument and note, then 32 rows of pause
    for (int i = 0; i < 32; ++i)
        instruments.insert(instruments.end(), {static_cast<std::uint8_t>(i % 26), note(i)});
    instruments.insert(instruments.end(), {pause(32), kEnd});
    const Bytes endByte = {note(), 0xC0, note(), kEnd}; // any of $C0-$FF ends it

    struct Case {
        const char* name;
        std::vector<Bytes> patterns;
        std::vector<Row> song;
        std::int64_t patternBytes; // after the fixed part
        int patternCount;
    };
    const std::vector<Case> cases = {
        {"one pattern", {kShort}, {{0}}, 5, 1},
        {"64 rows and the end byte", {sixtyFour}, {{0}}, 6, 1},
        {"a pause past row 64", {kShort, overshoot}, {{0, 1}}, 5 + 2, 2},
        {"all 64 rows and no end byte", {kShort, fullAtTheEnd}, {{0, 1}}, 5 + 6, 2},
        {"all 64 rows, unplayed, no end byte", {kShort, fullAtTheEnd}, {{0}}, 5 + 6, 2},
        {"an instrument and its note are one row", {instruments}, {{0}}, 66, 1},
        {"end byte $C0", {kShort, endByte}, {{0, 1}}, 5 + 2, 2},
        {"patterns the song does not play, next to the others",
         {kShort, kShort, kShort},
         {{1}},
         15,
         3},
    };
    for (const Case& c : cases) {
        const Bytes dump = randomWith(0x10000, kAt, makeModule(c.patterns, c.song), 11);
        const auto m = recogniseCmcModule(dump, kAt);
        expectModule(m, kAt, kAt, From::Offset, 0x300 + c.patternBytes, c.name);
        if (m) {
            EXPECT_EQ(m->patterns, c.patternCount) << c.name;
        }
    }
}

TEST(RecogniseCmcModule, PatternEntriesThatAreNoPatternsOfTheTune) {
    const Bytes stray = {note(), note(), kEnd};
    struct Case {
        const char* name;
        std::uint16_t address; // of slot 5, unplayed unless `played`
        bool played;
        std::int64_t length;
        int patternCount;
    };
    const std::int64_t own = 0x300 + 10; // two short patterns
    const std::vector<Case> cases = {
        {"high byte $FF, low byte not, played", 0xFF12, true, own, 2},
        {"in the fixed part", kAt + 0x100, false, own, 2},
        {"right after the module", static_cast<std::uint16_t>(kAt + own), false, own + 3, 3},
        {"a gap after the module, never played", static_cast<std::uint16_t>(kAt + own + 8), false,
         own, 2},
        {"a gap after the module, played", static_cast<std::uint16_t>(kAt + own + 8), true,
         own + 8 + 3, 3},
        {"a gap after the module, after an end byte", static_cast<std::uint16_t>(kAt + own + 8),
         false, own + 8 + 3, 3},
        {"far past the module, played", static_cast<std::uint16_t>(kAt + own + 0x400), true, own,
         2},
        {"below the module", kAt - 0x200, false, own, 2},
    };
    for (const Case& c : cases) {
        std::vector<Row> song = {{0, 1}};
        if (c.played)
            song.push_back({5});
        Bytes module = makeModule({kShort, kShort}, song);
        setSlot(module, 5, c.address);
        Bytes dump = randomWith(0x10000, kAt, module, 12);
        // A pattern where slot 5 points outside the module, to be walked if it belonged to it;
        // one after a hole starts after an end byte (as a pattern after a dropped one does) only
        // where the case says so.
        if (c.address < kAt || c.address >= kAt + own) {
            std::copy(stray.begin(), stray.end(), dump.begin() + c.address);
            const bool afterAnEnd =
                std::string_view(c.name).find("end byte") != std::string_view::npos;
            dump[c.address - 1u] = afterAnEnd ? 0xC5 : 0x17;
        }
        const auto m = recogniseCmcModule(dump, kAt);
        expectModule(m, kAt, kAt, From::Offset, c.length, c.name);
        if (m) {
            EXPECT_EQ(m->patterns, c.patternCount) << c.name;
        }
    }
}

// Memory filled with $FF reads as an empty pattern at every byte, each after an end byte: an
// entry pointing there after a hole is a pattern of the module only where the song plays it.
TEST(RecogniseCmcModule, AnEntryIntoMemoryFilledWithEndBytes) {
    const std::int64_t own = 0x300 + 10;
    for (const bool played : {false, true}) {
        std::vector<Row> song = {{0, 1}};
        if (played)
            song.push_back({5});
        Bytes module = makeModule({kShort, kShort}, song);
        setSlot(module, 5, static_cast<std::uint16_t>(kAt + own + 8));
        module.resize(module.size() + 0x200, 0xFF);
        const Bytes dump = randomWith(0x10000, kAt, module, 19);
        expectModule(recogniseCmcModule(dump, kAt), kAt, kAt, From::Offset,
                     played ? own + 8 + 1 : own, played ? "played" : "unplayed");
    }
}

TEST(RecogniseCmcModule, TheNextModuleEndsTheOneBeforeIt) {
    // The first module's slot 5, played, points right after it: across the byte between the two
    // and into the second module's text, which reads as a pause and an end byte.
    Bytes first = makeModule({kShort, kShort}, {{0, 1}, {5}});
    const auto own = static_cast<std::int64_t>(first.size());
    setSlot(first, 5, static_cast<std::uint16_t>(kAt + own));
    const auto secondAt = static_cast<std::uint16_t>(kAt + own + 1);
    const Bytes second = makeModule({kShort}, {{0}}, secondAt);
    Bytes dump = randomWith(0x10000, kAt, first, 17);
    dump[static_cast<std::size_t>(kAt + own)] = note();
    std::copy(second.begin(), second.end(), dump.begin() + secondAt);

    // The walk of slot 5 stops where the second module starts: it holds the byte between them.
    expectModule(recogniseCmcModule(dump, kAt), kAt, kAt, From::Offset, own + 1, "the first");
    expectModule(recogniseCmcModule(dump, secondAt), secondAt, secondAt, From::Offset,
                 static_cast<std::int64_t>(second.size()), "the second");
}

// An older module whose fixed part a newer one was written over still reads as a module, its
// signature intact: the newer one stands, and the older is none.
TEST(RecogniseCmcModule, AModuleWrittenOverAnothersFixedPartStands) {
    const auto newerAt = static_cast<std::uint16_t>(kAt + 0x2FF);
    const Bytes newer = makeModule({kShort, kShort, kShort}, {{0, 1}}, newerAt);
    // The older one's song plays the newer one's patterns, packed after blank room.
    Bytes older = makeModule({}, {{0, 1}});
    for (int slot = 0; slot < 3; ++slot)
        setSlot(older, slot, static_cast<std::uint16_t>(newerAt + 0x300 + 5 * slot));
    for (const bool leftover : {false, true}) {
        SCOPED_TRACE(leftover ? "a leftover signature before the newer one" : "the two alone");
        Bytes dump = randomWith(0x10000, kAt, older, 18);
        // A leftover " cmc " in the older one's instruments: a start the search tries first and
        // finds no module at (the song table it would have lies in the older one's, which holds
        // no note), before it tries the newer one.
        if (leftover)
            for (std::size_t k = 0; k < 5; ++k)
                dump[kAt + 0xA0 + k] = static_cast<std::uint8_t>(" cmc "[k] | 0x80);
        std::copy(newer.begin(), newer.end(), dump.begin() + newerAt);

        ASSERT_TRUE(recogniseCmcModule(dump, kAt, kCmcAllChecks & ~kCmcOwnFixedPart))
            << "the older one reads as a module";
        EXPECT_FALSE(recogniseCmcModule(dump, kAt));
        expectModule(recogniseCmcModule(dump, newerAt), newerAt, newerAt, From::Offset,
                     static_cast<std::int64_t>(newer.size()), "the newer one");
    }
}

// Zeros before a pattern the song does not play, as the editor leaves where it dropped one: the
// pattern after them is still the module's.
TEST(RecogniseCmcModule, ZerosBeforeAPatternKeepItTheModules) {
    Bytes module = makeModule({kShort, kShort}, {{0, 1}});
    module.insert(module.end(), 10, 0x00);
    setSlot(module, 2, static_cast<std::uint16_t>(kAt + module.size()));
    module.insert(module.end(), kShort.begin(), kShort.end());
    const Bytes dump = randomWith(0x10000, kAt, module, 19);
    expectModule(recogniseCmcModule(dump, kAt), kAt, kAt, From::Offset,
                 static_cast<std::int64_t>(module.size()), "with the pattern after the zeros");
}

// A pattern the song plays from its first row that lies right after the module's patterns as the
// editor stores them: after the rest of one that fills its 64 rows (bytes past the 64th row, never
// played, up to its $FF), after a pattern no entry points to, or after blank room where one was
// dropped. It is the module's even where no $FF ends it; an entry there that the song does not
// play, or one past other data or far past the module, is not.
TEST(RecogniseCmcModule, APlayedPatternRightAfterTheStoredPatternsIsTheModules) {
    // 64 rows and no end byte after them; then what such a pattern holds past its 64th row.
    const Bytes open = {0x03, note(1), pause(31), pause(32)};
    const Bytes rest = {0x02, note(3), pause(4), kEnd};
    const Bytes endsC5 = {0x03, note(2), pause(3), 0xC5}; // an end byte, not the editor's
    const Bytes blank(10, 0x00);
    Bytes far(200, 0x17);
    far.back() = kEnd;
    struct Piece {
        Bytes bytes;
        int slot = -1; // the entry that points to it; none for -1
    };
    struct Case {
        const char* name;
        std::vector<Piece> after; // after two short patterns in slots 0 and 1
        std::vector<Row> song;
        std::size_t own; // how many of `after`, from the first, are the module's
    };
    const std::vector<Case> cases = {
        {"after the rest of an open pattern", {{open, 2}, {rest}, {open, 3}}, {{0, 2, 3}, {1}}, 3},
        {"two, each after the rest of the one before",
         {{open, 2}, {rest}, {open, 3}, {rest}, {open, 4}},
         {{0, 3, 4}, {1, 2}},
         5},
        {"ended by another end byte", {{open, 2}, {rest}, {endsC5, 3}}, {{0, 2, 3}, {1}}, 3},
        {"after a pattern no entry points to", {{kShort}, {open, 2}}, {{0, 1, 2}}, 2},
        {"after blank room", {{blank}, {open, 2}}, {{0, 1, 2}}, 2},
        {"not played", {{open, 2}, {rest}, {open, 3}}, {{0, 1, 2}}, 1},
        {"after other data holding an end byte",
         {{{0x17, 0xC5, 0x23, kEnd}}, {open, 2}},
         {{0, 1, 2}},
         0},
        {"after other data that no $FF ends", {{{0x17, 0x23, note()}}, {open, 2}}, {{0, 1, 2}}, 0},
        {"after a pattern ended as the editor does not end one",
         {{endsC5, 2}, {rest}, {open, 3}},
         {{0, 2, 3}, {1}},
         1},
        {"far past the module, played", {{far}, {open, 2}}, {{0, 1, 2}}, 0},
    };
    for (const Case& c : cases) {
        Bytes module = makeModule({kShort, kShort}, c.song);
        std::size_t own = module.size();
        for (std::size_t i = 0; i < c.after.size(); ++i) {
            const Piece& piece = c.after[i];
            if (piece.slot >= 0)
                setSlot(module, piece.slot, static_cast<std::uint16_t>(kAt + module.size()));
            module.insert(module.end(), piece.bytes.begin(), piece.bytes.end());
            if (i < c.own)
                own = module.size();
        }
        Bytes dump = randomWith(0x10000, kAt, module, 20);
        dump[kAt + module.size()] = 0x17; // no $FF after an open pattern at the end
        expectModule(recogniseCmcModule(dump, kAt), kAt, kAt, From::Offset,
                     static_cast<std::int64_t>(own), c.name);
    }
}

// After a hole larger than a pattern's room, patterns are the module's only as a run the song
// plays, packed one against the next.
TEST(RecogniseCmcModule, ARunOfTheSongsPatternsAfterALargerHoleIsTheModules) {
    struct Case {
        const char* name;
        int runPatterns;  // packed after the hole, in slots 2, 3, ...
        int playedOfThem; // the first ones of them that the song plays
        bool joins;
    };
    const Case cases[] = {
        {"three, all played", 3, 3, true},
        {"three, two played", 3, 2, true},
        {"three, one played", 3, 1, false},
        {"two, both played", 2, 2, false},
    };
    for (const Case& c : cases) {
        std::vector<Row> song = {{0, 1}};
        for (int i = 0; i < c.playedOfThem; ++i)
            song.push_back({static_cast<std::uint8_t>(2 + i)});
        Bytes module = makeModule({kShort, kShort}, song);
        const auto own = static_cast<std::int64_t>(module.size());
        module.insert(module.end(), 200, 0x00); // the hole
        for (int i = 0; i < c.runPatterns; ++i) {
            setSlot(module, 2 + i, static_cast<std::uint16_t>(kAt + module.size()));
            module.insert(module.end(), kShort.begin(), kShort.end());
        }
        const auto whole = static_cast<std::int64_t>(module.size());
        const Bytes dump = randomWith(0x10000, kAt, module, 18);
        expectModule(recogniseCmcModule(dump, kAt), kAt, kAt, From::Offset, c.joins ? whole : own,
                     c.name);
    }
}

// The songs are numbered as the routine numbers them: from row 0 and after each $8F or $EF. A
// silent song keeps its number where one that sounds comes after it; the first that sounds is the
// one a player starts with.
TEST(RecogniseCmcModule, CountsTheSongsUpToTheLastThatSounds) {
    struct Case {
        const char* name;
        std::vector<Row> song;
        int songs;
        int first = 0;
    };
    const std::vector<Case> cases = {
        {"one row", {{0}}, 1},
        {"after each end", {{0}, {0xEF}, {1}, {0xEF}, {0, 1}, {0xEF}}, 3},
        {"after a stop", {{0}, {0x8F}, {1}}, 2},
        {"a silent song between keeps its number", {{0}, {0xEF}, {0xFE}, {0xEF}, {1}}, 3},
        {"a silent song at the end is none", {{0}, {0xEF}, {1}, {0xEF}, {0xFE}, {0x8F}}, 2},
        {"other stops start no song", {{0}, {0x80}, {1}, {0xE0}, {1}}, 1},
        {"row 0 ends at once", {{0xEF}, {1}}, 2, 1},
        {"a jump to the rows played", {{0x9F, 5}, {0xFE}, {0xFE}, {0xFE}, {0xFE}, {0}}, 1},
        {"a jump past the table", {{0x9F, 0x60}, {0}, {0xEF}, {1}}, 2, 1},
        {"a loop of jumps", {{0x9F, 1}, {0x9F, 0}, {0}, {0x8F}, {1}}, 2, 1},
        {"tempo goes on", {{0xCF, 4}, {0xFF, 1}}, 1},
        {"a row with $FE plays nothing", {{0}, {0xEF}, {0xFE, 1}}, 1},
        {"a pattern in column 3 only", {{0xFF, 0xFF, 1}}, 1},
        {"only an empty slot", {{0x07}, {0xEF}, {0}}, 2, 1},
        {"a jump into the next song", {{0x9F, 2}, {0xEF}, {1}}, 2},
    };
    for (const Case& c : cases) {
        const Bytes dump = randomWith(0x10000, kAt, makeModule({kShort, kShort}, c.song), 13);
        const auto m = recogniseCmcModule(dump, kAt);
        ASSERT_TRUE(m) << c.name;
        EXPECT_EQ(m->songs, c.songs) << c.name;
        EXPECT_EQ(m->firstSong, c.first) << c.name;
        EXPECT_EQ(m->length, 0x300 + 10) << c.name;
    }
}

} // namespace
} // namespace zebrin
