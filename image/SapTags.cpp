/*
 * Splits the text header off a SAP file and turns its lines into tags. sapHeader cuts the bytes
 * into lines until one would start with FF, and sapTagsOf matches each line to a tag and keeps the
 * values that parse. The header's lines are views into the caller's bytes, which must outlive
 * them; the tags hold copies.
 */
#include "image/SapTags.h"

#include <charconv>
#include <cstring>

namespace zebrin {

namespace {

constexpr std::string_view kStart = "SAP\r\n";
// The binary load file's first segment starts with FF FF.
constexpr std::uint8_t kBinaryStart = 0xFF;
// A file holds no more songs than a byte counts.
constexpr int kMostSongs = 255;

// The value after "TAG " on `line`, or nothing where the line holds another tag.
std::optional<std::string_view> valueOf(std::string_view line, std::string_view tag) {
    // The space must follow at once, so "NAMES x" is no NAME. The length test comes first because
    // line[tag.size()] needs a character there.
    if (line.size() <= tag.size() || line.substr(0, tag.size()) != tag || line[tag.size()] != ' ')
        return std::nullopt;
    std::string_view value = line.substr(tag.size() + 1);
    while (!value.empty() && value.front() == ' ')
        value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ')
        value.remove_suffix(1);
    return value;
}

std::optional<int> numberIn(std::string_view value, int least, int most) {
    int n = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    // from_chars stops at the first character that is no digit, so the end test refuses "12x"; an
    // empty or overflowing value sets the error.
    if (error != std::errc() || end != value.data() + value.size() || n < least || n > most)
        return std::nullopt;
    return n;
}

// Four hexadecimal digits at most.
std::optional<AtariAddress> addressIn(std::string_view value) {
    unsigned a = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), a, 16);
    // Four digits reach FFFF at most, so the cast to 16 bits loses nothing.
    if (value.empty() || value.size() > 4 || error != std::errc() ||
        end != value.data() + value.size())
        return std::nullopt;
    return AtariAddress(static_cast<std::uint16_t>(a));
}

// The text between the first and the last quote; the whole value where it has no quotes.
std::string quoted(std::string_view value) {
    const std::size_t open = value.find('"');
    const std::size_t close = value.rfind('"');
    // A lone quote is found from both sides, and the value is then kept whole, quote included.
    if (open == std::string_view::npos || close == open)
        return std::string(value);
    return std::string(value.substr(open + 1, close - open - 1));
}

} // namespace

std::optional<SapHeader> sapHeader(std::span<const std::uint8_t> file) {
    const auto size = static_cast<std::int64_t>(file.size());
    if (size < static_cast<std::int64_t>(kStart.size()) ||
        std::memcmp(file.data(), kStart.data(), kStart.size()) != 0)
        return std::nullopt;
    SapHeader header;
    for (auto at = static_cast<std::int64_t>(kStart.size()); at < size;) {
        // Looked for only where a line would start: an FF further along stays part of its line.
        if (file[static_cast<std::size_t>(at)] == kBinaryStart) {
            header.binaryAt = at;
            return header;
        }
        const auto* line = file.data() + at;
        const auto* lf = static_cast<const std::uint8_t*>(std::memchr(line, '\n', size - at));
        // An LF at the very start is refused before lf[-1] could look at the byte ahead of the
        // line.
        if (!lf || lf == line || lf[-1] != '\r')
            return std::nullopt;
        header.lines.emplace_back(reinterpret_cast<const char*>(line),
                                  static_cast<std::size_t>(lf - line - 1));
        // For "NAME" CR LF, lf - line is 5: four characters are kept and six bytes passed.
        at += lf - line + 1;
    }
    return std::nullopt;
}

SapTags sapTagsOf(std::span<const std::string_view> lines) {
    SapTags tags;
    for (const std::string_view line : lines) {
        // Of a repeated tag the last line counts, even where its number is refused and clears the
        // earlier one; TIME lines add up instead.
        if (line == "STEREO") {
            tags.stereo = true;
        } else if (const auto v = valueOf(line, "AUTHOR")) {
            tags.author = quoted(*v);
        } else if (const auto v = valueOf(line, "NAME")) {
            tags.name = quoted(*v);
        } else if (const auto v = valueOf(line, "DATE")) {
            tags.date = quoted(*v);
        } else if (const auto v = valueOf(line, "SONGS")) {
            tags.songs = numberIn(*v, 1, kMostSongs);
        } else if (const auto v = valueOf(line, "DEFSONG")) {
            // SONGS may come on a later line, so the comparison with the song count waits until
            // all lines are read.
            tags.defsong = numberIn(*v, 0, kMostSongs - 1);
        } else if (const auto v = valueOf(line, "FASTPLAY")) {
            tags.fastplay = numberIn(*v, 1, kScanlinesPerFrame);
        } else if (const auto v = valueOf(line, "TIME")) {
            tags.times.emplace_back(*v);
        } else if (const auto v = valueOf(line, "PLAYER")) {
            tags.player = addressIn(*v);
        }
    }
    // A first song the file does not hold is none.
    if (tags.defsong && *tags.defsong >= tags.songs.value_or(1))
        tags.defsong.reset();
    return tags;
}

} // namespace zebrin
