// zebrin-scan on tunes of each member of the CMC family: the extension of the files it extracts,
// the VARIANT column and the JSON's variant and rate, the SAP file's tags kept, and --fastplay.
#include "ScanProcess.h"

#include "RoutineMaker.h"
#include "SapReader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace zebrin::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t kRoutineAt = 0x2000;

// Its three patterns hold 48 rows each, then the end byte.
const PlacedTune& threeQuarterTune() {
    static const PlacedTune tune{0x5000,
                                 makeModule({{0x03, note(1), pause(47), kEnd},
                                             {note(2), pause(23), 0x04, note(3), pause(23), kEnd},
                                             {note(4), pause(47), kEnd}},
                                            {{0, 1, 2}, {1}}, 0x5000)};
    return tune;
}

PlacedTune routineOf(const std::vector<std::uint8_t>& tables = {}) {
    return {kRoutineAt, makeReplayRoutine(kRoutineAt, tables)};
}

// The one row with a module.
nlohmann::json tuneEntry(const std::string& json) {
    for (const nlohmann::json& entry : nlohmann::json::parse(json))
        if (!entry.at("module").is_null())
            return entry;
    ADD_FAILURE() << "no tune in " << json;
    return nlohmann::json::object();
}

class ScanVariant : public ScanCommand {};

TEST_F(ScanVariant, EachTuneIsNamedAndReportedAsItsMember) {
    struct Case {
        const char* what;
        Bytes file;
        std::vector<std::string> options;
        std::string name; // the file extracted
        const char* variant;
        std::optional<int> fastplay;
    };
    const Case cases[] = {
        {"a module of 48-row patterns",
         dumpWith({threeQuarterTune()}),
         {},
         "image-5000.cm3",
         "cm3",
         std::nullopt},
        {"played by a routine with CMR's table",
         dumpWith({firstTune(), routineOf(kCmrFrequencies)}),
         {},
         "image-5000.cmr",
         "cmr",
         std::nullopt},
        {"played by a routine with CMC's table",
         dumpWith({firstTune(), routineOf(kCmcFrequencies)}),
         {},
         "image-5000.cmc",
         "cmc",
         std::nullopt},
        {"at DMC's rate given",
         dumpWith({firstTune()}),
         {"--fastplay", "156"},
         "image-5000.dmc",
         "dmc",
         156},
        {"at three calls a frame given",
         dumpWith({firstTune()}),
         {"--fastplay", "104"},
         "image-5000.cmc",
         "cmc",
         104},
        {"a CM3 module at DMC's rate",
         dumpWith({threeQuarterTune()}),
         {"--fastplay", "156"},
         "image-5000.cm3",
         "cm3",
         156},
        {"a SAP file's FASTPLAY 156 over the rate given",
         sapFileWith({"FASTPLAY 156"}, firstTune(), routineOf()),
         {"--fastplay", "104"},
         "image-5000.dmc",
         "dmc",
         156},
        {"a SAP file's STEREO",
         sapFileWith({"STEREO"}, firstTune(), routineOf()),
         {},
         "image-5000.cms",
         "cms",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir / "image.bin";
        writeFile(file, c.file);
        const fs::path out = dir / "out";
        fs::remove_all(out);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--json", "--extract", out.string(), file.string()});
        const Outcome json = run(args);
        ASSERT_EQ(json.status, 0) << json.err;
        EXPECT_EQ(listFolder(out), std::vector<std::string>{c.name});
        const nlohmann::json module = tuneEntry(json.out).at("module");
        EXPECT_EQ(module.at("variant"), c.variant);
        EXPECT_EQ(module.at("fastplay"),
                  c.fastplay ? nlohmann::json(*c.fastplay) : nlohmann::json(nullptr));

        // The rows' last column tells the same; a signature without a module has none.
        args = c.options;
        args.push_back(file.string());
        const Outcome rows = run(args);
        ASSERT_EQ(rows.status, 0) << rows.err;
        for (const std::vector<std::string>& cells : rowsOf(rows.out)) {
            ASSERT_EQ(cells.size(), 14u) << rows.out;
            EXPECT_EQ(cells[13], cells[3] == "yes" ? c.variant : "-");
        }
    }
}

// The tags of the SAP file a tune is taken from stand in the SAP file written for it.
TEST_F(ScanVariant, ASapFileExtractedAsSapKeepsItsTags) {
    const std::vector<std::string> tags = {"AUTHOR \"Marek Pesout\"",
                                           "NAME \"New Data\"",
                                           "DATE \"1994\"",
                                           "SONGS 2",
                                           "DEFSONG 1",
                                           "FASTPLAY 104"};
    const fs::path file = dir / "music.sap";
    writeFile(file, sapFileWith(tags, secondTune(), routineOf()));
    for (const std::vector<std::string>& given :
         {std::vector<std::string>{}, std::vector<std::string>{"--fastplay", "156"}}) {
        const fs::path out = dir / ("out" + std::to_string(given.size()));
        std::vector<std::string> args = given;
        args.insert(args.end(), {"--extract", out.string(), "--sap", file.string()});
        const Outcome r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string name = "music-" + hex4(secondTune().address) + ".sap";
        ASSERT_EQ(listFolder(out), std::vector<std::string>{name});
        const ParsedSap sap = parseSap(readFile(out / name));
        std::vector<std::string> expected = {"SAP"};
        expected.insert(expected.end(), tags.begin(), tags.end() - 1);
        expected.insert(expected.end(), {"TYPE C", "FASTPLAY 104", "PLAYER 2000",
                                         "MUSIC " + hex4(secondTune().address)});
        // The file told no TIME: the module's own song is timed.
        ASSERT_FALSE(sap.lines.empty());
        EXPECT_TRUE(sap.lines.back().starts_with("TIME ")) << sap.lines.back();
        EXPECT_EQ(std::vector<std::string>(sap.lines.begin(), sap.lines.end() - 1), expected);
        ASSERT_EQ(sap.segments.size(), 2u);
        EXPECT_TRUE(sap.segments[0].bytes == secondTune().module);
    }
}

// Where the image tells no rate, the SAP file states the one given.
TEST_F(ScanVariant, ARateGivenIsStatedInTheSapFile) {
    writeFile(dir / "game.sav", dumpWith({firstTune(), routineOf()}));
    for (const char* rate : {"104", "156"}) {
        SCOPED_TRACE(rate);
        const fs::path out = dir / rate;
        const Outcome r = run(
            {"--fastplay", rate, "--extract", out.string(), "--sap", (dir / "game.sav").string()});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string name = "game-" + hex4(firstTune().address) + ".sap";
        ASSERT_EQ(listFolder(out), std::vector<std::string>{name});
        const std::vector<std::string> lines = parseSap(readFile(out / name)).lines;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("FASTPLAY ") + rate), 1)
            << testing::PrintToString(lines);
    }
}

TEST_F(ScanVariant, ARateOutsideAFramesScanlinesIsRefused) {
    writeFile(dir / "game.sav", dumpWith({firstTune()}));
    for (const char* rate : {"0", "313", "-1", "fast"}) {
        const Outcome r = run({"--fastplay", rate, (dir / "game.sav").string()});
        EXPECT_EQ(r.status, 2) << rate;
        EXPECT_NE(r.err.find("--fastplay"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    const Outcome r = run({"--fastplay", "312", (dir / "game.sav").string()});
    EXPECT_EQ(r.status, 0) << r.err;
}

// A row of the fixtures' MANIFEST.tsv: the file, its MUSIC, its member, its text and its FASTPLAY.
struct Listed {
    std::string file, music, variant, text, fastplay;
};

std::vector<Listed> manifestOf(const fs::path& tsv) {
    std::ifstream in(tsv);
    std::vector<Listed> rows;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream cellsIn(line);
        for (std::string cell; std::getline(cellsIn, cell, '\t');)
            cells.push_back(cell);
        if (cells.size() >= 6)
            rows.push_back({cells[0], cells[1], cells[3], cells[4], cells[5]});
    }
    return rows;
}

// The archive's own files of each member and of each kind of module text (the editor's, texts
// that put the signature elsewhere, texts overwritten, CMS's, modules split over segments): each
// tune extracted at MUSIC, named for its member, and as a SAP file at its rate, stereo for CMS.
TEST_F(ScanVariant, TheArchivesFilesOfEachMemberAreNamedForIt) {
    const auto family = fixturesDir("cmc-family");
    if (!family)
        GTEST_SKIP() << "the archive's SAP files of the CMC family (cmc-family/) are not here";
    const std::map<std::string, std::string> extensions = {{"CMC", ".cmc"}, {"CM3", ".cm3"},
                                                           {"CMR", ".cmr"}, {"DMC", ".dmc"},
                                                           {"CMS", ".cms"}, {"CMC-x3", ".cmc"}};
    // The first file of each member and text; and the two the archive split over segments.
    std::map<std::string, Listed> chosen;
    for (const Listed& r : manifestOf(*family / "MANIFEST.tsv"))
        chosen.emplace(r.variant + ' ' + r.text, r);
    for (const Listed& r : manifestOf(*family / "MANIFEST.tsv"))
        if (r.file.find("Midnight") != std::string::npos ||
            r.file.find("Darkness_Hour") != std::string::npos)
            chosen.emplace(r.file, r);
    ASSERT_GE(chosen.size(), 12u);
    for (const auto& [kind, r] : chosen) {
        SCOPED_TRACE(kind + ": " + r.file);
        ASSERT_TRUE(extensions.contains(r.variant));
        const fs::path file = *family / "saps" / r.file;
        const std::string name = file.stem().string() + '-' + r.music + extensions.at(r.variant);
        const fs::path out = dir / ("tunes " + kind);
        const Outcome tuneFiles = run({"--extract", out.string(), file.string()});
        ASSERT_EQ(tuneFiles.status, 0) << tuneFiles.err;
        EXPECT_EQ(listFolder(out), std::vector<std::string>{name});

        const fs::path sapOut = dir / ("saps " + kind);
        const Outcome saps = run({"--extract", sapOut.string(), "--sap", file.string()});
        ASSERT_EQ(saps.status, 0) << saps.err;
        const std::vector<std::string> sapNames = listFolder(sapOut);
        ASSERT_EQ(sapNames.size(), 1u);
        if (!sapNames[0].ends_with(".sap"))
            continue; // no replay routine found in the file to play it with
        std::vector<std::string> rates, stereo;
        for (const std::string& line : parseSap(readFile(sapOut / sapNames[0])).lines) {
            if (line.starts_with("FASTPLAY"))
                rates.push_back(line);
            if (line == "STEREO")
                stereo.push_back(line);
        }
        EXPECT_EQ(rates, r.fastplay.empty() ? std::vector<std::string>{}
                                            : std::vector<std::string>{"FASTPLAY " + r.fastplay});
        EXPECT_EQ(stereo.size(), r.variant == "CMS" ? 1u : 0u);
    }
}

} // namespace
} // namespace zebrin::test
