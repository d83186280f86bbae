// A stretch of an image that is a file of its own: one member of a disk image or an archive, shown
// one after another in the window's image. A module lies wholly inside one part and is recognised
// there, with the part's own address map.
#pragma once

#include "common/Places.h"
#include "image/AddressMap.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zebrin {

struct ImagePart {
    ImageOffset offset; // its first byte in the image
    std::int64_t length = 0;
    AddressMap map;       // in the part's own offsets
    std::string name;     // as the front ends name it: "GAME.ATR/MUSIC/TUNE.CMC"
    bool deleted = false; // a deleted file whose sectors still held it
    [[nodiscard]] ImageOffset end() const { return offset + length; }
    [[nodiscard]] bool holds(ImageOffset o) const { return offset <= o && o < end(); }
};

// The part that holds `offset`, or none; `parts` in image order.
[[nodiscard]] const ImagePart* partAt(std::span<const ImagePart> parts, ImageOffset offset);

} // namespace zebrin
