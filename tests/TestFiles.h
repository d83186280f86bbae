// Files for tests: a temporary folder that cleans up after itself, whole-file reads and writes,
// and the folder of real Atari data when this machine has it.
#pragma once

#include <cstdint>
#include <filesystem>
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

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readFile(const std::filesystem::path& path);

// Names of the entries in a folder, sorted.
std::vector<std::string> listFolder(const std::filesystem::path& dir);

// `n` bytes of a repeatable pseudo-random pattern.
std::vector<std::uint8_t> patternBytes(std::size_t n, std::uint32_t seed = 1);

// ../shared/fixtures/<sub> beside the project, when it is there.
std::optional<std::filesystem::path> fixturesDir(const std::string& sub = "cmc");

bool runningAsRoot();

} // namespace zebrin::test
