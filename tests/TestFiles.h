// Files for tests: a temporary folder that cleans up after itself, whole-file reads and writes,
// and the folder of real Atari data when this machine has it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zebrin::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Removes `dir` and everything below it, giving back first the permissions a test took away.
void removeFolder(const std::filesystem::path& dir);

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readFile(const std::filesystem::path& path);

// Names of the entries in a folder, sorted.
std::vector<std::string> listFolder(const std::filesystem::path& dir);

// `n` bytes of a repeatable pseudo-random pattern.
std::vector<std::uint8_t> patternBytes(std::size_t n, std::uint32_t seed = 1);

// `prefix` followed by `n`: "F12". Appended, not added: GCC 12 takes `"F" + std::to_string(n)`
// in an optimised build for an overlapping copy (-Wrestrict).
std::string numbered(const std::string& prefix, long n);

// The lines of a tab-separated file after its line of headings, each split into its cells.
std::vector<std::vector<std::string>> readTsvRows(const std::filesystem::path& path);

// <sub> of the real Atari data (../shared/fixtures beside the project, or the folder the build
// was configured with), when it is there.
std::optional<std::filesystem::path> fixturesDir(const std::string& sub = "cmc");

bool runningAsRoot();

// The text of the Error that `action` throws, or "(no error)".
std::string errorText(const std::function<void()>& action);

// `bytes` as one gzip member, as the gzip tool writes it.
std::vector<std::uint8_t> gzipped(const std::vector<std::uint8_t>& bytes);

// The rights a child process runs with: those of the test, or none of the superuser's.
enum class ChildRights { AsGiven, Unprivileged };

// Runs `body` in a child process, the test binary started again so that no thread of this one is
// copied, and expects every check in it to pass; the child's failures show in this test's
// failure. Unprivileged, a child run as root first hands `dir` and everything below it to
// `nobody` and takes that id for good, so that file permissions bind it as they bind any user;
// a child that cannot give up root fails, and the test is skipped where a folder above `dir` is
// closed to other users. The child removes `dir` before it ends.
void expectInChild(const std::filesystem::path& dir, ChildRights rights,
                   const std::function<void()>& body);

} // namespace zebrin::test
