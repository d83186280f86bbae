// SpartaDOS / BW-DOS sector maps followed into the sectors of a file: its maps and data sectors,
// checked as they come, and its bytes made from them only when asked for.
#include "containers/SpartaMaps.h"

#include "common/LittleEndian.h"

#include <algorithm>
#include <unordered_map>

namespace zebrin {

namespace sparta {

namespace {

constexpr std::size_t kMapHeader = 4;                    // next map, previous map
constexpr std::int64_t kLongest = std::int64_t{1} << 24; // a 24-bit length: no file is longer
enum Use : std::uint8_t { Unused, AsMap, AsData };

std::string number(std::int64_t n) {
    return std::to_string(n);
}

// Why sector `n` cannot hold a map or data.
std::string outside(const DiskImage& disk, int n) {
    if (n >= 1 && n <= 3)
        return "lies in the boot sectors";
    if (disk.truncated())
        return "lies past the image's end (it holds " + number(disk.sectors()) + " sectors)";
    return "lies past the disk (" + number(disk.sectors()) + " sectors)";
}

} // namespace

bool holdsFiles(const DiskImage& disk, int n) {
    return n > 3 && n <= disk.sectors();
}

Chain readChain(const DiskImage& disk, int firstMap, std::optional<std::int64_t> length) {
    Chain chain;
    const auto size = static_cast<std::int64_t>(disk.sectorSize());
    const std::int64_t want = std::min(length.value_or(kLongest), kLongest);
    // The sectors this chain has used: as many as the chain is long, not as the disk.
    std::unordered_map<int, Use> used;
    std::int64_t& have = chain.length;
    std::int64_t holes = 0; // zeros in the maps not yet followed by a data sector
    int previous = 0;
    for (int map = firstMap; map != 0 && have < want;) {
        const std::string name = "its sector map " + number(map);
        if (!holdsFiles(disk, map)) {
            chain.fault = name + " " + outside(disk, map);
            return chain;
        }
        if (const auto seen = used.find(map); seen != used.end()) {
            chain.fault = seen->second == AsMap
                              ? "its sector maps loop back to sector " + number(map)
                              : name + " is one of its data sectors";
            return chain;
        }
        used.emplace(map, AsMap);
        const std::span<const std::uint8_t> s = disk.sector(map);
        if (static_cast<std::int64_t>(s.size()) < size) {
            chain.fault = name + " is cut short in the image";
            return chain;
        }
        if (const int back = wordAt(&s[2]); back != previous) {
            chain.fault = previous == 0
                              ? name + " is no first map: it points back at sector " + number(back)
                              : name + " points back at sector " + number(back) + ", not at " +
                                    number(previous);
            return chain;
        }
        chain.sectors.push_back({map, have, true});
        for (std::size_t at = kMapHeader; at + 1 < s.size() && have < want; at += 2) {
            const int data = wordAt(&s[at]);
            if (data == 0) {
                ++holes;
                continue;
            }
            // A hole costs nothing here: the bytes are made, zeros and all, only when wanted.
            have += std::min(holes * size, want - have);
            holes = 0;
            if (have >= want)
                break;
            const std::string sector = "its data sector " + number(data);
            if (!holdsFiles(disk, data)) {
                chain.fault = sector + " " + outside(disk, data);
                return chain;
            }
            if (const auto seen = used.find(data); seen != used.end()) {
                chain.fault = sector + (seen->second == AsMap ? " is one of its sector maps"
                                                              : " comes twice in its maps");
                return chain;
            }
            used.emplace(data, AsData);
            if (static_cast<std::int64_t>(disk.sector(data).size()) < size) {
                chain.fault = sector + " is cut short in the image";
                return chain;
            }
            chain.sectors.push_back({data, have, false});
            have += std::min(size, want - have);
        }
        previous = map;
        map = wordAt(&s[0]);
    }
    if (length && have < *length)
        chain.fault =
            "its sector maps end after " + number(have) + " of its " + number(*length) + " bytes";
    return chain;
}

std::vector<std::uint8_t> chainBytes(const DiskImage& disk, const Chain& chain, std::int64_t upTo) {
    const std::int64_t length = std::min(upTo, chain.length);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::int64_t>(length, 0)));
    for (const SectorUse& use : chain.sectors) {
        if (use.map || use.from >= length)
            continue;
        const std::span<const std::uint8_t> data = disk.sector(use.sector);
        const auto n = static_cast<std::size_t>(
            std::min(static_cast<std::int64_t>(data.size()), length - use.from));
        std::copy_n(data.begin(), n, bytes.begin() + static_cast<std::ptrdiff_t>(use.from));
    }
    return bytes;
}

} // namespace sparta

} // namespace zebrin
