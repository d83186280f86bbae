#include "scan/ReplayRoutines.h"

#include <algorithm>

namespace zebrin::scan {

std::vector<CmcReplayRoutine> routinesAround(std::span<const std::uint8_t> image,
                                             std::span<const Offset> offsets) {
    const auto size = static_cast<std::int64_t>(image.size());
    std::vector<CmcReplayRoutine> found;
    // One budget for the image, however many stretches its signatures make.
    RoutineSearchBudget budget(size);
    // A routine holding an offset starts less than its reach before it and reads less than its
    // reach after its start; the stretches of offsets near one another are searched as one.
    for (std::size_t i = 0; i < offsets.size();) {
        const std::int64_t from =
            std::max<std::int64_t>(0, offsets[i] - kCmcReplayRoutineReach + 1);
        std::int64_t to = std::min(size, offsets[i] + kCmcReplayRoutineReach);
        for (++i; i < offsets.size() && offsets[i] - kCmcReplayRoutineReach + 1 <= to; ++i)
            to = std::min(size, offsets[i] + kCmcReplayRoutineReach);
        const auto stretch =
            image.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
        for (CmcReplayRoutine r : findCmcReplayRoutines(stretch, budget)) {
            r.first = r.first + from;
            found.push_back(r);
        }
    }
    return found;
}

std::vector<Offset> signaturesWithoutTunes(const std::vector<Offset>& signatures,
                                           const std::vector<FoundTune>& tunes) {
    std::vector<Offset> without;
    std::size_t t = 0;
    for (std::size_t i = 0; i < signatures.size(); ++i) {
        if (t < tunes.size() && tunes[t].signature == i)
            ++t;
        else
            without.push_back(signatures[i]);
    }
    return without;
}

} // namespace zebrin::scan
