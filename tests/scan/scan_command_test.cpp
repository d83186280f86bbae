// zebrin-scan run as a process, as a user runs it, on images built from the real tunes.
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>

namespace zebrin::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string quoted(const std::string& arg) {
    std::string q = "'";
    for (const char c : arg)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ScanCommand : public ::testing::Test {
protected:
    void SetUp() override {
        const auto dir = fixturesDir();
        if (!dir)
            GTEST_SKIP() << "the real tunes are not here";
        tunes = *dir / "tunes";
        players = *dir / "players";
    }

    Outcome run(const std::vector<std::string>& args) const {
        std::string command = quoted(ZEBRIN_SCAN);
        for (const std::string& a : args)
            command += ' ' + quoted(a);
        command += " >" + quoted((dir / "out").string()) + " 2>" + quoted((dir / "err").string());
        const int raw = std::system(command.c_str());
        Outcome r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = contents(dir / "out");
        r.err = contents(dir / "err");
        fs::remove(dir / "out");
        fs::remove(dir / "err");
        return r;
    }

    // A tune file: its load address and its module (the bytes after the 6-byte header).
    std::pair<unsigned, Bytes> tune(const char* name) const {
        const Bytes file = readFile(tunes / name);
        return {file[2] | file[3] << 8u, Bytes(file.begin() + 6, file.end())};
    }

    // A 64 KiB memory dump (with the 64-byte header an emulator writes before it) holding the
    // tunes at their own addresses, random bytes elsewhere.
    Bytes dumpOf(const std::vector<const char*>& names) const {
        Bytes memory(0x10000);
        std::mt19937 random(11);
        for (auto& b : memory)
            b = static_cast<std::uint8_t>(random() % 0x60); // no stray signatures
        for (const char* name : names) {
            const auto [address, module] = tune(name);
            std::copy(module.begin(), module.end(), memory.begin() + address);
        }
        Bytes file(64 + memory.size(), 0);
        std::copy(memory.begin(), memory.end(), file.begin() + 64);
        return file;
    }

    static std::vector<std::vector<std::string>> rows(const std::string& tabs) {
        std::vector<std::vector<std::string>> all;
        std::istringstream lines(tabs);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> cells;
            std::istringstream fields(line);
            for (std::string cell; std::getline(fields, cell, '\t');)
                cells.push_back(cell);
            all.push_back(cells);
        }
        return all;
    }

    TempDir dir;
    fs::path tunes, players;
};

constexpr const char* kFirst = "dangerouscity_music.cmc"; // $5000
constexpr const char* kSecond = "millfork_echo.cmc";      // $A000

TEST_F(ScanCommand, ADumpWithTwoTunesGivesTwoRowsAndExtractsBothWhole) {
    writeFile(dir / "game-state.sav", dumpOf({kFirst, kSecond}));
    fs::create_directory(dir / "out-tunes");
    const Outcome r =
        run({"--extract", (dir / "out-tunes").string(), (dir / "game-state.sav").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto table = rows(r.out);
    ASSERT_EQ(table.size(), 3u) << r.out;
    EXPECT_EQ(table[0][0], "FILE");
    for (const auto& [row, name] : {std::pair{1, kFirst}, std::pair{2, kSecond}}) {
        SCOPED_TRACE(name);
        const auto [address, module] = tune(name);
        const auto& cells = table[static_cast<std::size_t>(row)];
        ASSERT_EQ(cells.size(), 10u);
        EXPECT_EQ(cells[1], std::to_string(address));
        EXPECT_EQ(cells[3], "yes");
        EXPECT_EQ(cells[5], "offset");
        EXPECT_EQ(cells[6], std::to_string(module.size()));
        char extracted[64];
        std::snprintf(extracted, sizeof extracted, "game-state-$%04X.cmc", address);
        EXPECT_TRUE(readFile(dir / "out-tunes" / extracted) == readFile(tunes / name))
            << "the tune's own file, byte for byte";
        EXPECT_NE(r.err.find(extracted), std::string::npos) << r.err;
    }
    EXPECT_EQ(listFolder(dir / "out-tunes").size(), 2u);

    // Outcome again: the files there are kept, unless --force.
    writeFile(dir / "out-tunes" / "game-state-$5000.cmc", {1, 2, 3});
    const Outcome again =
        run({"--extract", (dir / "out-tunes").string(), (dir / "game-state.sav").string()});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(readFile(dir / "out-tunes" / "game-state-$5000.cmc"), (Bytes{1, 2, 3}));
    EXPECT_NE(again.err.find("not replaced"), std::string::npos) << again.err;
    const Outcome forced = run(
        {"--force", "--extract", (dir / "out-tunes").string(), (dir / "game-state.sav").string()});
    EXPECT_EQ(forced.status, 0);
    EXPECT_TRUE(readFile(dir / "out-tunes" / "game-state-$5000.cmc") == readFile(tunes / kFirst));
}

TEST_F(ScanCommand, TheReplayRoutineIsASignatureWithoutAModule) {
    const Outcome r =
        run({"--raw", (players / "wudsn-jhv2002_devil-main-cmc-replay0500.prg").string()});
    EXPECT_EQ(r.status, 1) << "no tune found";
    const auto table = rows(r.out);
    ASSERT_EQ(table.size(), 2u) << r.out;
    EXPECT_EQ(table[1][1], "24");
    EXPECT_EQ(table[1][3], "no");
}

// A tune file taken whole: the module lies after its header, whose start word is its address.
TEST_F(ScanCommand, RawTuneFileFindsTheTuneAtItsHeadersAddress) {
    const Outcome r = run({"--raw", "--json", (tunes / kSecond).string()});
    EXPECT_EQ(r.status, 0);
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    ASSERT_TRUE(doc.is_array());
    ASSERT_EQ(doc.size(), 1u);
    const nlohmann::json& row = doc[0];
    EXPECT_EQ(row.at("file"), (tunes / kSecond).string());
    EXPECT_EQ(row.at("position"), 6);
    const nlohmann::json& module = row.at("module");
    EXPECT_EQ(module.at("address"), 0xA000);
    EXPECT_EQ(module.at("address_from"), "header");
    EXPECT_EQ(module.at("length"), tune(kSecond).second.size());
    for (const char* key : {"tempo", "patterns", "songs"})
        EXPECT_TRUE(module.at(key).is_number_integer()) << key;
}

TEST_F(ScanCommand, ACompressedDumpGivesTheRowsOfThePlainOne) {
    const Bytes dump = dumpOf({kFirst});
    writeFile(dir / "plain.sav", dump);
    writeFile(dir / "packed.sav", gzipped(dump));
    const Outcome plain = run({"--json", (dir / "plain.sav").string()});
    const Outcome packed = run({"--json", (dir / "packed.sav").string()});
    EXPECT_EQ(packed.status, 0) << packed.err;
    nlohmann::json a = nlohmann::json::parse(plain.out), b = nlohmann::json::parse(packed.out);
    ASSERT_EQ(a.size(), 1u);
    a[0].erase("file");
    b[0].erase("file");
    EXPECT_EQ(a, b);
}

// A file that cannot be read is reported with the window's text; the others are still scanned.
TEST_F(ScanCommand, UnreadableFilesAreReportedAndTheRestScanned) {
    Bytes damaged = gzipped(dumpOf({kFirst}));
    damaged[damaged.size() / 2] ^= 0x5A;
    writeFile(dir / "damaged.gz", damaged);
    writeFile(dir / "good.sav", dumpOf({kSecond}));
    const Outcome r = run({(dir / "damaged.gz").string(), (dir / "missing.sav").string(),
                           (dir / "good.sav").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find((dir / "damaged.gz").string() + ": The compressed file is damaged"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find((dir / "missing.sav").string() + ": File not found"), std::string::npos)
        << r.err;
    const auto table = rows(r.out);
    ASSERT_EQ(table.size(), 2u) << r.out;
    EXPECT_EQ(table[1][0], (dir / "good.sav").string());
    EXPECT_EQ(table[1][4], "$A000");

    EXPECT_EQ(run({"--no-such-option", (dir / "good.sav").string()}).status, 2);
    EXPECT_EQ(run({}).status, 2);
}

TEST_F(ScanCommand, FoldersAreScannedWithRecursiveInNameOrder) {
    fs::create_directories(dir / "games" / "b");
    writeFile(dir / "games" / "b" / "two.sav", dumpOf({kSecond}));
    writeFile(dir / "games" / "a.sav", dumpOf({kFirst}));
    const Outcome without = run({(dir / "games").string()});
    EXPECT_EQ(without.status, 2);
    const Outcome r = run({"-r", (dir / "games").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto table = rows(r.out);
    ASSERT_EQ(table.size(), 3u) << r.out;
    EXPECT_EQ(table[1][0], (dir / "games" / "a.sav").string());
    EXPECT_EQ(table[2][0], (dir / "games" / "b" / "two.sav").string());
}

} // namespace
} // namespace zebrin::test
