// The entries SEARCH lists for the CMC formats: where the signatures lie, and where modules lie
// that carry none of their own.
#pragma once

#include "search/PositionStore.h"
#include "search/SignatureSearch.h"
#include "tune/ListedTune.h"

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace zebrin {

// The modules found by their structure (tune/StructureScan.h) in the image, in its offsets and in
// order: in each part (a file of a container) as in a file of its own. `pause` as the search
// takes it (tune/StructureScan.h).
[[nodiscard]] std::vector<CmcModule> modulesByStructure(const TuneImage& image,
                                                        const std::function<void()>& pause = {});

// The tune of a file that holds one module at `moduleAt` (a tune file after its binary load
// header): recognised there at its signature, or the first found by its structure where its text
// holds none. Nothing where neither finds one.
[[nodiscard]] std::optional<ListedTune> tuneOfFile(const TuneImage& image, ImageOffset moduleAt);

// The entries of the CMC format `format` (CMC 2.0 or 2.1aTR): the signatures' (as tunePositions
// lists them in `viewText`, the image's view text) and, merged in their order, the first byte of
// each module found by its structure, whose search calls `pause` after each few MiB.
[[nodiscard]] PositionStore tuneEntries(std::string_view viewText, TuneFormat format,
                                        const TuneImage& image,
                                        const std::function<void()>& pause = {});

} // namespace zebrin
