#include "selection/TuneWords.h"

namespace zebrin {

std::optional<TuneWords> tuneWordsBefore(std::span<const std::uint8_t> image, std::int64_t p) {
    // Tested in this order so that no subtraction can overflow.
    if (p < 5 || static_cast<std::uint64_t>(p - 2) >= image.size())
        return std::nullopt;
    const auto at = static_cast<std::size_t>(p);
    return TuneWords{ch2dec(image[at - 5], image[at - 4]), ch2dec(image[at - 3], image[at - 2])};
}

} // namespace zebrin
