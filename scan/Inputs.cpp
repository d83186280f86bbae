/*
 * Turns the names of a run into one flat list of inputs and leaves the reading to others. A name
 * that is no folder passes through even when nothing lies there, so that its fault shows when it
 * is read. A folder becomes an error entry or is walked depth first by listFolder, which appends
 * to the list that all levels share.
 */
#include "scan/Inputs.h"

#include "common/FileError.h"
#include "scan/ImageFile.h"

#include <algorithm>

namespace zebrin::scan {

namespace fs = std::filesystem;

namespace {

void listFolder(const fs::path& folder, std::vector<Input>& inputs) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    std::vector<fs::directory_entry> entries;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
        entries.push_back(*it);
    // A fault midway through the listing also drops the entries read before it: the folder then
    // stands as a single input with its error, not as a partial list.
    if (ec) {
        inputs.push_back({folder.string(), folder, fileErrorTextOf(ec)});
        return;
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path() < b.path(); });
    for (const fs::directory_entry& entry : entries) {
        std::error_code kind;
        if (entry.is_directory(kind) && !entry.is_symlink(kind))
            listFolder(entry.path(), inputs);
        else if (entry.is_regular_file(kind))
            inputs.push_back({entry.path().string(), entry.path(), std::nullopt});
    }
}

} // namespace

std::vector<Input> listInputs(const std::vector<std::string>& names, bool recursive) {
    std::vector<Input> inputs;
    for (const std::string& name : names) {
        const fs::path path(name);
        std::error_code ec;
        if (isStandardInput(path) || !fs::is_directory(path, ec)) {
            inputs.push_back({name, path, std::nullopt});
        } else if (!recursive) {
            // The window's text for a folder, and the option that reads one.
            inputs.push_back({name, path,
                              fileErrorText(std::make_error_code(std::errc::is_a_directory)) +
                                  " (a folder: -r scans the files below it)"});
        } else {
            listFolder(path, inputs);
        }
    }
    return inputs;
}

} // namespace zebrin::scan
