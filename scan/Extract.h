// Writing the recognised tunes as binary load files of their own, named after the image they
// came from and their load address.
#pragma once

#include "scan/Report.h"

#include <filesystem>
#include <ostream>
#include <set>
#include <string>

namespace zebrin::scan {

class Extractor {
public:
    Extractor(std::filesystem::path folder, bool replace)
        : folder_(std::move(folder)), replace_(replace) {}

    // Writes every recognised module of one image, reporting each file written, or why not,
    // to `log`. False when a file could not be written.
    bool extract(const std::filesystem::path& image, const ImageScan& scan, std::ostream& log);

    // The name for a module: "<stem>-$<address>.cmc", with "-<position>" added when the image
    // holds another module for the same address, and a number after that when another image of
    // the same stem took the name already in this run.
    [[nodiscard]] std::filesystem::path nameFor(const std::filesystem::path& image,
                                                const ImageScan& scan, const Signature& tune);

private:
    std::filesystem::path folder_;
    bool replace_;
    std::set<std::filesystem::path> taken_;
};

} // namespace zebrin::scan
