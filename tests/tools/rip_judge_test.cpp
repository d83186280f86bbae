// The measuring tool's judge of a rip: the class it gives what the recogniser finds, and which
// tune files it counts as holding their own patterns.
#include "RipJudge.h"

#include "ModuleMaker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zebrin::tools {
namespace {

using test::makeModule;
using test::randomWith;
using test::Row;
using test::setSlot;

constexpr std::uint16_t kAt = test::kModuleAt;
const Bytes& kPattern = test::kShortPattern;

// Two patterns the song plays, packed from $300.
Bytes twoPatterns(std::vector<Row> song = {{0, 1}}) {
    return makeModule({kPattern, kPattern}, song, kAt);
}

Bytes joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Entry 2 points right after the module's last byte; the song plays it where `played`.
Bytes withEntryAtTheEnd(bool played) {
    Bytes m = twoPatterns({{0, 1, static_cast<std::uint8_t>(played ? 2 : 0xFF)}});
    setSlot(m, 2, static_cast<std::uint16_t>(kAt + m.size()));
    return m;
}

TEST(RipJudge, ClassesWhatTheRecogniserFindsAgainstTheFile) {
    const Bytes module = twoPatterns();
    Bytes cut = module;
    cut.pop_back();
    // A third pattern, unplayed, behind 200 blank bytes: no part of what the recogniser finds.
    Bytes afterAHole = joined(module, Bytes(200, 0x00));
    setSlot(afterAHole, 2, static_cast<std::uint16_t>(kAt + afterAHole.size()));
    afterAHole = joined(afterAHole, kPattern);

    struct Case {
        const char* name;
        Bytes file;   // the tune file's module
        Bytes placed; // what lies at its address in the dump
        std::uint16_t address;
        Outcome expected;
    };
    const std::vector<Case> cases = {
        {"the same module", module, module, kAt, kExact},
        {"the file has blank bytes after its patterns", joined(module, Bytes(8, 0x00)),
         joined(module, Bytes(8, 0x00)), kAt, kWhole},
        {"a pattern of the file is left out", afterAHole, afterAHole, kAt, kShort},
        {"a played entry at the file's end takes a pattern of the dump", withEntryAtTheEnd(true),
         joined(withEntryAtTheEnd(true), kPattern), kAt, kLong},
        {"the file lacks its last end byte", cut, module, kAt, kFileCut},
        {"the file was made for another address", module, module, kAt + 1, kWrongAddress},
        {"no module", module, Bytes(16, 0x00), kAt, kNone},
    };
    for (const Case& c : cases) {
        const Bytes dump = randomWith(0x10000, kAt, c.placed, 5);
        EXPECT_EQ(kOutcomeNames[judgeRip(dump, kAt, c.address, c.file)],
                  std::string(kOutcomeNames[c.expected]))
            << c.name;
    }
}

TEST(RipJudge, AFileHoldsItsPatternsWhenEveryOneItPointsToOrPlaysEndsInIt) {
    Bytes cut = twoPatterns();
    cut.pop_back();
    struct Case {
        const char* name;
        Bytes module;
        bool holds;
    };
    const std::vector<Case> cases = {
        {"every pattern ends in it", twoPatterns(), true},
        {"the last pattern lacks its end byte", cut, false},
        {"the song plays a pattern past its end", withEntryAtTheEnd(true), false},
        {"an unplayed entry points past its end", withEntryAtTheEnd(false), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(holdsItsPatterns(c.module, kAt), c.holds) << c.name;
}

} // namespace
} // namespace zebrin::tools
