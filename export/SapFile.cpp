/*
 * Builds a SAP file in memory from two stretches of Atari memory, a module and its replay routine.
 * The overload taking tags does the writing: it checks both segments, then appends the text
 * header, one marker and the two segments to a single byte vector. The other entry points only
 * prepare its arguments, one from a song count, the other by cutting the segments out of loaded
 * images and filling in song tags the caller left open. A refused input throws before any output
 * is built.
 */
#include "export/SapFile.h"

#include "common/Error.h"
#include "common/HexCaption.h"
#include "image/SegmentHeader.h"
#include "tune/SongFlow.h"

#include <cstdio>
#include <string>

namespace zebrin {

namespace {

constexpr std::int64_t kAddressSpace = 0x10000;

// Inclusive, and computed in 64 bits so that a segment running past $FFFF gives a larger number
// instead of wrapping: $5000 with $0800 bytes gives $57FF. An empty segment would give the address
// before its start, so check() must refuse it first.
std::int64_t lastAddress(const LoadSegment& s) {
    return std::int64_t{s.address.value} + static_cast<std::int64_t>(s.bytes.size()) - 1;
}

std::string hex4(AtariAddress address) {
    // Four digits and the terminating zero; check() has already bounded the address to $FFFF.
    char text[5];
    std::snprintf(text, sizeof text, "%04X", address.value);
    return text;
}

std::string stretch(const LoadSegment& s) {
    return hexCaption(s.address.value) + "-" + hexCaption(lastAddress(s));
}

void check(const LoadSegment& s, const char* what) {
    if (s.bytes.empty())
        throw Error(std::string("The ") + what + " is empty");
    if (lastAddress(s) >= kAddressSpace)
        throw Error(std::string("The ") + what + " does not fit below address $FFFF");
}

void putLine(std::vector<std::uint8_t>& out, const std::string& line) {
    out.insert(out.end(), line.begin(), line.end());
    out.push_back('\r');
    out.push_back('\n');
}

void putSegment(std::vector<std::uint8_t>& out, const LoadSegment& s) {
    appendSegmentWords(out, s.address, static_cast<std::int64_t>(s.bytes.size()));
    out.insert(out.end(), s.bytes.begin(), s.bytes.end());
}

} // namespace

std::vector<std::uint8_t> sapFile(LoadSegment module, LoadSegment routine, const SapTags& tags) {
    check(module, "module");
    check(routine, "replay routine");
    // Two inclusive ranges meet when each starts no later than the other ends. With a module at
    // $5000-$57FF, a routine at $5800 is accepted and one at $57FF is refused.
    if (routine.address.value <= lastAddress(module) &&
        module.address.value <= lastAddress(routine))
        throw Error("The replay routine (" + stretch(routine) + ") overlaps the module (" +
                    stretch(module) + ") in memory");
    std::vector<std::uint8_t> out;
    putLine(out, "SAP");
    // Nothing in memory tells who wrote the tune, its name or its year; a SAP file it came from
    // may.
    putLine(out, "AUTHOR \"" + tags.author.value_or("<?>") + '"');
    putLine(out, "NAME \"" + tags.name.value_or("<?>") + '"');
    putLine(out, "DATE \"" + tags.date.value_or("<?>") + '"');
    if (tags.songs)
        putLine(out, "SONGS " + std::to_string(*tags.songs));
    if (tags.defsong)
        putLine(out, "DEFSONG " + std::to_string(*tags.defsong));
    if (tags.stereo)
        putLine(out, "STEREO");
    putLine(out, "TYPE C");
    if (tags.fastplay)
        putLine(out, "FASTPLAY " + std::to_string(*tags.fastplay));
    putLine(out, "PLAYER " + hex4(routine.address));
    putLine(out, "MUSIC " + hex4(module.address));
    for (const std::string& time : tags.times)
        putLine(out, "TIME " + time);
    // Written once, ahead of both segments; putSegment adds only each segment's address words and
    // bytes.
    appendSegmentMarker(out);
    putSegment(out, module);
    putSegment(out, routine);
    return out;
}

std::vector<std::uint8_t> sapFile(LoadSegment module, LoadSegment routine, int songs) {
    SapTags tags;
    if (songs > 1)
        tags.songs = songs;
    return sapFile(module, routine, tags);
}

std::vector<std::uint8_t> sapFileOf(std::span<const std::uint8_t> image, const CmcModule& module,
                                    std::span<const std::uint8_t> routineImage,
                                    const CmcReplayRoutine& routine, const SapTags& tags) {
    const auto part = [](std::span<const std::uint8_t> from, ImageOffset first,
                         std::int64_t length) {
        // Negative values are refused before the casts below would turn them into huge unsigned
        // ones. A length of 0 passes here and is refused by check() as an empty segment.
        if (first.value < 0 || length < 0 ||
            first.value + length > static_cast<std::int64_t>(from.size()))
            throw Error("The selected stretch lies outside the loaded image");
        return from.subspan(static_cast<std::size_t>(first.value),
                            static_cast<std::size_t>(length));
    };
    SapTags stated = tags;
    const SapSongs songs = sapSongs(module, tags);
    // A tag the caller gave wins over the derived count, and a single song gets no SONGS line.
    if (!stated.songs && songs.count > 1)
        stated.songs = songs.count;
    // A player starts with a song that sounds.
    if (!stated.defsong && songs.first > 0)
        stated.defsong = songs.first;
    return sapFile({module.address, bytesOf(image, module)},
                   {routine.address, part(routineImage, routine.first, routine.length)}, stated);
}

} // namespace zebrin
