/*
 * Runs the scan program as a child process for the tests, and supplies the tunes and parsing they
 * check it with. A run either goes through the shell and is waited for at once, or is spawned
 * directly and collected later by its pid. Both ways pass output through the same two files in the
 * test's directory, so runs that overlap need a directory each.
 */
#include "ScanProcess.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace zebrin::test {

namespace fs = std::filesystem;

std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

std::string dollarHex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "$%04X", value);
    return text;
}

// A single quote closes the quoting, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string quoted(const std::string& arg) {
    std::string q = "'";
    for (const char c : arg)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A file that can't be opened gives an empty string.
std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program, its arguments and the file names are quoted, but shellBefore goes in as shell text,
// and the program runs after it whatever its status.
Outcome runScan(const fs::path& dir, const std::vector<std::string>& args,
                const std::string& shellBefore, const std::string& stdinFrom,
                const fs::path& program) {
    std::string command = quoted(program.string());
    for (const std::string& a : args)
        command += ' ' + quoted(a);
    command +=
        " >" + quoted((dir / ".scan-out").string()) + " 2>" + quoted((dir / ".scan-err").string());
    if (!stdinFrom.empty())
        command += " <" + quoted(stdinFrom);
    if (!shellBefore.empty())
        command = shellBefore + "; " + command;
    // Run by sh, which reports a child ended by a signal as 128 + the signal.
    const int raw = std::system(("exec 2>/dev/null; " + command).c_str());
    Outcome r;
    if (WIFSIGNALED(raw)) {
        r.signal = WTERMSIG(raw);
    } else if (WIFEXITED(raw) && WEXITSTATUS(raw) > 128) {
        // Status 139 becomes signal 11; 128 itself stays a status.
        r.signal = WEXITSTATUS(raw) - 128;
    } else if (WIFEXITED(raw)) {
        r.status = WEXITSTATUS(raw);
    }
    r.out = contents(dir / ".scan-out");
    r.err = contents(dir / ".scan-err");
    // Removed only once read, so that the directory is left without the capture files.
    fs::remove(dir / ".scan-out");
    fs::remove(dir / ".scan-err");
    return r;
}

fs::path copyOfScan(const fs::path& dir) {
    const fs::path copy = dir / "zebrin-scan";
    fs::copy_file(ZEBRIN_SCAN, copy, fs::copy_options::overwrite_existing);
    return copy;
}

// Returns without waiting: the pid, or -1 if the spawn failed. With an outFd, standard output goes
// there and .scan-out is not written.
int startScan(const fs::path& dir, const std::vector<std::string>& args, int outFd) {
    std::vector<std::string> all{ZEBRIN_SCAN};
    all.insert(all.end(), args.begin(), args.end());
    // These point into the strings of all, which must not change until the spawn is done.
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, (dir / ".scan-out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / ".scan-err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, ZEBRIN_SCAN, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

// The pid must be a started child's, not startScan's -1, which waitpid takes as any child. The
// capture files stay, unlike in runScan.
Outcome waitScan(const fs::path& dir, int pid) {
    int raw = 0;
    Outcome r;
    if (::waitpid(pid, &raw, 0) != pid)
        return r;
    if (WIFSIGNALED(raw))
        r.signal = WTERMSIG(raw);
    else if (WIFEXITED(raw))
        r.status = WEXITSTATUS(raw);
    r.out = contents(dir / ".scan-out");
    r.err = contents(dir / ".scan-err");
    return r;
}

// An empty line gives a row without cells, and a tab at a line's end adds no empty cell.
std::vector<std::vector<std::string>> rowsOf(const std::string& tabs) {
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

const PlacedTune& firstTune() {
    static const PlacedTune tune{
        0x5000, makeModule({kShortPattern, {note(3), pause(8), kEnd}, kShortPattern}, {{0, 1}, {2}},
                           0x5000)};
    return tune;
}

const PlacedTune& secondTune() {
    static const PlacedTune tune{0xA000,
                                 makeModule({{0x01, note(7), pause(2), note(9), pause(20), kEnd},
                                             kShortPattern,
                                             {note(12), note(14), pause(6), kEnd},
                                             kShortPattern},
                                            {{0, 1, 2}, {3}}, 0xA000)};
    return tune;
}

// Skips the six header bytes, which the file must have; bytes 2 and 3 are the address, low byte
// first: 00 50 is $5000.
PlacedTune tuneIn(const fs::path& file) {
    const Bytes bytes = readFile(file);
    return {static_cast<std::uint16_t>(bytes[2] | bytes[3] << 8u),
            Bytes(bytes.begin() + 6, bytes.end())};
}

std::optional<fs::path> realRoutine() {
    const auto fixtures = fixturesDir();
    if (!fixtures)
        return std::nullopt;
    return *fixtures / "players" / "wudsn-jhv2002_devil-main-cmc-replay0500.prg";
}

// GCC tells by macros, Clang by __has_feature, which other compilers may lack.
bool underSanitizer() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
#endif
#endif
    return false;
}

} // namespace zebrin::test
