// zebrin-scan run as a process, as a user runs it from a shell, and images built for it.
#pragma once

#include "ModuleMaker.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zebrin::test {

using Bytes = std::vector<std::uint8_t>;

struct Outcome {
    int status = -1; // the exit status; -1 when ended by a signal
    int signal = 0;  // the signal that ended it
    std::string out;
    std::string err;
};

// Four hex digits, as names and rows show an address.
std::string hex4(unsigned value);
// "$" and hex4: an address as the rows show it.
std::string dollarHex4(unsigned value);

// `arg` quoted for the shell.
std::string quoted(const std::string& arg);
std::string contents(const std::filesystem::path& file);

// Runs zebrin-scan (or `program`, a copy of it) with `args`, its output and errors caught in
// files in `dir`. `shellBefore` is put before the command in the same shell (a `ulimit`, say);
// `stdinFrom`, when not empty, is the file read as standard input.
Outcome runScan(const std::filesystem::path& dir, const std::vector<std::string>& args,
                const std::string& shellBefore = {}, const std::string& stdinFrom = {},
                const std::filesystem::path& program = ZEBRIN_SCAN);

// A copy of zebrin-scan in `dir`, for a child that gives up root: `dir` is handed to it, while
// the build may lie where only root may go (a clone in /root, or in a folder of mktemp -d).
std::filesystem::path copyOfScan(const std::filesystem::path& dir);

// Starts zebrin-scan with `args` without waiting for it: standard output to `outFd` (or to a
// file in `dir` when -1), standard error to a file in `dir`. waitScan waits for its end.
int startScan(const std::filesystem::path& dir, const std::vector<std::string>& args,
              int outFd = -1);
Outcome waitScan(const std::filesystem::path& dir, int pid);

// Whether this build runs under a sanitizer, which reserves terabytes of address space: no
// `ulimit -v` can hold it.
bool underSanitizer();

// The tab-separated rows of a report, split into cells.
std::vector<std::vector<std::string>> rowsOf(const std::string& tabs);

class ScanCommand : public ::testing::Test {
protected:
    Outcome run(const std::vector<std::string>& args) const { return runScan(dir.path(), args); }

    TempDir dir;
};

// The tunes that the images of these tests hold, made for them: three patterns at $5000, and
// four at $A000, so that each is told from the other by its address and its length.
const PlacedTune& firstTune();
const PlacedTune& secondTune();

// The tune in a tune file: its load address, and its module after the 6-byte header.
PlacedTune tuneIn(const std::filesystem::path& file);

// A real replay routine (at $0500), as a program file holds it, when this machine has one.
std::optional<std::filesystem::path> realRoutine();

} // namespace zebrin::test
