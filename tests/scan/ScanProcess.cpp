#include "ScanProcess.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace zebrin::test {

namespace fs = std::filesystem;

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

Outcome runScan(const fs::path& dir, const std::vector<std::string>& args,
                const std::string& shellBefore, const std::string& stdinFrom) {
    std::string command = quoted(ZEBRIN_SCAN);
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
        r.signal = WEXITSTATUS(raw) - 128;
    } else if (WIFEXITED(raw)) {
        r.status = WEXITSTATUS(raw);
    }
    r.out = contents(dir / ".scan-out");
    r.err = contents(dir / ".scan-err");
    fs::remove(dir / ".scan-out");
    fs::remove(dir / ".scan-err");
    return r;
}

int startScan(const fs::path& dir, const std::vector<std::string>& args, int outFd) {
    std::vector<std::string> all{ZEBRIN_SCAN};
    all.insert(all.end(), args.begin(), args.end());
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

void ScanCommand::SetUp() {
    const auto fixtures = fixturesDir();
    if (!fixtures)
        GTEST_SKIP() << "the real tunes are not here";
    tunes = *fixtures / "tunes";
    players = *fixtures / "players";
}

std::pair<unsigned, Bytes> ScanCommand::tune(const char* name) const {
    const Bytes file = readFile(tunes / name);
    return {file[2] | file[3] << 8u, Bytes(file.begin() + 6, file.end())};
}

Bytes ScanCommand::dumpOf(const std::vector<const char*>& names) const {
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

} // namespace zebrin::test
