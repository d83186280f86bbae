#include "common/LittleEndian.h"
#include "containers/FileSystems.h"
#include "containers/SpartaMaps.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace zebrin {

namespace {

constexpr std::int64_t kBootSector = 128;    // the OS loads 128 bytes of each boot sector
constexpr std::size_t kCount = 1, kLoad = 2; // sector 1: boot sectors, load address

struct LoadFile {
    std::size_t end = 0;
    bool runsPast = false; // a segment's header says more bytes than there are
};

// Where the segments of a binary load file at the start of `bytes` end: FF FF, then segments,
// each after FF FF or not, up to the first header that is none (zeros, an end before its
// start) or whose bytes run past `bytes`. Nothing when not one segment is whole.
std::optional<LoadFile> loadFileIn(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xFF)
        return std::nullopt;
    LoadFile file;
    std::size_t at = 2;
    while (true) {
        if (at + 2 <= bytes.size() && bytes[at] == 0xFF && bytes[at + 1] == 0xFF)
            at += 2;
        if (at + 4 > bytes.size())
            break;
        const std::uint16_t start = wordAt(&bytes[at]);
        const std::uint16_t last = wordAt(&bytes[at + 2]);
        if ((start == 0 && last == 0) || last < start)
            break;
        const std::size_t length = std::size_t{last} - start + 1;
        if (at + 4 + length > bytes.size()) {
            file.runsPast = true;
            break;
        }
        at += 4 + length;
        file.end = at;
    }
    if (file.end == 0)
        return std::nullopt;
    return file;
}

// mkatr's boot sectors load a binary load file through a SpartaDOS sector map whose sector
// bytes 40-41 of sector 1 name. Where that map reads as one of a binary load file, the file,
// and the sectors it takes whole: its maps and the data sectors its bytes fill.
struct BootFile {
    Member member;
    std::set<int> sectors;
};

std::optional<BootFile> bootFile(const DiskImage& disk, std::vector<std::string>& notes) {
    const std::span<const std::uint8_t> first = disk.sector(1);
    if (first.size() < sparta::kBootFileMap + 2)
        return std::nullopt;
    const int map = wordAt(&first[sparta::kBootFileMap]);
    if (!sparta::holdsFiles(disk, map))
        return std::nullopt;
    const sparta::Chain chain = sparta::readChain(disk, map, std::nullopt);
    // Holes could make it longer than the disk; no boot file is.
    std::vector<std::uint8_t> bytes = sparta::chainBytes(
        disk, chain, std::min(chain.length, static_cast<std::int64_t>(disk.bytes())));
    const std::optional<LoadFile> file = loadFileIn(bytes);
    if (!file)
        return std::nullopt;
    BootFile boot;
    boot.member.path = {"BOOT.COM"};
    boot.member.container = ContainerKind::AtrBoot;
    if (chain.fault)
        notes.push_back("BOOT.COM: " + *chain.fault + "; kept its first " +
                        std::to_string(file->end) + " bytes, its whole segments");
    else if (file->runsPast)
        notes.push_back("BOOT.COM: a segment runs past its last sector; kept its first " +
                        std::to_string(file->end) + " bytes, its whole segments");
    const auto end = static_cast<std::int64_t>(file->end);
    for (const sparta::SectorUse& use : chain.sectors)
        if (use.map ? use.from < end : use.from + disk.sectorSize() <= end)
            boot.sectors.insert(use.sector);
    bytes.resize(file->end);
    boot.member.bytes = std::move(bytes);
    return boot;
}

} // namespace

Unpacked readBootDisk(const DiskImage& disk, std::span<const int> taken, bool scattered) {
    Unpacked unpacked;
    unpacked.kind = ContainerKind::AtrBoot;
    if (disk.sectors() == 0) {
        unpacked.notes.push_back("the disk holds no sector");
        return unpacked;
    }
    const std::span<const std::uint8_t> first = disk.sector(1);
    const bool header = first.size() > kLoad + 1;
    const int count = !header ? 0 : first[kCount] == 0 ? 256 : first[kCount];
    if (count > disk.sectors())
        unpacked.notes.push_back("BOOT: its header counts " + std::to_string(count) +
                                 " boot sectors; the disk holds " + std::to_string(disk.sectors()));
    std::optional<BootFile> file = bootFile(disk, unpacked.notes);

    // Every sector's data in sector order, but those the boot file holds whole: its tunes are
    // the boot file's, where its segments put them, and would show twice.
    Member boot;
    boot.path = {"BOOT"};
    boot.container = ContainerKind::AtrBoot;
    // The boot sectors kept, and where each lies in the member. A file read as a file keeps its
    // sectors, even where a header (of zeros, say) counts them as boot sectors.
    std::vector<std::pair<int, std::int64_t>> boots;
    for (int n = 1; n <= disk.sectors(); ++n) {
        if ((n > count && file && file->sectors.count(n) != 0) ||
            std::binary_search(taken.begin(), taken.end(), n))
            continue;
        const std::span<const std::uint8_t> s = disk.sector(n);
        if (n <= count)
            boots.emplace_back(n, static_cast<std::int64_t>(boot.bytes.size()));
        boot.bytes.insert(boot.bytes.end(), s.begin(), s.end());
    }

    // The boot sectors lie where the header says, 128 bytes of each after the other; the rest of
    // the disk goes where running code puts it, which the image does not tell. The stretches are
    // placed by a header, as a load file's segments are: a map of kind Binary.
    AddressMap map;
    map.kind = ImageKind::Binary;
    map.scattered = scattered;
    if (header) {
        const AtariAddress load(wordAt(&first[kLoad]));
        for (const auto& [n, offset] : boots) {
            const MappedStretch s{ImageOffset(offset),
                                  std::min<std::int64_t>(kBootSector, static_cast<std::int64_t>(
                                                                          disk.sector(n).size())),
                                  load.wrappedBy(kBootSector * (n - 1))};
            if (!map.stretches.empty()) {
                MappedStretch& last = map.stretches.back();
                if (last.end() == s.offset && last.address.wrappedBy(last.length) == s.address) {
                    last.length += s.length;
                    continue;
                }
            }
            map.stretches.push_back(s);
        }
    }
    boot.map = std::move(map);
    unpacked.members.push_back(std::move(boot));
    if (file)
        unpacked.members.push_back(std::move(file->member));
    return unpacked;
}

} // namespace zebrin
