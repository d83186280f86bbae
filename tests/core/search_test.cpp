/*
 * Checks the search for four-character tune signatures, both on plain strings and on the view text
 * made from image bytes. findSignature gives the raw match offsets, and tunePositions chooses the
 * signature by format and shifts the results: Cmc20 reports one less than the match, Cmc21aTR and
 * Other the match itself. A slow matcher written out here serves as the reference for
 * findSignature on random texts. The last test places real files in a 64 KiB image and expects
 * their signatures at computed offsets, if the fixtures are present.
 */
#include "image/ViewText.h"
#include "search/SignatureSearch.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace zebrin {
namespace {

using Positions = std::vector<std::int32_t>;

// A text of `size` dots with the given strings written in at their offsets.
std::string textWith(std::size_t size, const std::vector<std::pair<std::size_t, std::string>>& at) {
    // The size stays as asked only while each string fits: one running over the end would lengthen
    // the text, and an offset beyond the end throws.
    std::string text(size, '.');
    for (const auto& [offset, s] : at)
        text.replace(offset, s.size(), s);
    return text;
}

// custom matters only under TuneFormat::Other. expected is compared as a sequence, so the order of
// the positions counts as well.
struct SearchCase {
    const char* name;
    std::string text;
    TuneFormat format;
    std::string custom;
    Positions expected;
};

TEST(TunePositions, ListsEachOccurrenceShiftedByTheFormat) {
    const std::string twoTunes = textWith(400, {{100, "cmc "}, {300, "cmc "}});
    const std::string tail = textWith(40, {{36, "cmc "}});
    // A mismatch drops the partial match without trying the same character as a new start. In
    // "ccmc " the second c fails against m and is used up, so the "cmc " beginning there is not
    // found. Under Cmc20 a match at offset 0 is listed as -1, so users of the list must expect a
    // negative position.
    const std::vector<SearchCase> cases = {
        {"cmc 2.0 lists one before", twoTunes, TuneFormat::Cmc20, "", {99, 299}},
        {"cmc 2.1aTR lists the offset", twoTunes, TuneFormat::Cmc21aTR, "", {100, 300}},
        {"the custom text is ignored for CMC", twoTunes, TuneFormat::Cmc21aTR, "....", {100, 300}},
        {"other with cmc", twoTunes, TuneFormat::Other, "cmc ", {100, 300}},
        {"offset 0 under cmc 2.0", textWith(20, {{0, "cmc "}}), TuneFormat::Cmc20, "", {-1}},
        {"twice in a row", textWith(30, {{10, "cmc cmc "}}), TuneFormat::Cmc21aTR, "", {10, 14}},
        {"c c m c space", textWith(30, {{10, "ccmc "}}), TuneFormat::Cmc21aTR, "", {}},
        {"c m c m c space", textWith(30, {{10, "cmcmc "}}), TuneFormat::Cmc21aTR, "", {}},
        {"case matters", textWith(30, {{10, "CMC "}, {20, "Cmc "}}), TuneFormat::Cmc20, "", {}},
        {"six custom characters, four sought",
         textWith(30, {{10, "abcdxy"}, {20, "abcd.."}}),
         TuneFormat::Other,
         "abcdef",
         {10, 20}},
        {"blanks of a custom signature count",
         textWith(30, {{5, "a b"}, {10, " a b"}}),
         TuneFormat::Other,
         " a b",
         {10}},
        {"three custom characters", twoTunes, TuneFormat::Other, "cmc", {}},
        {"two custom characters", twoTunes, TuneFormat::Other, "cm", {}},
        {"one custom character", twoTunes, TuneFormat::Other, "c", {}},
        {"empty custom signature", twoTunes, TuneFormat::Other, "", {}},
        {"only in the last four characters", tail, TuneFormat::Cmc21aTR, "", {36}},
        {"empty text", "", TuneFormat::Cmc20, "", {}},
        {"text shorter than the signature", "cmc", TuneFormat::Cmc21aTR, "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tunePositions(c.text, c.format, c.custom).toVector(), c.expected) << c.name;
}

TEST(FindSignature, StopsAtTheEndOfTheTextItIsGiven) {
    // The signature continues past the view; nothing beyond it may be read or matched.
    const std::string buffer = "..cmc ";
    // Cuts of 2 to 5 characters end before or inside the signature, while its remaining characters
    // still lie in the buffer right behind the view.
    for (std::size_t cut = 2; cut < buffer.size(); ++cut)
        EXPECT_TRUE(findSignature(std::string_view(buffer.data(), cut), "cmc ").empty()) << cut;
    EXPECT_EQ(findSignature(buffer, "cmc "), Positions{2});
}

// The matcher exactly as it is defined: one character at a time, four states.
Positions stepByStep(std::string_view text, std::string_view sig) {
    Positions found;
    // Also keeps sig[state] in range below, as state runs from 0 to 3 there. Characters after the
    // fourth are never looked at.
    if (sig.size() < 4)
        return found;
    int state = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        state = text[k] == sig[static_cast<std::size_t>(state)] ? state + 1 : 0;
        if (state == 4) {
            // k stands on the fourth character, so the match began three earlier: in "..cmc " it
            // completes at k = 5 and gives 2. Starting again from 0 keeps matches from
            // overlapping, so eight c's hold "cccc" at 0 and 4 only.
            found.push_back(static_cast<std::int32_t>(k - 3));
            state = 0;
        }
    }
    return found;
}

TEST(FindSignature, AgreesWithTheStepByStepMatcherOnDenseTexts) {
    // A tiny alphabet makes partial matches, repeats and matches at the ends common.
    const std::vector<std::string> signatures = {"cmc ", "cccc", "cmcm", "c c ",
                                                 "ccm ", "  c ", "cmc c"};
    // Also a sparse alphabet, so that long stretches hold no first character at all.
    const std::vector<std::string> alphabets = {"cm _", "cm ______________________"};
    // The fixed seed, used with a plain remainder and no library distribution, gives the same
    // texts on each run, so a failure can be repeated.
    std::mt19937 gen(7);
    for (int round = 0; round < 4000; ++round) {
        const std::string& alphabet = alphabets[round % 2];
        // Lengths run from 0 to 99, which includes empty texts and ones shorter than a signature.
        std::string text(gen() % 100, ' ');
        for (auto& ch : text)
            ch = alphabet[gen() % alphabet.size()];
        for (const auto& sig : signatures)
            ASSERT_EQ(findSignature(text, sig), stepByStep(text, sig))
                << "text '" << text << "' signature '" << sig << "'";
    }
}

TEST(TunePositions, SearchesTheViewTextOfTheRawBytes) {
    std::vector<std::uint8_t> image(64, 0x00);
    // These are the codes of "cmc " with the top bit set, such as 0xE3 for 0x63. The view text
    // shows them like the plain letters, so both spellings are found.
    const std::uint8_t inverse[] = {0xE3, 0xED, 0xE3, 0xA0};
    std::copy(std::begin(inverse), std::end(inverse), image.begin() + 10);
    const std::uint8_t plain[] = {'c', 'm', 'c', ' '};
    std::copy(std::begin(plain), std::end(plain), image.begin() + 30);
    EXPECT_EQ(tunePositions(buildViewText(image), TuneFormat::Cmc21aTR, "").toVector(),
              (Positions{10, 30}));

    // "_" stands for every byte that shows as "_": control codes, 0x81 to 0x9F and "_" itself.
    std::vector<std::uint8_t> controls(40, 'z');
    const std::uint8_t a[] = {'x', 0x01, 'y', 0x9B};
    const std::uint8_t b[] = {'x', '_', 'y', 0x00};
    // 0x80 lies just below the range shown as "_" and a blank is no "_" either, so offset 20 must
    // not be listed.
    const std::uint8_t notUnderscore[] = {'x', 0x80, 'y', 0x20};
    std::copy(std::begin(a), std::end(a), controls.begin() + 4);
    std::copy(std::begin(b), std::end(b), controls.begin() + 12);
    std::copy(std::begin(notUnderscore), std::end(notUnderscore), controls.begin() + 20);
    EXPECT_EQ(tunePositions(buildViewText(controls), TuneFormat::Other, "x_y_").toVector(),
              (Positions{4, 12}));
}

TEST(TunePositions, FindsRealTunesAndTheReplayRoutineInAnImage) {
    const auto dir = test::fixturesDir();
    if (!dir)
        GTEST_SKIP() << "no CMC fixtures on this machine";

    struct Piece {
        std::filesystem::path file;
        std::size_t signatureAt; // offset of the signature within the file
    };
    std::vector<Piece> pieces = {
        {*dir / "players/wudsn-jhv2002_devil-main-cmc-replay0500.prg", 25}};
    std::vector<std::filesystem::path> tunes;
    for (const auto& entry : std::filesystem::directory_iterator(*dir / "tunes"))
        tunes.push_back(entry.path());
    // The directory is listed in no fixed order, and the gaps below depend on a piece's index.
    // Sorting keeps the image the same from run to run.
    std::sort(tunes.begin(), tunes.end());
    for (const auto& file : tunes) {
        const auto bytes = test::readFile(file);
        const bool headered = bytes.size() > 2 && bytes[0] == 0xFF && bytes[1] == 0xFF;
        // The signature starts one byte into the tune's data, which a file opening with 0xFF 0xFF
        // has behind a 6-byte header: 6 + 1 = 7.
        pieces.push_back({file, headered ? 7u : 1u});
    }

    // Spread the pieces over 64 KiB with gaps of different sizes between them.
    std::vector<std::uint8_t> image(0x10000, 0x00);
    Positions signatures;
    std::size_t offset = 3;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto bytes = test::readFile(pieces[i].file);
        ASSERT_LE(offset + bytes.size(), image.size()) << "the pieces do not fit";
        const std::uint8_t inverse[] = {0xE3, 0xED, 0xE3, 0xA0};
        // Makes sure the file really has the signature at the noted offset, so that a wrong
        // fixture is not taken for a failure of the search.
        ASSERT_TRUE(std::equal(std::begin(inverse), std::end(inverse),
                               bytes.begin() + static_cast<std::ptrdiff_t>(pieces[i].signatureAt)))
            << pieces[i].file;
        std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
        signatures.push_back(static_cast<std::int32_t>(offset + pieces[i].signatureAt));
        // The gaps go 16, 53, 90, 127, 164 bytes and then repeat. They stay zero, so no signature
        // can form across two neighbouring pieces.
        offset += bytes.size() + 16 + 37 * (i % 5);
    }

    const std::string view = buildViewText(image);
    // Cmc20 lists the position before each signature. The first piece starts at offset 3, so none
    // of these falls below 0.
    Positions before = signatures;
    for (auto& p : before)
        --p;
    EXPECT_EQ(tunePositions(view, TuneFormat::Cmc20, "").toVector(), before);
    EXPECT_EQ(tunePositions(view, TuneFormat::Cmc21aTR, "").toVector(), signatures);
    EXPECT_EQ(tunePositions(view, TuneFormat::Other, "cmc ").toVector(), signatures);
}

} // namespace
} // namespace zebrin
