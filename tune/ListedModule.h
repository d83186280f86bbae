// The module a position of the position list stands for, and what the list says of it.
//
// A listed position is the module's first byte when "cmc " follows it (as CMC 2.0 lists the byte
// before the signature), or one past it when the signature starts there (as CMC 2.1aTR lists
// it). Which one is read from the view text at that place, so that a position typed by hand is
// recognised as well.
#pragma once

#include "tune/CmcModule.h"
#include "tune/CmcReplayRoutine.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zebrin {

struct AddressMap;

// The module's first offset for `position`, or nothing when no signature lies there.
[[nodiscard]] std::optional<std::int64_t> moduleStartFor(std::string_view viewText,
                                                         std::int64_t position);

// The module at `position`, as above; nothing when none is recognised. With `map`, where the
// image's bytes lay in memory (in the image's offsets), without it the image is memory from 0 on.
[[nodiscard]] std::optional<CmcModule> moduleAt(std::span<const std::uint8_t> image,
                                                std::string_view viewText, std::int64_t position,
                                                const AddressMap* map = nullptr);

// The song length that ends a selection from `position` at the module's last byte.
[[nodiscard]] std::int64_t lengthToModuleEnd(const CmcModule& module, std::int64_t position);

struct EntryNote {
    bool module = false; // a module lies there
    std::string text;    // the entry's tooltip
};

// "CMC module made for $5000, 1543 bytes, tempo 6, 12 patterns, 2 songs", with "; saved here as
// $1234" where SAVE, which writes the stretch for the low 16 bits of `position`, would put the
// module elsewhere, and "; the CMC 2.0 entry saves it whole" where the entry lies one byte into
// it; or why no module is there: "CMC replay routine at $0500" where the signature is the text
// of one of `routines`.
[[nodiscard]] EntryNote entryNote(std::span<const std::uint8_t> image, std::string_view viewText,
                                  std::int64_t position,
                                  std::span<const CmcReplayRoutine> routines = {},
                                  const AddressMap* map = nullptr);

} // namespace zebrin
