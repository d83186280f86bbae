// The header of a SAP file: "SAP" CR LF, text lines each ending in CR LF, then the binary load
// file. Its tags say who made the tune, what it is called and how it plays; a tune taken from
// the file keeps them.
#pragma once

#include "common/Places.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zebrin {

// The SAP format's rates are counted in scanlines: a PAL frame has this many.
inline constexpr int kScanlinesPerFrame = 312;

struct SapTags {
    // The text between the quotes, as the file has it ("<?>" where its maker did not know).
    std::optional<std::string> author, name, date;
    std::optional<int> songs;
    std::optional<int> defsong;     // the song played first, counted from 0
    std::optional<int> fastplay;    // scanlines from one play call to the next, 1..312
    bool stereo = false;            // two POKEYs
    std::vector<std::string> times; // each song's TIME line as written: "01:55.52 LOOP"
    // Where the file's replay routine lies. Read only: a file written states the routine it
    // holds.
    std::optional<AtariAddress> player;

    friend bool operator==(const SapTags&, const SapTags&) = default;
};

// The header's lines, without their CR LF and without the first "SAP", and the offset of the
// binary load file's first FF FF after them. Nothing when the file does not start so.
struct SapHeader {
    std::vector<std::string_view> lines;
    std::int64_t binaryAt = 0;
};
[[nodiscard]] std::optional<SapHeader> sapHeader(std::span<const std::uint8_t> file);

// The tags the lines hold. Lines of other tags (TYPE, MUSIC, ...) and values out of the format's
// range are passed over.
[[nodiscard]] SapTags sapTagsOf(std::span<const std::string_view> lines);

} // namespace zebrin
