/*
 * Looks for CMC modules by structure throughout an image and combines them with what the
 * signatures give. The single-file lookup turns to that search only when no module is recognised
 * at the given offset, while the entry list always runs both and merges the results by position.
 */
#include "tune/TuneEntries.h"

#include "tune/StructureScan.h"

namespace zebrin {

std::vector<CmcModule> modulesByStructure(const TuneImage& image,
                                          const std::function<void()>& pause) {
    const auto size = static_cast<std::int64_t>(image.bytes.size());
    if (image.parts.empty())
        return modulesByStructure(image.bytes, image.map, ImageOffset(0), ImageOffset(size), pause);
    std::vector<CmcModule> all;
    for (const ImagePart& part : image.parts) {
        // Each part is searched alone under its own address map, so no match can run from one part
        // into the next.
        const auto bytes = image.bytes.subspan(static_cast<std::size_t>(part.offset.value),
                                               static_cast<std::size_t>(part.length));
        for (CmcModule m :
             modulesByStructure(bytes, part.map, ImageOffset(0), ImageOffset(part.length), pause)) {
            // The search counted from the part's first byte: 16 in a part at 1000 becomes 1016.
            m.first = m.first + part.offset.value;
            all.push_back(m);
        }
    }
    return all;
}

std::optional<ListedTune> tuneOfFile(const TuneImage& image, ImageOffset moduleAt) {
    ListedTune tune = listedTune(image, moduleAt);
    if (tune.module)
        return tune;
    const std::vector<CmcModule> found = modulesByStructure(image);
    if (found.empty())
        return std::nullopt;
    return tuneByStructure(image, found.front());
}

PositionStore tuneEntries(std::string_view viewText, TuneFormat format, const TuneImage& image,
                          const std::function<void()>& pause) {
    PositionStore signatures = tunePositions(viewText, format, {});
    const std::vector<CmcModule> modules = modulesByStructure(image, pause);
    if (modules.empty())
        return signatures;
    PositionStore all;
    std::size_t s = 0;
    for (const CmcModule& m : modules) {
        const auto first = static_cast<PositionStore::Position>(m.first.value);
        // Both lists must be ascending: signatures 10, 50 and a module at 30 give 10, 30, 50. On a
        // tie the module goes first.
        for (; s < signatures.size() && signatures[s] < first; ++s)
            all.push_back(signatures[s]);
        all.push_back(first);
    }
    for (; s < signatures.size(); ++s)
        all.push_back(signatures[s]);
    return all;
}

} // namespace zebrin
