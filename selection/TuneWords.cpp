#include "selection/TuneWords.h"

#include "image/SegmentHeader.h"

namespace zebrin {

std::optional<TuneWords> tuneWordsBefore(std::span<const std::uint8_t> image, std::int64_t p) {
    // The words of a segment header that ends one byte before p, as CMC 2.1aTR lists a module one
    // byte into it.
    if (p < 5)
        return std::nullopt;
    const std::optional<SegmentHeader> words = segmentWordsAt(image, ImageOffset(p - 5));
    if (!words)
        return std::nullopt;
    return TuneWords{words->start.value, words->end.value};
}

} // namespace zebrin
