// zebrin-scan in a shell, as users of ripgrep, fd and binwalk expect it to behave.
#include "ArchiveMaker.h"
#include "DiskMaker.h"
#include "ScanProcess.h"
#include "scan/NameText.h"
#include "scan/Report.h"
#include "scan/ReportOutput.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zebrin::test {
namespace {

namespace fs = std::filesystem;

TEST_F(ScanCommand, StandardInputIsReadPlainOrCompressed) {
    const Bytes dump = dumpWith({firstTune()});
    writeFile(dir / "plain.sav", dump);
    writeFile(dir / "packed.sav", gzipped(dump));
    const auto fileRows = rowsOf(run({(dir / "plain.sav").string()}).out);
    ASSERT_EQ(fileRows.size(), 1u);
    for (const char* name : {"plain.sav", "packed.sav"}) {
        SCOPED_TRACE(name);
        const Outcome r = runScan(dir.path(), {"-"}, "", (dir / name).string());
        EXPECT_EQ(r.status, 0) << r.err;
        const auto rows = rowsOf(r.out);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0], "-");
        EXPECT_EQ(std::vector(rows[0].begin() + 1, rows[0].end()),
                  std::vector(fileRows[0].begin() + 1, fileRows[0].end()));
    }
    const Outcome extracted = runScan(dir.path(), {"--extract", (dir / "x").string(), "-"}, "",
                                      (dir / "packed.sav").string());
    EXPECT_EQ(listFolder(dir / "x"),
              std::vector<std::string>{"stdin-" + hex4(firstTune().address) + ".cmc"});
}

// Through a pipe standard input comes in short reads: an image of many of them is read whole, its
// tune found where it lies. Standard input given twice is refused: two files cannot share it.
TEST_F(ScanCommand, StandardInputThroughAPipeAndOnceOnly) {
    Bytes image(std::size_t{3} << 20, 0x00);
    const Bytes& module = secondTune().module;
    const std::size_t at = (std::size_t{5} << 19) + 7;
    std::copy(module.begin(), module.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    writeFile(dir / "big.bin", image);
    // A named pipe that cat writes into, as `cat big.bin | zebrin-scan -` would.
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const Outcome piped = runScan(dir.path(), {"--json", "-"},
                                  "(cat " + quoted((dir / "big.bin").string()) + " > " +
                                      quoted(fifo.string()) + " &)",
                                  fifo.string());
    EXPECT_EQ(piped.status, 0) << piped.err;
    const nlohmann::json rows = nlohmann::json::parse(piped.out);
    ASSERT_EQ(rows.size(), 1u) << piped.out;
    EXPECT_EQ(rows[0].at("offset"), at);

    const Outcome twice = runScan(dir.path(), {"-", "-"}, "", (dir / "big.bin").string());
    EXPECT_EQ(twice.status, 2);
    EXPECT_NE(twice.err.find("standard input can be given once"), std::string::npos) << twice.err;
    EXPECT_EQ(twice.out, "");
}

// With --raw a file is its bytes: one that starts like a gzip stream is no error.
TEST_F(ScanCommand, RawTakesAFileThatLooksCompressedAsItsBytes) {
    Bytes file = {0x1F, 0x8B};
    const Bytes& module = secondTune().module;
    file.insert(file.end(), module.begin(), module.end());
    writeFile(dir / "looks-packed.bin", file);
    const Outcome r = run({"--raw", (dir / "looks-packed.bin").string()});
    EXPECT_EQ(r.err, "");
    const auto rows = rowsOf(r.out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], "2");
    EXPECT_EQ(rows[0][3], "yes");
}

TEST_F(ScanCommand, NamesArePassedOnWhole) {
    const std::string odd = "tab\there\nand\xff.sav";
    writeFile(dir / odd, dumpWith({firstTune()}));
    const std::string longName = std::string(248, 'n') + ".sav.gz"; // 255 bytes
    writeFile(dir / longName, gzipped(dumpWith({secondTune()})));

    const Outcome rows = run({(dir / odd).string()});
    const auto table = rowsOf(rows.out);
    ASSERT_EQ(table.size(), 1u) << "one row, the name escaped in it: " << rows.out;
    EXPECT_EQ(table[0][0], (dir / "tab\\there\\nand\\377.sav").string());

    const Outcome json = run({"--json", "--extract", (dir / "out").string(), (dir / odd).string(),
                              (dir / longName).string()});
    EXPECT_EQ(json.status, 0) << json.err;
    const nlohmann::json doc = nlohmann::json::parse(json.out);
    ASSERT_EQ(doc.size(), 2u);
    // Not UTF-8: the bytes themselves, in base64.
    const std::string bytes = (dir / odd).string();
    EXPECT_EQ(doc[0].at("file"), (nlohmann::json{{"bytes", scan::base64(bytes)}}));
    EXPECT_EQ(doc[0].at("extracted"),
              (nlohmann::json{{"bytes", scan::base64((dir / "out" /
                                                      ("tab\there\nand\xff-" +
                                                       hex4(firstTune().address) + ".cmc"))
                                                         .string())}}));
    EXPECT_EQ(doc[1].at("file"), (dir / longName).string());
    const std::string written = doc[1].at("extracted");
    EXPECT_LE(fs::path(written).filename().string().size(), 255u);
    EXPECT_TRUE(readFile(written) == tuneFile(secondTune()));
}

// A member's name is the archive maker's to choose: a note about it on standard error must not
// reach the terminal as its escape sequences (a title set, the screen cleared).
TEST_F(ScanCommand, NotesEscapeTheNamesTheyCarry) {
    const std::string crafted = "x\033]0;pwned\a\033[2J.atr";
    Bytes cut = makeDos2Disk({{"TUNE.CMC", Bytes(300, 1)}});
    cut.resize(cut.size() - 128); // ends before its last sector: a note
    writeFile(dir / "names.zip", makeZip({{crafted, cut}}));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"--members"}}) {
        std::vector<std::string> all = args;
        all.push_back((dir / "names.zip").string());
        const Outcome r = run(all);
        EXPECT_NE(r.err.find("x\\033]0;pwned\\007\\033[2J.atr/"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\033'), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\a'), std::string::npos) << r.err;
    }
}

TEST_F(ScanCommand, QuietPrintsNothingAndKeepsTheStatus) {
    writeFile(dir / "tune.sav", dumpWith({firstTune()}));
    writeFile(dir / "none.sav", dumpWith({}));
    struct Case {
        std::vector<std::string> files;
        int status;
    };
    for (const Case& c :
         {Case{{"tune.sav"}, 0}, Case{{"none.sav"}, 1}, Case{{"tune.sav", "missing.sav"}, 2}}) {
        std::vector<std::string> args = {"-q"};
        for (const std::string& f : c.files)
            args.push_back((dir / f).string());
        const Outcome r = run(args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(ScanCommand, OptionsAreCheckedByTheParser) {
    writeFile(dir / "-x.sav", dumpWith({firstTune()}));
    for (const char* option : {"--no-such-option", "-x.sav"}) {
        SCOPED_TRACE(option);
        const Outcome r = run({option});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(std::string("not expected: ") + option), std::string::npos) << r.err;
    }
    EXPECT_EQ(run({}).status, 2);
    const Outcome named = runScan(dir.path(), {"--", "-x.sav"}, "cd " + quoted(dir.path()));
    EXPECT_EQ(named.status, 0) << "after --, a file: " << named.err;
}

// On a terminal (here the one `script` gives it): headings over aligned columns, and a last line
// on standard error that sums the run up. A file with only a signature in it, or a real replay
// routine where this machine has one, gives the row before the missing file.
TEST_F(ScanCommand, ATerminalGetsHeadingsAndASummary) {
    if (std::system("command -v script >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no script(1) to give a terminal";
    writeFile(dir / "text.raw", {'x', 'c', 'm', 'c', ' '});
    writeFile(dir / "tune.cmc", tuneFile(secondTune()));
    struct Case {
        fs::path first;
        std::string summary;
    };
    std::vector<Case> cases = {
        {dir / "text.raw",
         "3 files, 1 tune, 0 replay routines, 1 other signature, 1 file not read"}};
    if (const auto routine = realRoutine())
        cases.push_back({*routine, "3 files, 1 tune, 1 replay routine, 1 file not read"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first.string());
        const std::string command = quoted(ZEBRIN_SCAN) + " --raw " + quoted(c.first.string()) +
                                    " " + quoted((dir / "missing").string()) + " " +
                                    quoted((dir / "tune.cmc").string());
        const int status = std::system(("script -qec " + quoted(command) + " /dev/null >" +
                                        quoted((dir / "screen").string()) + " 2>&1 </dev/null")
                                           .c_str());
        EXPECT_EQ(WEXITSTATUS(status), 2) << "a file not read, as script(1) passes it on";
        std::istringstream screen(contents(dir / "screen"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(screen, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
        }
        ASSERT_EQ(lines.size(), 5u) << contents(dir / "screen");
        EXPECT_EQ(lines[0].rfind("FILE ", 0), 0u);
        EXPECT_EQ(lines[1].rfind(c.first.string() + " ", 0), 0u);
        EXPECT_EQ(lines[2], "zebrin-scan: " + (dir / "missing").string() + ": File not found")
            << "in its place among the rows";
        EXPECT_EQ(lines[3].rfind((dir / "tune.cmc").string() + " ", 0), 0u);
        // Right-aligned under their headings: every line ends where the headings end.
        EXPECT_EQ(lines[1].size(), lines[0].size());
        EXPECT_EQ(lines[3].size(), lines[0].size());
        EXPECT_EQ(lines[4], c.summary);
    }
}

// On a terminal: headings, and the file column as wide as the widest name shows.
TEST(Report, ColumnsAlignByDisplayWidth) {
    TempDir dir;
    const int fd = ::open((dir / "rows").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    {
        scan::ReportOutput out(fd);
        scan::Report report(out, scan::Format::Columns, 6);
        report.begin();
        ListedTune first, second;
        first.entry = ImageOffset(76);
        second.entry = ImageOffset(71);
        report.row({"日本.sav", ImageKind::Dump, false}, {&first, ListPosition(12), {}});
        report.row({"ab.sav", ImageKind::Dump, false}, {&second, ListPosition(7), {}});
        report.end();
    }
    ::close(fd);
    std::istringstream lines(contents(dir / "rows"));
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);)
        all.push_back(line);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].rfind("FILE    ", 0), 0u) << all[0];
    // "日本" takes four columns, as "ab" two: the rest of both rows lines up.
    const auto after = [](const std::string& line, const std::string& name) {
        return line.substr(name.size());
    };
    EXPECT_EQ(after(all[1], "日本.sav").size(), after(all[2], "ab.sav").size());
    EXPECT_EQ(after(all[0], "FILE").size(), after(all[2], "ab.sav").size() + 2);
}

} // namespace
} // namespace zebrin::test
