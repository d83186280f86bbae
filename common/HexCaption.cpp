#include "common/HexCaption.h"

namespace zebrin {

std::string hexCaption(std::int64_t position) {
    // The magnitude in unsigned arithmetic, so that the most negative value has one too.
    std::uint64_t magnitude = static_cast<std::uint64_t>(position);
    if (position < 0)
        magnitude = 0 - magnitude;

    char digits[16];
    int count = 0;
    do {
        digits[count++] = "0123456789ABCDEF"[magnitude & 0xF];
        magnitude >>= 4;
    } while (magnitude != 0);
    while (count < 4)
        digits[count++] = '0';

    std::string caption = position < 0 ? "-$" : "$";
    while (count > 0)
        caption += digits[--count];
    return caption;
}

} // namespace zebrin
