// The archive's tune files played as SAP files: the replay routines of a folder, each file
// holding one, and a tune file (FF FF, start, end, module) made into a SAP file with the routine
// named after it where there is one, else the first that fits beside it.
#pragma once

#include "MeasureBytes.h"
#include "common/Error.h"
#include "export/SapFile.h"
#include "tune/CmcModule.h"
#include "tune/CmcReplayRoutine.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zebrin::tools {

struct Routine {
    std::string file;
    AtariAddress address;
    std::vector<std::uint8_t> bytes; // the recognised extent
};

inline std::vector<Routine> routinesIn(const std::filesystem::path& dir) {
    std::vector<Routine> routines;
    for (const std::filesystem::path& path : filesIn(dir)) {
        const std::vector<std::uint8_t> file = readFile(path);
        const auto found = findCmcReplayRoutines(file);
        if (found.size() != 1)
            continue;
        const auto first = file.begin() + static_cast<std::ptrdiff_t>(found[0].first.value);
        routines.push_back({path.filename().string(),
                            found[0].address,
                            {first, first + static_cast<std::ptrdiff_t>(found[0].length)}});
    }
    return routines;
}

// The SAP file of the tune file at `tune`, stating `tags`, and the module's songs where they give
// none.
inline std::optional<std::vector<std::uint8_t>> sapOfTune(const std::filesystem::path& tune,
                                                          const std::vector<Routine>& routines,
                                                          SapTags tags = {}) {
    const std::vector<std::uint8_t> file = readFile(tune);
    if (file.size() < 7 || file[0] != 0xFF || file[1] != 0xFF)
        return std::nullopt;
    const LoadSegment module{AtariAddress(static_cast<std::uint16_t>(file[2] | file[3] << 8)),
                             std::span<const std::uint8_t>(file).subspan(6)};
    if (!tags.songs) {
        const auto recognised = recogniseCmcModule(file, 6);
        if (recognised && recognised->songs > 1)
            tags.songs = recognised->songs;
    }
    const std::string own = tune.stem().string() + "-player";
    std::vector<const Routine*> order;
    for (const Routine& r : routines)
        if (r.file.starts_with(own))
            order.push_back(&r);
    for (const Routine& r : routines)
        order.push_back(&r);
    for (const Routine* r : order) {
        try {
            return sapFile(module, {r->address, r->bytes}, tags);
        } catch (const Error&) {
        }
    }
    return std::nullopt;
}

} // namespace zebrin::tools
