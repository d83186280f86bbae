/*
 * Builds a one-segment Atari load file in memory. The image version checks that the wanted stretch
 * lies inside the image, then hands that slice to the segment version, which checks the address
 * range and appends marker, address words and data in file order. Bad input throws before any
 * output is built.
 */
#include "export/BinaryLoad.h"

#include "common/Error.h"
#include "image/SegmentHeader.h"

namespace zebrin {

namespace {

// Inclusive: two bytes at $FFFE end exactly here and fit, three do not.
constexpr std::int64_t kLastAddress = 0xFFFF;

} // namespace

std::vector<std::uint8_t> binaryLoadFile(std::span<const std::uint8_t> image, ImageOffset start,
                                         std::int64_t length, AtariAddress address) {
    if (length < 1)
        throw Error("Song length must be at least 1");
    const auto size = static_cast<std::int64_t>(image.size());
    // Comparing the length with what remains after the start avoids a sum that a huge length could
    // overflow.
    if (start.value < 0 || start.value > size || length > size - start.value)
        throw Error("The selected stretch lies outside the loaded image");
    return binaryLoadSegment(
        image.subspan(static_cast<std::size_t>(start.value), static_cast<std::size_t>(length)),
        address);
}

std::vector<std::uint8_t> binaryLoadSegment(std::span<const std::uint8_t> data,
                                            AtariAddress address) {
    const auto length = static_cast<std::int64_t>(data.size());
    if (length < 1)
        throw Error("Song length must be at least 1");
    // A segment cannot wrap past $FFFF.
    if (address.value + length - 1 > kLastAddress)
        throw Error("The selected stretch does not fit below address $FFFF");
    std::vector<std::uint8_t> file;
    file.reserve(static_cast<std::size_t>(kSegmentMarkerSize + kSegmentWordsSize + length));
    appendSegmentMarker(file);
    appendSegmentWords(file, address, length);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

} // namespace zebrin
