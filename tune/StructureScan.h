// Modules of the CMC family that carry no "cmc " signature of their own: their text overwritten
// by the program that played them ($FF, zeros, code, a name), or one the signature search does
// not know (" CMC+ datafile ", CMS's " Double SCMC " in screen codes). They are found by what the
// rest of the module still is: its song table, its pattern pointers and its patterns.
#pragma once

#include "common/Places.h"
#include "image/AddressMap.h"
#include "tune/CmcModule.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace zebrin {

// The module found by its structure whose first byte is `first`, as `map` places it: one with no
// signature of its own whose song table and pattern pointers pass a quick look, recognised with
// every check in either layout (CMC's three song columns, CMS's six), and whose first pattern
// starts right after its fixed part, as the editors save a module. Nothing where none lies there.
[[nodiscard]] std::optional<CmcModule> moduleByStructure(std::span<const std::uint8_t> image,
                                                         ImageOffset first, const AddressMap& map);

// Every such module whose first byte lies in [from, to), in order, none starting inside one found
// before it. Nearly every offset is passed over after a look at a few bytes: the quick look's
// tests are kept up as the offset moves on, each byte read by each about once. Where `pause` is
// given, it is called after each few MiB searched, for a caller that has to stay responsive; what
// it throws ends the search.
[[nodiscard]] std::vector<CmcModule> modulesByStructure(std::span<const std::uint8_t> image,
                                                        const AddressMap& map, ImageOffset from,
                                                        ImageOffset to,
                                                        const std::function<void()>& pause = {});

} // namespace zebrin
