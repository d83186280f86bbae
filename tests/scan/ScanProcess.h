// zebrin-scan run as a process, as a user runs it from a shell, and images built for it.
#pragma once

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zebrin::test {

using Bytes = std::vector<std::uint8_t>;

struct Outcome {
    int status = -1; // the exit status; -1 when ended by a signal
    int signal = 0;  // the signal that ended it
    std::string out;
    std::string err;
};

// `arg` quoted for the shell.
std::string quoted(const std::string& arg);
std::string contents(const std::filesystem::path& file);

// Runs zebrin-scan with `args`, its output and errors caught in files in `dir`. `shellBefore` is
// put before the command in the same shell (a `ulimit`, say); `stdinFrom`, when not empty, is
// the file read as standard input.
Outcome runScan(const std::filesystem::path& dir, const std::vector<std::string>& args,
                const std::string& shellBefore = {}, const std::string& stdinFrom = {});

// Starts zebrin-scan with `args` without waiting for it: standard output to `outFd` (or to a
// file in `dir` when -1), standard error to a file in `dir`. waitScan waits for its end.
int startScan(const std::filesystem::path& dir, const std::vector<std::string>& args,
              int outFd = -1);
Outcome waitScan(const std::filesystem::path& dir, int pid);

// The tab-separated rows of a report, split into cells.
std::vector<std::vector<std::string>> rowsOf(const std::string& tabs);

class ScanCommand : public ::testing::Test {
protected:
    void SetUp() override;

    Outcome run(const std::vector<std::string>& args) const { return runScan(dir.path(), args); }

    // A tune file: its load address and its module (the bytes after the 6-byte header).
    std::pair<unsigned, Bytes> tune(const char* name) const;

    // A 64 KiB memory dump (with the 64-byte header an emulator writes before it) holding the
    // tunes at their own addresses, random bytes elsewhere.
    Bytes dumpOf(const std::vector<const char*>& names) const;

    TempDir dir;
    std::filesystem::path tunes, players;
};

inline constexpr const char* kFirst = "dangerouscity_music.cmc"; // $5000
inline constexpr const char* kSecond = "millfork_echo.cmc";      // $A000

} // namespace zebrin::test
