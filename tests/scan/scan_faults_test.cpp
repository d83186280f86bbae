// zebrin-scan under hostile input and in a shell: memory limits, links at the names it writes,
// a reader that goes away, a full output, folders it may not read, signals, runs side by side.
#include "ScanProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zebrin::test {
namespace {

namespace fs = std::filesystem;

// `ulimit -v` counts in KiB, so 150 MiB becomes "ulimit -v 153600". The text goes to runScan as
// `shellBefore`, so the limit binds the shell that starts the scan and leaves this test process
// alone.
std::string limitMemory(std::uint64_t mib) {
    return "ulimit -v " + std::to_string(mib * 1024);
}

// Counts newline characters, so a last line without one is not counted.
std::size_t lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// rfind with position 0 can match at the start of the name alone, which makes it a prefix test.
std::vector<std::string> temporaryFiles(const fs::path& folder) {
    std::vector<std::string> found;
    for (const std::string& name : listFolder(folder))
        if (name.rfind(".zebrin-", 0) == 0)
            found.push_back(name);
    return found;
}

// Every row streams out as its file is done, at a small cost each: an image that is nothing but
// signatures scans to its end within a memory limit that its rows built first would pass.
TEST(ScanLimits, AnImageFullOfSignaturesStaysWithinMemory) {
    if (underSanitizer())
        GTEST_SKIP() << "no address-space limit under a sanitizer";
    TempDir dir;
    std::string text;
    // At four bytes each, these make an image of 1,000,000 bytes with a signature at every fourth
    // offset.
    constexpr std::size_t kSignatures = 250'000;
    for (std::size_t i = 0; i < kSignatures; ++i)
        text += "cmc ";
    const Bytes image(text.begin(), text.end());
    writeFile(dir / "full.raw", image);
    writeFile(dir / "full.gz", gzipped(image));
    const Outcome plain =
        runScan(dir.path(), {"--raw", "-j", "2", (dir / "full.raw").string()}, limitMemory(150));
    EXPECT_EQ(plain.err, "");
    // Status 1, although rows are printed: a signature without a module is not a tune.
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(lines(plain.out), kSignatures);
    // No --raw this time, as that would search the packed bytes. The limit now has to hold the
    // unpacking too.
    const Outcome unpacked =
        runScan(dir.path(), {"-j", "2", (dir / "full.gz").string()}, limitMemory(150));
    EXPECT_EQ(unpacked.err, "");
    EXPECT_EQ(lines(unpacked.out), kSignatures) << "the first 64 bytes searched too";
}

// Large files on many jobs share one memory budget: each waits for memory rather than failing.
TEST(ScanLimits, JobsShareTheMemory) {
    if (underSanitizer())
        GTEST_SKIP() << "no address-space limit under a sanitizer";
    TempDir dir;
    std::vector<std::string> args = {"-j", "4"};
    // Held whole at the same time, four files of 100 MiB would take 400 MiB, more than the 340 MiB
    // allowed below.
    for (int i = 0; i < 4; ++i) {
        const fs::path file = dir / ("big-" + std::to_string(i) + ".sav");
        { std::ofstream(file, std::ios::binary).put('\0'); }
        fs::resize_file(file, std::uint64_t{100} << 20); // sparse: quick to make and to read
        args.push_back(file.string());
    }
    const Outcome r = runScan(dir.path(), args, limitMemory(340));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1) << "every file read, none with a tune";
}

// Threads that cannot be started leave the work to those that were.
TEST(ScanLimits, ThreadsThatCannotStartAreNoFailure) {
    if (underSanitizer())
        GTEST_SKIP() << "no address-space limit under a sanitizer";
    TempDir dir;
    // Each thread's stack reserves address space: at 8 MiB, a common default, the 400 MiB below
    // have room for fewer than 50 threads. 300 files keep more jobs than that in demand.
    std::vector<std::string> args = {"-j", "1024", "--raw"};
    for (int i = 0; i < 300; ++i) {
        const fs::path file = dir / (std::to_string(i) + ".raw");
        // One signature at offset 1 in each file, so a file that no thread took up would show as a
        // missing row.
        writeFile(file, {'x', 'c', 'm', 'c', ' '});
        args.push_back(file.string());
    }
    const Outcome r = runScan(dir.path(), args, limitMemory(400));
    // An exception that nobody catches, such as the one std::thread throws when it cannot start,
    // ends the process by SIGABRT and would show here.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(lines(r.out), 300u);
}

// Goes past runScan, which catches standard output in a file: every write to /dev/full fails as on
// a full disk. `exec` puts the program in the shell's place, so the status is its own.
TEST(ScanOutput, AFailedReportIsAnError) {
    TempDir dir;
    writeFile(dir / "image.raw", {'c', 'm', 'c', ' '});
    const int status = std::system(("exec '" + std::string(ZEBRIN_SCAN) + "' --raw '" +
                                    (dir / "image.raw").string() + "' >/dev/full 2>'" +
                                    (dir / "err").string() + "'")
                                       .c_str());
    // std::system returns a wait status, from which the exit code must be taken: on Linux an exit
    // with 2 comes back as 512.
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(contents(dir / "err"), "zebrin-scan: standard output: Disk full\n");
}

TEST(ScanInputs, FilesAndFoldersThatAreNoImagesAreSaidSo) {
    TempDir dir;
    writeFile(dir / "empty.sav", {});
    // Nobody writes to this pipe, so a plain blocking open for reading would hang the test instead
    // of failing it.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // Each link names the other, relative to their folder, so following either has no end. The
    // first may be made before its target exists.
    fs::create_symlink("loop-b", dir / "loop-a");
    fs::create_symlink("loop-a", dir / "loop-b");
    const Outcome empty = runScan(dir.path(), {(dir / "empty.sav").string()});
    EXPECT_EQ(empty.status, 1) << "a file without a tune: " << empty.err;
    EXPECT_EQ(empty.err, "");
    struct Case {
        fs::path path;
        const char* error;
    };
    for (const Case& c :
         {Case{dir / "pipe", "Not a regular file"}, Case{"/dev/zero", "Not a regular file"},
          Case{dir / "loop-a", "Too many levels of symbolic links"}}) {
        // symlink_status looks at the link itself. Plain fs::exists would follow the loop and
        // throw.
        if (!fs::exists(fs::symlink_status(c.path)))
            continue; // a system without the device
        const Outcome r = runScan(dir.path(), {c.path.string()});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "zebrin-scan: " + c.path.string() + ": " + c.error + "\n");
    }
}

// As another user than root, for whom every folder is readable; a copy of the program, as that
// user may not reach the build.
TEST(ScanInputs, FoldersThatCannotBeReadAreReported) {
    TempDir dir;
    fs::create_directories(dir / "games" / "locked");
    writeFile(dir / "games" / "locked" / "hidden.sav", {1});
    writeFile(dir / "games" / "open.raw", {'c', 'm', 'c', ' '});
    const fs::path program = copyOfScan(dir.path());
    expectInChild(dir.path(), ChildRights::Unprivileged, [&] {
        // Done in the child, which must own the folder to change its mode.
        fs::permissions(dir / "games" / "locked", fs::perms::none);
        TempDir out;
        const fs::path games = dir / "games", locked = games / "locked";
        // The locked folder is met during the walk here, and given on the command line in the next
        // run. Both must end in the same message and status 2.
        const Outcome below = runScan(out.path(), {"-r", "--raw", games.string()}, {}, {}, program);
        EXPECT_EQ(below.status, 2);
        EXPECT_EQ(below.err, "zebrin-scan: " + locked.string() + ": File access denied\n");
        EXPECT_EQ(rowsOf(below.out).size(), 1u) << "the rest is scanned";
        const Outcome given = runScan(out.path(), {"-r", locked.string()}, {}, {}, program);
        EXPECT_EQ(given.status, 2);
        EXPECT_EQ(given.err, "zebrin-scan: " + locked.string() + ": File access denied\n");
        // Gives the rights back so that the tree can be removed: deleting hidden.sav needs write
        // and search rights on its folder.
        fs::permissions(locked, fs::perms::owner_all);
    });
}

TEST_F(ScanCommand, ExtractingWritesNothingThroughALink) {
    writeFile(dir / "city.sav", dumpWith({firstTune(), secondTune()}));
    const std::string first = "city-" + hex4(firstTune().address) + ".cmc";
    const std::string second = "city-" + hex4(secondTune().address) + ".cmc";
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "elsewhere");
    writeFile(dir / "elsewhere" / "precious", {7});
    // One link leads to a file that exists and the other to none, since an ordinary creating open
    // would overwrite through the first and create "created" through the second.
    fs::create_symlink(dir / "elsewhere" / "precious", dir / "out" / first);
    fs::create_symlink(dir / "elsewhere" / "created", dir / "out" / second);
    const Outcome kept = run({"--extract", (dir / "out").string(), (dir / "city.sav").string()});
    EXPECT_EQ(kept.status, 0);
    EXPECT_NE(kept.err.find(first + ": exists, not replaced"), std::string::npos) << kept.err;
    // --force has to replace the links themselves with regular files and leave what they point to
    // untouched.
    const Outcome forced =
        run({"--force", "--extract", (dir / "out").string(), (dir / "city.sav").string()});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(listFolder(dir / "elsewhere"), std::vector<std::string>{"precious"});
    EXPECT_EQ(readFile(dir / "elsewhere" / "precious"), Bytes{7});
    for (const std::string& name : {first, second})
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "out" / name))) << name;
    EXPECT_TRUE(readFile(dir / "out" / first) == tuneFile(firstTune()));
}

// `zebrin-scan --extract DIR ... | head -1`: the reader has gone before the first row.
TEST_F(ScanCommand, EveryTuneIsExtractedWhenTheReaderHasGone) {
    std::vector<std::string> args = {"--extract", (dir / "out").string()};
    for (int i = 0; i < 3; ++i) {
        const fs::path file = dir / ("game" + std::to_string(i) + ".sav");
        writeFile(file, dumpWith({firstTune(), secondTune()}));
        args.push_back(file.string());
    }
    // The read end is closed before the scan starts, so its first write to standard output already
    // finds no reader.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    const int pid = startScan(dir.path(), args, ends[1]);
    ::close(ends[1]);
    ASSERT_GT(pid, 0);
    const Outcome r = waitScan(dir.path(), pid);
    // SIGPIPE, whose default action ends a process, must not stop the extraction.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(listFolder(dir / "out").size(), 6u) << r.err;
}

TEST_F(ScanCommand, ASignalLeavesNoTemporaryFile) {
    // 400 files with two tunes each give 800 extractions, to keep the run busy until the signal
    // comes.
    std::vector<std::string> args = {"-j", "2", "--extract", (dir / "out").string()};
    fs::create_directories(dir / "in");
    for (int i = 0; i < 400; ++i) {
        const fs::path file = dir / "in" / ("game" + std::to_string(i) + ".sav");
        writeFile(file, dumpWith({firstTune(), secondTune()}));
        args.push_back(file.string());
    }
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        // Without this the second round would find the first one's tunes and keep them instead of
        // writing.
        fs::remove_all(dir / "out");
        const int pid = startScan(dir.path(), args);
        ASSERT_GT(pid, 0);
        // Signalled once it is writing tunes: the first line on standard error says so.
        const auto started = [&] {
            // The file may not exist yet. The size is then meaningless, so `ec` is tested before
            // it.
            std::error_code ec;
            const auto size = fs::file_size(dir / ".scan-err", ec);
            return !ec && size > 0;
        };
        while (!started())
            std::this_thread::yield();
        ::kill(pid, sig);
        const Outcome r = waitScan(dir.path(), pid);
        if (r.signal == 0)
            GTEST_SKIP() << "the run ended before the signal";
        // The run must end by the signal itself, not by an exit status of its own.
        EXPECT_EQ(r.signal, sig);
        // Finished tunes may stay in the folder; names starting with ".zebrin-" may not.
        EXPECT_EQ(temporaryFiles(dir / "out"), std::vector<std::string>{});
    }
}

// Two runs into one folder at once say what one after the other says.
TEST_F(ScanCommand, RunsSideBySideKeepEachOthersFiles) {
    std::vector<std::string> args = {"--extract", (dir / "out").string()};
    for (int i = 0; i < 40; ++i) {
        const fs::path file = dir / ("game" + std::to_string(i) + ".sav");
        writeFile(file, dumpWith({firstTune(), secondTune()}));
        args.push_back(file.string());
    }
    // Each run catches its output in its own folder, while both extract the same names into "out".
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    // Both are started before either is waited for, so that they overlap.
    const int first = startScan(dir / "a", args), second = startScan(dir / "b", args);
    const Outcome a = waitScan(dir / "a", first), b = waitScan(dir / "b", second);
    for (const Outcome* r : {&a, &b}) {
        EXPECT_EQ(r->status, 0);
        EXPECT_EQ(r->err.find("I/O error"), std::string::npos) << r->err;
    }
    // One line for each of the 80 tunes from each run, whether written or kept: 160 together.
    EXPECT_EQ(lines(a.err) + lines(b.err), 2 * 80u);
    // 40 files with two tunes each. A run that finds a name taken by the other keeps that file and
    // adds no "-2" beside it.
    EXPECT_EQ(listFolder(dir / "out").size(), 80u);
}

TEST_F(ScanCommand, AFailedExtractionFailsAndSameNamesGetTheirOwn) {
    fs::create_directories(dir / "one");
    fs::create_directories(dir / "two");
    writeFile(dir / "one" / "game.sav", dumpWith({firstTune()}));
    writeFile(dir / "two" / "game.sav", dumpWith({firstTune()}));
    const std::string name = "game-" + hex4(firstTune().address);
    const Outcome r = run({"--extract", (dir / "out").string(), (dir / "one" / "game.sav").string(),
                           (dir / "two" / "game.sav").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    // Within one run the second "game" gets a new name instead of being dropped. The "-2" name
    // stands first because '-' sorts before '.'.
    EXPECT_EQ(listFolder(dir / "out"), (std::vector<std::string>{name + "-2.cmc", name + ".cmc"}));

    writeFile(dir / "a-file", {1});
    const Outcome noFolder =
        run({"--extract", (dir / "a-file").string(), (dir / "one" / "game.sav").string()});
    EXPECT_EQ(noFolder.status, 2);
    EXPECT_EQ(noFolder.err, "zebrin-scan: " + (dir / "a-file").string() + ": Not a folder\n");

    // A folder at the tune's own name cannot be replaced by a file. It counts as a failure with
    // status 2, unlike an existing file, which is kept with status 0.
    fs::create_directories(dir / "blocked" / (name + ".cmc"));
    const Outcome failed =
        run({"--extract", (dir / "blocked").string(), (dir / "one" / "game.sav").string()});
    EXPECT_EQ(failed.status, 2);
    EXPECT_NE(failed.err.find(name + ".cmc: File access denied"), std::string::npos) << failed.err;
}

} // namespace
} // namespace zebrin::test
