// What the tools that measure the recogniser on a folder of real tunes share: their command line
// (the tunes, routines and images to find no module in, the seeds and random images, the lists)
// and the rows of their tables of outcomes.
#pragma once

#include "Placements.h"
#include "RipJudge.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zebrin::tools {

struct MeasureOptions {
    std::filesystem::path tunes;
    std::optional<std::filesystem::path> players;
    std::vector<std::filesystem::path> images;
    int seeds = 1;
    int noise = 20;
    std::optional<std::uint8_t> fill;
    bool list = false;
    bool others = false;
};

// The options a tool takes besides those all take.
enum MeasureExtras : unsigned { kFillOption = 1, kOthersOption = 2 };

// Nothing for a command line the tool does not take.
inline std::optional<MeasureOptions> parseMeasureOptions(int argc, char** argv,
                                                         unsigned extras = 0) {
    MeasureOptions o;
    bool images = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--players" && hasValue) {
            o.players = argv[++i];
            images = false;
        } else if (arg == "--seeds" && hasValue) {
            o.seeds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--noise" && hasValue) {
            o.noise = std::max(0, std::atoi(argv[++i]));
        } else if ((extras & kFillOption) && arg == "--fill" && hasValue) {
            o.fill = static_cast<std::uint8_t>(std::atoi(argv[++i]));
        } else if (arg == "--images") {
            images = true;
        } else if (arg == "--list") {
            o.list = true;
        } else if ((extras & kOthersOption) && arg == "--others") {
            o.others = true;
        } else if (arg.rfind("--", 0) == 0) {
            return std::nullopt;
        } else if (images) {
            o.images.emplace_back(arg);
        } else if (o.tunes.empty()) {
            o.tunes = arg;
        } else {
            return std::nullopt;
        }
    }
    if (o.tunes.empty())
        return std::nullopt;
    return o;
}

// The same, the usage told on standard error where the tool does not take the command line.
inline std::optional<MeasureOptions> measureOptionsOrUsage(int argc, char** argv,
                                                           unsigned extras = 0) {
    std::optional<MeasureOptions> o = parseMeasureOptions(argc, argv, extras);
    if (!o)
        std::fprintf(stderr,
                     "usage: %s TUNES [--players DIR] [--images FILE...] [--seeds N] "
                     "[--noise N]%s [--list]%s\n",
                     argv[0], (extras & kFillOption) ? " [--fill BYTE]" : "",
                     (extras & kOthersOption) ? " [--others]" : "");
    return o;
}

// The tunes of the folder the command line names; none, told on standard error, where it holds
// none.
inline std::vector<ArchiveTune> archiveTunesOrSay(const MeasureOptions& o) {
    std::vector<ArchiveTune> tunes = readArchiveTunes(o.tunes);
    if (tunes.empty())
        std::fprintf(stderr, "no tune files in %s\n", o.tunes.string().c_str());
    return tunes;
}

using OutcomeFiles = std::array<std::vector<std::string>, kOutcomes>;

// A row of the table: `label` in `width` columns, then each outcome's count and share.
inline void printOutcomeRow(const char* label, int width, const OutcomeFiles& files) {
    std::size_t cases = 0;
    for (const auto& f : files)
        cases += f.size();
    std::printf("%-*s", width, label);
    for (const auto& f : files)
        std::printf(" %6zu %8.2f%%", f.size(), cases ? 100.0 * f.size() / cases : 0.0);
    std::printf("\n");
}

// The table's headings, after `label` in `width` columns.
inline void printOutcomeHeadings(const char* label, int width) {
    std::printf("%-*s", width, label);
    for (const char* name : kOutcomeNames)
        std::printf(" %16s", name);
    std::printf("\n");
}

} // namespace zebrin::tools
