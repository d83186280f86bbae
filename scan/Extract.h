// Writing the recognised tunes as binary load files of their own, named after the image they
// came from and their load address, with their variant's extension, in one folder and nowhere
// else.
#pragma once

#include "tune/ListedTune.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace zebrin::scan {

// What an image's name gives its tunes' names: as the window names them ("game.sav.gz" ->
// "game"), "stdin" for standard input.
[[nodiscard]] std::string scanStem(const std::filesystem::path& image);

class Extractor {
public:
    // `folder` is made, with its parents, when it is not there. Throws Error when it cannot be.
    // `sap`: each tune is written as a SAP file where a routine plays it, else as a tune file.
    Extractor(std::filesystem::path folder, bool replace, bool sap = false);

    [[nodiscard]] bool writesSap() const { return sap_; }

    enum class Outcome { Written, Kept, Failed };
    struct Result {
        Outcome outcome = Outcome::Failed;
        std::filesystem::path file;
    };

    // Writes every tune of one image, or of one file of a container (each holds its module), in
    // order, named after `stem`, saying on `log` each file written or why not (unless `quiet`,
    // which keeps only the failures), and why a tune is no SAP file where SAP files are written.
    // `positions` holds one per tune, the position its name takes where the image holds another
    // tune for the same address. A name that is taken (also by a run writing into the folder at
    // the same time) keeps its file unless replacing.
    [[nodiscard]] std::vector<Result> extract(const std::string& stem,
                                              const std::vector<ListedTune>& tunes,
                                              const std::vector<std::int64_t>& positions,
                                              std::ostream& log, bool quiet);

    // The name for a tune: the window's "<stem>-<address in hex>.cmc" (or `extension`: ".cm3",
    // ".sap", ...), with "-<position>" added when the image holds another tune for the same
    // address, and "-2", "-3" when another image of the same stem took the name already in this
    // run.
    [[nodiscard]] std::filesystem::path nameFor(const std::string& stem, AtariAddress address,
                                                std::optional<std::int64_t> position,
                                                const std::string& extension = ".cmc");

private:
    std::filesystem::path folder_;
    bool replace_;
    bool sap_;
    std::set<std::string> taken_;
};

} // namespace zebrin::scan
