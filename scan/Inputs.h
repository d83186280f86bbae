// The inputs of a run: the files named, and with -r the files below the folders named.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zebrin::scan {

struct Input {
    std::string shown; // as given, or as found below a folder given
    std::filesystem::path path;
    std::optional<std::string> error; // known before it is read
};

// In the order given, the files below each folder in name order. A folder without `recursive`,
// and a folder below which cannot be listed, is an input with its error, so that it is reported
// and fails the run like a file that cannot be read. Links to files are followed; links to
// folders are not, so that a loop of them ends.
[[nodiscard]] std::vector<Input> listInputs(const std::vector<std::string>& names, bool recursive);

} // namespace zebrin::scan
