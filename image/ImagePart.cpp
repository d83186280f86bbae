/*
 * Binary search for the part that holds an offset; the parts' ends must ascend.
 */
#include "image/ImagePart.h"

#include <algorithm>

namespace zebrin {

const ImagePart* partAt(std::span<const ImagePart> parts, ImageOffset offset) {
    const auto it = std::upper_bound(parts.begin(), parts.end(), offset,
                                     [](ImageOffset o, const ImagePart& p) { return o < p.end(); });
    // The part found may start after the offset, which then lies in a gap.
    return it != parts.end() && it->holds(offset) ? &*it : nullptr;
}

} // namespace zebrin
