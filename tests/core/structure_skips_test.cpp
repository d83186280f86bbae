// The structure search moves on past offsets where no module can start (blank memory, fills,
// bytes full of notes) by the tests it keeps up; none of its moves passes over a module's first
// byte. Each case puts a module where one move lands just before it: the first byte a pattern
// lies in, a low page, a block without notes, a byte that breaks a fill or the first pattern's
// first note lies a little into it.
#include "ModuleChecks.h"
#include "ModuleMaker.h"
#include "image/AddressMap.h"
#include "tune/StructureScan.h"

#include <gtest/gtest.h>

#include <algorithm>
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

constexpr std::size_t kTextBytes = 19, kTempoAt = 0x13, kLowBytesAt = 0x14, kHighBytesAt = 0x54;
constexpr std::size_t kInstrumentsAt = 0x94, kSongAt = 0x200;
constexpr int kSlots = 64;

const std::vector<Bytes> kThreePatterns = {
    test::kShortPattern,
    {0x01, note(3), pause(8), note(4), pause(2), kEnd},
    {0x02, note(7), 0x04, note(9), pause(30), kEnd},
};
const std::vector<Row> kThreeRows = {{0, 1, 2}, {1, 2, 0}};

struct Case {
    const char* name;
    std::uint8_t fill;                    // the memory around the module
    std::vector<std::uint16_t> addresses; // where the module lies, made for there
    std::vector<Bytes> patterns;          // in slots 0, 1, ...
    std::vector<Row> song;
    std::function<void(Bytes&)> change; // the fixed part, once made
};

void setText(Bytes& m, std::uint8_t byte) {
    std::fill(m.begin(), m.begin() + kTextBytes, byte);
}
// The low bytes of the entries that point to no pattern, which editors leave as they were.
void setUnusedLowBytes(Bytes& m, std::uint8_t byte) {
    for (int slot = 0; slot < kSlots; ++slot)
        if (m[kHighBytesAt + slot] == 0xFF)
            m[kLowBytesAt + slot] = byte;
}

// A song table that holds pattern numbers to its last byte, but for the end on the last row.
std::vector<Row> fullSongTable() {
    std::vector<Row> song(84, Row{0, 1, 2});
    song.push_back(Row{0xEF, 0, 0});
    return song;
}

std::vector<Case> cases() {
    const std::vector<std::uint16_t> shifted = {0x4000, 0x4001, 0x401F, 0x4020,
                                                0x4021, 0x403F, 0x4040, 0x4041};
    return {
        // Zeros, tempo 1, one pattern at $xx00-$xx02: no page a pattern lies in before the
        // pointers' high bytes.
        {"blank memory, the first used page a high byte",
         0x00,
         {0x4000, 0x4001, 0x4002},
         {test::kShortPattern},
         {{0}},
         [](Bytes& m) {
             setText(m, 0x00);
             m[kTempoAt] = 1;
         }},
        // The last low page before the module's pointers: the low byte of entry 63.
        {"blank memory, the last low page an unused entry's low byte", 0x00, shifted,
         kThreePatterns, kThreeRows,
         [](Bytes& m) {
             setText(m, 0xFF);
             m[kLowBytesAt + kSlots - 1] = 0x00;
         }},
        // The first block without notes in the song's first column: instruments, envelopes and
        // unused low bytes that hold notes, as real ones do.
        {"notes, a fixed part with notes to the song", 0x45, shifted, kThreePatterns, kThreeRows,
         [](Bytes& m) {
             setText(m, 0x48);
             setUnusedLowBytes(m, 0x45);
             std::fill(m.begin() + kInstrumentsAt, m.begin() + kSongAt, 0x4A);
         }},
        // Spaces, a text of spaces, tempo 32 and one pattern at $xx20: the fill goes on to the
        // pointers' high bytes.
        {"spaces up to the pointers' high bytes",
         0x20,
         {0x4020, 0x4120},
         {test::kShortPattern},
         {{0}},
         [](Bytes& m) {
             setText(m, 0x20);
             m[kTempoAt] = 0x20;
             setUnusedLowBytes(m, 0x20);
         }},
        // No byte of $40 or more from the song's columns 2 and 3 to the first pattern's note:
        // where a pattern may start is told only there.
        {"blank memory, a song table full of pattern numbers",
         0x00,
         {0x4010, 0x4011, 0x4030},
         kThreePatterns,
         fullSongTable(),
         [](Bytes& m) { setText(m, 0xFF); }},
    };
}

TEST(StructureSkips, AModuleRightAfterAFillIsFoundAtItsFirstByte) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        for (const std::uint16_t at : c.addresses) {
            SCOPED_TRACE(testing::Message() << "at " << at);
            Bytes module = test::makeModule(c.patterns, c.song, at, {.text = Text::Zeros});
            c.change(module);
            Bytes memory(0x10000, c.fill);
            std::copy(module.begin(), module.end(), memory.begin() + at);
            const auto whole = static_cast<std::int64_t>(module.size());
            for (const bool placed : {true, false}) {
                SCOPED_TRACE(placed ? "memory from address 0" : "bytes nothing places");
                const AddressMap map = placed ? memoryFromZero(0x10000) : AddressMap{};
                // The module is one, and the search finds it from any offset before it.
                test::expectModule(moduleByStructure(memory, ImageOffset(at), map), at, at,
                                   placed ? CmcModule::AddressFrom::Offset
                                          : CmcModule::AddressFrom::Patterns,
                                   whole, "at its first byte");
                for (const std::int64_t from : {std::int64_t{0}, std::int64_t{at} - 0x300}) {
                    const std::vector<CmcModule> found =
                        modulesByStructure(memory, map, ImageOffset(from), ImageOffset(0x10000));
                    ASSERT_EQ(found.size(), 1u) << "searched from " << from;
                    EXPECT_EQ(found.front().first.value, at) << "searched from " << from;
                }
            }
        }
    }
}

} // namespace
} // namespace zebrin
