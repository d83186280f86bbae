// zebrin-scan on each kind of file a tune comes in: the kind told by the content or asked for,
// the module's offset in the file, the address the file says it lay at, the tune extracted whole.
#include "ScanProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>

namespace zebrin::test {
namespace {

namespace fs = std::filesystem;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// A binary load segment without the FF FF marker: start, end (inclusive), the bytes.
Bytes segment(unsigned address, const Bytes& bytes) {
    const unsigned end = address + static_cast<unsigned>(bytes.size()) - 1;
    return Bytes{static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
                 static_cast<std::uint8_t>(end), static_cast<std::uint8_t>(end >> 8)} +
           bytes;
}

// The one entry with a module, or null; other entries (a replay routine's text) have none.
nlohmann::json tuneEntry(const nlohmann::json& doc) {
    nlohmann::json found = nullptr;
    for (const nlohmann::json& entry : doc) {
        if (entry.at("module").is_null())
            continue;
        EXPECT_TRUE(found.is_null()) << "one tune only: " << doc.dump();
        found = entry;
    }
    return found;
}

struct Expected {
    std::string kind;
    std::int64_t offset = 0;
    std::optional<std::int64_t> position; // none where the window lists no entry for it
    unsigned address = 0;
    std::string from = "offset";
    bool compressed = false;
};

class ScanKinds : public ScanCommand {
protected:
    // Scans `file` with `options`, then checks its tune's entry, its row and the tune extracted
    // from it, which must be `written` byte for byte.
    void expectTune(const fs::path& file, std::vector<std::string> options, const Expected& e,
                    const Bytes& written) const {
        const fs::path out = dir / "out";
        fs::remove_all(out);
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--json", "--extract", out.string(), file.string()});
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        const nlohmann::json entry = tuneEntry(nlohmann::json::parse(r.out));
        ASSERT_FALSE(entry.is_null()) << r.out;
        EXPECT_EQ(entry.at("kind"), e.kind);
        EXPECT_EQ(entry.at("compression"),
                  e.compressed ? nlohmann::json("gzip") : nlohmann::json(nullptr));
        EXPECT_EQ(entry.at("offset"), e.offset);
        EXPECT_EQ(entry.at("position"),
                  e.position ? nlohmann::json(*e.position) : nlohmann::json(nullptr));
        EXPECT_EQ(entry.at("module").at("address"), e.address);
        EXPECT_EQ(entry.at("module").at("address_from"), e.from);
        EXPECT_EQ(entry.at("module").at("length"), written.size() - 6);
        ASSERT_TRUE(entry.at("extracted").is_string()) << r.err;
        EXPECT_TRUE(readFile(std::string(entry.at("extracted"))) == written)
            << "the tune whole, under a header for its own address";

        // Its row tells the same.
        options.push_back(file.string());
        const Outcome rows = run(options);
        std::size_t tunes = 0;
        for (const auto& cells : rowsOf(rows.out)) {
            ASSERT_EQ(cells.size(), 14u) << rows.out;
            if (cells[3] != "yes")
                continue;
            ++tunes;
            EXPECT_EQ(cells[1], e.position ? std::to_string(*e.position) : "-");
            EXPECT_EQ(cells[4], dollarHex4(e.address));
            EXPECT_EQ(cells[5], e.from);
            EXPECT_EQ(cells[10], e.kind);
            EXPECT_EQ(cells[11], std::to_string(e.offset));
        }
        EXPECT_EQ(tunes, 1u) << rows.out;
    }
};

// A program that a tune comes with: a load file of code (NOPs and an RTS) at $2000.
Bytes program() {
    Bytes code(0x180, 0xEA);
    code.back() = 0x60;
    return loadFile(0x2000, code);
}

// "SAP" and its text lines, as the archive's files start, then a binary load file.
Bytes sapText(unsigned music) {
    return bytesOf("SAP\r\nAUTHOR \"<?>\"\r\nNAME \"<?>\"\r\nDATE \"<?>\"\r\nTYPE C\r\n"
                   "PLAYER 0500\r\nMUSIC " +
                   hex4(music) + "\r\n");
}

// With no option given, each kind of file gives its tune at its own address, extracted whole.
TEST_F(ScanKinds, EachKindGivesTheTuneAtItsOwnAddress) {
    const auto& [address, module] = secondTune();
    const Bytes tune = tuneFile(secondTune());
    const Bytes player = program();
    const Bytes run = {0xE0, 0x02, 0xE1, 0x02, 0x00, 0x05};
    const Bytes sap = sapText(address);
    const auto p = static_cast<std::int64_t>(player.size());
    const auto t = static_cast<std::int64_t>(sap.size());
    const auto a = static_cast<std::int64_t>(address);
    struct Case {
        const char* name;
        Bytes file;
        Expected expected;
    };
    const std::vector<Case> cases = {
        // The window shows a file whose content tells where its bytes lay whole (the position is
        // the offset), a dump after its 64-byte header.
        {"tune.cmc", tune, {"binary", 6, 6, address, "header"}},
        {"program.xex", player + segment(address, module) + run, {"binary", p + 4, p + 4, address}},
        {"marked.xex", player + tune + run, {"binary", p + 6, p + 6, address, "header"}},
        {"music.sap",
         sap + player + segment(address, module),
         {"sap", t + p + 4, t + p + 4, address}},
        {"memory.ram", memoryWith({secondTune()}), {"ram", a, a, address}},
        {"memory.ram.gz",
         gzipped(memoryWith({secondTune()})),
         {"ram", a, a, address, "offset", true}},
        {"state.sav", dumpWith({secondTune()}), {"dump", a + 64, a, address}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir / c.name, c.file);
        expectTune(dir / c.name, {}, c.expected, tune);
    }

    // A module alone, nothing before it: no map, so its patterns tell the address it was made for.
    const PlacedTune alone{0x8400, makeModule({kShortPattern, kShortPattern}, {{0, 1}}, 0x8400)};
    writeFile(dir / "alone.cmc", alone.module);
    expectTune(dir / "alone.cmc", {}, {"raw", 0, std::nullopt, alone.address, "patterns"},
               tuneFile(alone));
}

// The atari800 state files: gzip, the memory at an offset that their parts before it give.
TEST_F(ScanKinds, StateFilesGiveTheirTunesAtTheirAddresses) {
    const auto states = fixturesDir("atari800");
    const auto tunes = fixturesDir();
    if (!states || !tunes)
        GTEST_SKIP() << "the real state files and the tunes they hold are not here";
    struct Case {
        const char* state;
        const char* tune;
        std::int64_t memory; // the unpacked offset of $0000, as the fixtures' notes give it
    };
    for (const Case& c :
         {Case{"dangerouscity_music.a8s", "dangerouscity_music.cmc", 134},
          Case{"dangerouscity_gra.a8s", "dangerouscity_gra.cmc", 134},
          Case{"tebe6502-madpascal_plumkaj.a8s", "tebe6502-madpascal_plumkaj.cmc", 136},
          Case{"wladca_wladca.d1.a8s", "wladca_wladca.cmc", 199}}) {
        SCOPED_TRACE(c.state);
        const fs::path tune = *tunes / "tunes" / c.tune;
        const unsigned address = tuneIn(tune).address;
        const std::int64_t offset = c.memory + address;
        // Shown whole by the window: the position is the offset.
        expectTune(*states / c.state, {}, {"a8s", offset, offset, address, "offset", true},
                   readFile(tune));
    }
}

// A kind asked for is taken where the content is of it; where not, the rules after it in the
// order binary, sap, a8s, ram, dump, raw decide, as they would have without it.
TEST_F(ScanKinds, AKindAskedForIsTakenOrFallsBack) {
    const unsigned address = secondTune().address;
    const Bytes tune = tuneFile(secondTune());
    const auto a = static_cast<std::int64_t>(address);
    writeFile(dir / "tune.cmc", tune);
    writeFile(dir / "memory.ram", memoryWith({secondTune()}));
    writeFile(dir / "state.sav", dumpWith({secondTune()}));
    struct Case {
        const char* file;
        std::vector<std::string> options;
        Expected expected;
    };
    const std::vector<Case> cases = {
        // Taken: raw maps nothing, so the tune file's header gives the address, the bytes
        // before the module counted.
        {"tune.cmc", {"--as", "raw"}, {"raw", 6, 6, address, "header"}},
        {"tune.cmc", {"--raw"}, {"raw", 6, 6, address, "header"}},
        {"tune.cmc", {"--as", "binary"}, {"binary", 6, 6, address, "header"}},
        // Taken though the content shows another kind: a RAM dump read as a dump puts its
        // bytes 64 lower, where the module's own pointers do not fit it.
        {"memory.ram", {"--as", "dump"}, {"dump", a, a - 64, address, "patterns"}},
        // Falling back: no SAP text, no state file, so the rules after them.
        {"tune.cmc", {"--as", "sap"}, {"raw", 6, std::nullopt, address, "header"}},
        {"state.sav", {"--as", "ram"}, {"dump", a + 64, a, address}},
        {"memory.ram", {"--as", "a8s"}, {"ram", a, a, address}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.options.back());
        expectTune(dir / c.file, c.options, c.expected, tune);
    }

    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{"--as", "disk"}, {"--raw", "--as", "dump"}}) {
        SCOPED_TRACE(wrong.back());
        std::vector<std::string> args = wrong;
        args.push_back((dir / "tune.cmc").string());
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err, "");
    }
}

} // namespace
} // namespace zebrin::test

namespace zebrin::test {
namespace {

// A tune file archived short: the row's module says it is not complete and which pattern its
// song plays that is not all there.
TEST_F(ScanCommand, AnIncompleteTuneSaysWhichPatternsAreMissing) {
    const PlacedTune& tune = firstTune();
    const Bytes cut(tune.module.begin(), tune.module.end() - 2);
    writeFile(dir / "short.cmc", loadFile(tune.address, cut));
    const Outcome r = run({"--json", (dir / "short.cmc").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json module = tuneEntry(nlohmann::json::parse(r.out)).at("module");
    EXPECT_EQ(module.at("length"), cut.size());
    EXPECT_EQ(module.at("complete"), false);
    EXPECT_EQ(module.at("missing"), nlohmann::json::array({2}));

    writeFile(dir / "whole.cmc", tuneFile(tune));
    const Outcome whole = run({"--json", (dir / "whole.cmc").string()});
    const nlohmann::json all = tuneEntry(nlohmann::json::parse(whole.out)).at("module");
    EXPECT_EQ(all.at("complete"), true);
    EXPECT_EQ(all.at("missing"), nlohmann::json::array());
}

} // namespace
} // namespace zebrin::test

namespace zebrin::test {
namespace {

// A file of a disk image's size that holds no file system is a file as it lies: its tunes are
// found, though its size first made it look like a disk.
TEST_F(ScanCommand, AFileOfADisksSizeThatIsNoDiskIsScannedAsItLies) {
    Bytes file = memoryWith({});
    file.resize(720 * 128); // an XFD's size
    const PlacedTune low{0x4000, firstTune().module};
    std::copy(low.module.begin(), low.module.end(), file.begin() + low.address);
    writeFile(dir / "plain.bin", file);
    const Outcome r = run({"--json", (dir / "plain.bin").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json entry = tuneEntry(nlohmann::json::parse(r.out));
    ASSERT_FALSE(entry.is_null()) << r.out;
    EXPECT_TRUE(entry.at("member").is_null());
    EXPECT_EQ(entry.at("offset"), low.address);
    EXPECT_EQ(entry.at("module").at("length"), low.module.size());
}

// "ustar" where a tar header has it does not make a tar: a program whose code holds it is the
// program it is, its tune found. And an archive that does not open is scanned as it lies, with a
// note, not refused.
TEST_F(ScanCommand, WhatLooksLikeAnArchiveAndIsNoneIsScannedAsItLies) {
    Bytes code(400, 0xEA);
    const std::string ustar = "ustar";
    std::copy(ustar.begin(), ustar.end(), code.begin() + 257 - 6);
    const PlacedTune& tune = secondTune();
    writeFile(dir / "game.com",
              Bytes{0xFF, 0xFF} + segment(0x2000, code) + segment(tune.address, tune.module));
    Bytes sevenZip = bytesOf("7z\xBC\xAF\x27\x1C");
    sevenZip = sevenZip + Bytes(20, 0) + tune.module;
    writeFile(dir / "broken.7z", sevenZip);
    for (const char* name : {"game.com", "broken.7z"}) {
        SCOPED_TRACE(name);
        const Outcome r = run({"--json", (dir / name).string()});
        ASSERT_EQ(r.status, 0) << r.err;
        const nlohmann::json entry = tuneEntry(nlohmann::json::parse(r.out));
        ASSERT_FALSE(entry.is_null()) << r.out;
        EXPECT_EQ(entry.at("module").at("length"), tune.module.size());
        EXPECT_EQ(r.err.find("not read as a 7z archive") != std::string::npos,
                  std::string(name) == "broken.7z")
            << r.err;
    }
}

} // namespace
} // namespace zebrin::test
