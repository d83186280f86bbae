// A module that a file holds in several segments: its fixed part in one, its patterns in the ones
// after it, at higher addresses, as archives keep tunes whose unplayed patterns they dropped. It
// is recognised in the memory the file's segments fill.
#pragma once

#include "common/Places.h"
#include "image/AddressMap.h"
#include "tune/CmcModule.h"

#include <cstdint>
#include <optional>
#include <span>

namespace zebrin {

// The module of `layout` whose first byte is `first`, recognised in the memory the stretches of
// `map` fill (a binary load or SAP file), where it reaches past the stretch it starts in into
// stretches that follow it in the file; nothing where it does not or no module lies there. Its
// `spread` bytes are the memory's, the bytes no stretch fills zero.
[[nodiscard]] std::optional<CmcModule> spreadModuleAt(std::span<const std::uint8_t> image,
                                                      ImageOffset first, const AddressMap& map,
                                                      CmcLayout layout);

} // namespace zebrin
