// Which module a listed position stands for, read from the view text at that place.
#include "tune/ListedModule.h"

#include <gtest/gtest.h>

#include <string>

namespace zebrin {
namespace {

TEST(ListedModule, APositionIsTheModulesFirstByteOrOnePastIt) {
    std::string text(40, '.');
    text.replace(10, 4, "cmc ");
    text.replace(36, 4, "cmc ");
    struct Case {
        std::int64_t position;
        std::optional<std::int64_t> first;
    };
    const Case cases[] = {
        {9, 9},             // as CMC 2.0 lists it: the byte before the signature
        {10, 9},            // as CMC 2.1aTR lists it: the signature itself
        {11, std::nullopt}, // inside the signature
        {8, std::nullopt},
        {35, 35},
        {36, 35}, // a signature that ends the text
        {37, std::nullopt},
        {-1, std::nullopt},
        {40, std::nullopt},
        {-2'000'000'000, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(moduleStartFor(text, c.position), c.first) << c.position;
}

TEST(ListedModule, WithoutAModuleTheNoteSaysWhy) {
    std::string text(1000, '.');
    text.replace(100, 4, "cmc ");
    const std::vector<std::uint8_t> image(text.begin(), text.end());
    EXPECT_EQ(entryNote(image, text, 99).text,
              "The \"cmc \" signature lies here, but no CMC module does");
    EXPECT_FALSE(entryNote(image, text, 99).module);
    EXPECT_EQ(entryNote(image, text, 500).text, "No \"cmc \" signature lies here");
    EXPECT_FALSE(moduleAt(image, text, 99));
}

// A replay routine's text holds the signature: the note names the routine whose bytes hold it.
TEST(ListedModule, ASignatureInAReplayRoutineIsNamedAsTheRoutine) {
    std::string text(1000, '.');
    text.replace(100, 4, "cmc ");
    const std::vector<std::uint8_t> image(text.begin(), text.end());
    struct Case {
        CmcReplayRoutine routine;
        std::string note;
    };
    const std::string none = "The \"cmc \" signature lies here, but no CMC module does";
    const Case cases[] = {
        {{81, 2011, 0x0500}, "CMC replay routine at $0500"},
        {{99, 1, 0x2000}, "CMC replay routine at $2000"},
        {{100, 50, 0xB600}, none}, // starts after the listed position
        {{20, 79, 0x0500}, none},  // ends before it
    };
    for (const Case& c : cases) {
        const EntryNote note = entryNote(image, text, 99, std::span(&c.routine, 1));
        EXPECT_EQ(note.text, c.note) << c.routine.first;
        EXPECT_FALSE(note.module);
    }
}

} // namespace
} // namespace zebrin
