/*
 * Turns the raw sectors of one directory into a list of entries, without following any file's
 * sectors. Each 16-byte record gets its place, flag, count and first sector copied out; its name
 * and flag bits then decide its kind. Records that fail the checks stay in the list, marked
 * Unreadable.
 */
#include "containers/Dos2Directory.h"

#include "common/LittleEndian.h"

#include <algorithm>
#include <optional>
#include <span>

namespace zebrin::dos2 {

namespace {

constexpr int kEntriesPerSector = 8;
constexpr std::size_t kEntryBytes = 16;

// Upper and lower case letters, digits and the punctuation between (inverse video as the
// plain character); not ATASCII's graphics and control characters.
bool nameCharacter(std::uint8_t c) {
    // The top bit is dropped before the test, so an inverse "A" ($C1) passes as $41.
    c &= 0x7F;
    return (c >= 0x20 && c <= 0x5F) || (c >= 0x61 && c <= 0x7A);
}

std::string trimmed(std::span<const std::uint8_t> field) {
    std::string text;
    for (const std::uint8_t c : field)
        text += static_cast<char>(c & 0x7F);
    const auto from = text.find_first_not_of(' ');
    if (from == std::string::npos)
        return {};
    return text.substr(from, text.find_last_not_of(' ') + 1 - from);
}

// "NAME.EXT" from bytes 5-15 of an entry, or nothing when they are no name.
std::optional<std::string> entryName(std::span<const std::uint8_t> entry) {
    // All 11 bytes are checked before trimming, so one bad byte in the extension refuses the whole
    // name. "TUNE    CMC" gives "TUNE.CMC"; a blank extension leaves no dot.
    const auto field = entry.subspan(5, 11);
    if (!std::all_of(field.begin(), field.end(), nameCharacter))
        return std::nullopt;
    std::string name = trimmed(field.first(8));
    if (name.empty())
        return std::nullopt;
    const std::string extension = trimmed(field.subspan(8));
    return extension.empty() ? name : name + "." + extension;
}

} // namespace

std::vector<Entry> readDirectory(const DiskImage& disk, int first, const std::string& prefix) {
    std::vector<Entry> entries;
    // A truncated disk counts only the sectors still held, which a sound entry may exceed; 65535
    // lets any 16-bit count through.
    const int countLimit = disk.truncated() ? kLastLinkable : disk.sectors();
    for (int k = 0; k < kDirectorySectors; ++k) {
        const std::span<const std::uint8_t> sector = disk.sector(first + k);
        for (int e = 0; e < kEntriesPerSector; ++e) {
            const auto bytes =
                sector.subspan(static_cast<std::size_t>(e) * kEntryBytes, kEntryBytes);
            Entry entry;
            // The slot follows from position alone, so deleted and unreadable entries use up
            // numbers too: entry 3 of the third sector is 2 * 8 + 3 = 19.
            entry.slot = k * kEntriesPerSector + e;
            entry.flag = bytes[0];
            if (entry.flag == 0)
                return entries;
            entry.count = wordAt(&bytes[1]);
            entry.first = wordAt(&bytes[3]);
            entry.directory = first;
            entry.folder = prefix.empty() ? "" : prefix.substr(0, prefix.size() - 1);
            const auto name = entryName(bytes);
            const std::uint8_t f = entry.flag;
            if (name && (f & kNoSuchBit) == 0 && entry.count <= countLimit) {
                entry.name = prefix + *name;
                // The deleted bit wins over the others: $90 is Deleted, $10 a Subdirectory, $50
                // Unreadable, $42 a File. A flag with none of these bits, such as $02, keeps the
                // default Unreadable.
                if (f & kDeleted)
                    entry.kind = EntryKind::Deleted;
                else if (f & kSubdirectory)
                    entry.kind =
                        (f & (kInUse | kOpen)) ? EntryKind::Unreadable : EntryKind::Subdirectory;
                else if (f & (kInUse | kOpen))
                    entry.kind = EntryKind::File;
            }
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

} // namespace zebrin::dos2
