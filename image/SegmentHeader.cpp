/*
 * Reads and writes segment markers and start and end words in a byte buffer. Both forward readers
 * ask inside first, so an offset outside the buffer gives false or nothing; the two functions that
 * look backwards only step back and call them.
 */
#include "image/SegmentHeader.h"

#include "common/LittleEndian.h"

namespace zebrin {

namespace {

// Subtracting from the size keeps a large offset from overflowing, as at + n could; an offset past
// the end leaves a negative rest and fails.
bool inside(std::span<const std::uint8_t> bytes, ImageOffset at, std::int64_t n) {
    return at.value >= 0 && n <= static_cast<std::int64_t>(bytes.size()) - at.value;
}

} // namespace

bool segmentMarkerAt(std::span<const std::uint8_t> bytes, ImageOffset at) {
    if (!inside(bytes, at, kSegmentMarkerSize))
        return false;
    const auto i = static_cast<std::size_t>(at.value);
    return bytes[i] == kSegmentMarkerByte && bytes[i + 1] == kSegmentMarkerByte;
}

std::optional<SegmentHeader> segmentWordsAt(std::span<const std::uint8_t> bytes, ImageOffset at) {
    if (!inside(bytes, at, kSegmentWordsSize))
        return std::nullopt;
    const std::uint8_t* p = bytes.data() + at.value;
    return SegmentHeader{AtariAddress(wordAt(p)), AtariAddress(wordAt(p + 2))};
}

std::optional<HeaderBefore> segmentHeaderBefore(std::span<const std::uint8_t> bytes,
                                                ImageOffset offset) {
    const ImageOffset words = offset - kSegmentWordsSize;
    const std::optional<SegmentHeader> header = segmentWordsAt(bytes, words);
    if (!header || offset.value > static_cast<std::int64_t>(bytes.size()))
        return std::nullopt;
    // With offset 4 the words start at 0 and the marker would start at -2, which simply counts as
    // unmarked.
    return HeaderBefore{*header, segmentMarkerAt(bytes, words - kSegmentMarkerSize)};
}

void appendSegmentMarker(std::vector<std::uint8_t>& out) {
    out.push_back(kSegmentMarkerByte);
    out.push_back(kSegmentMarkerByte);
}

void appendSegmentWords(std::vector<std::uint8_t>& out, AtariAddress start, std::int64_t length) {
    appendWord(out, start.value);
    // The end word is inclusive: start 0x2000 with length 0x100 gives 0x20FF.
    appendWord(out, std::int64_t{start.value} + length - 1);
}

std::optional<TuneWords> tuneWordsBefore(std::span<const std::uint8_t> image, std::int64_t p) {
    if (p < 5)
        return std::nullopt;
    // For p = 5 these are bytes 0 to 3; byte 4 is not looked at.
    const std::optional<SegmentHeader> words = segmentWordsAt(image, ImageOffset(p - 5));
    if (!words)
        return std::nullopt;
    return TuneWords{words->start.value, words->end.value};
}

} // namespace zebrin
