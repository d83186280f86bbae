#include "common/LittleEndian.h"
#include "containers/FileSystems.h"
#include "containers/SpartaMaps.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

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
    const auto size = static_cast<std::size_t>(disk.sectorSize());
    const std::int64_t want = std::min(length.value_or(kLongest), kLongest);
    std::vector<Use> used(static_cast<std::size_t>(disk.sectors()) + 1, Unused);
    std::vector<std::uint8_t>& bytes = chain.bytes;
    const auto have = [&] { return static_cast<std::int64_t>(bytes.size()); };
    std::int64_t holes = 0; // zeros in the maps not yet followed by a data sector
    int previous = 0;
    for (int map = firstMap; map != 0 && have() < want;) {
        const std::string name = "its sector map " + number(map);
        if (!holdsFiles(disk, map)) {
            chain.fault = name + " " + outside(disk, map);
            return chain;
        }
        const auto m = static_cast<std::size_t>(map);
        if (used[m] != Unused) {
            chain.fault = used[m] == AsMap ? "its sector maps loop back to sector " + number(map)
                                           : name + " is one of its data sectors";
            return chain;
        }
        used[m] = AsMap;
        const std::span<const std::uint8_t> s = disk.sector(map);
        if (s.size() < size) {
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
        chain.sectors.push_back({map, have(), true});
        for (std::size_t at = kMapHeader; at + 1 < size && have() < want; at += 2) {
            const int data = wordAt(&s[at]);
            if (data == 0) {
                ++holes;
                continue;
            }
            const std::int64_t zeros =
                std::min(holes * static_cast<std::int64_t>(size), want - have());
            bytes.insert(bytes.end(), static_cast<std::size_t>(zeros), std::uint8_t{0});
            holes = 0;
            if (have() >= want)
                break;
            const std::string sector = "its data sector " + number(data);
            if (!holdsFiles(disk, data)) {
                chain.fault = sector + " " + outside(disk, data);
                return chain;
            }
            const auto d = static_cast<std::size_t>(data);
            if (used[d] != Unused) {
                chain.fault = sector + (used[d] == AsMap ? " is one of its sector maps"
                                                         : " comes twice in its maps");
                return chain;
            }
            used[d] = AsData;
            const std::span<const std::uint8_t> content = disk.sector(data);
            if (content.size() < size) {
                chain.fault = sector + " is cut short in the image";
                return chain;
            }
            chain.sectors.push_back({data, have(), false});
            const auto take = static_cast<std::size_t>(
                std::min(static_cast<std::int64_t>(content.size()), want - have()));
            bytes.insert(bytes.end(), content.begin(), content.begin() + take);
        }
        previous = map;
        map = wordAt(&s[0]);
    }
    if (length && have() < *length)
        chain.fault =
            "its sector maps end after " + number(have()) + " of its " + number(*length) + " bytes";
    return chain;
}

} // namespace sparta

namespace {

using sparta::Chain;
using sparta::SectorUse;

constexpr std::size_t kEntry = 23; // a directory entry, and the directory's header before them
constexpr std::uint8_t kInUse = 0x08;
constexpr std::uint8_t kDeleted = 0x10;
constexpr std::uint8_t kSubdirectory = 0x20;
constexpr std::uint8_t kUnknownFlags = 0xC0;
constexpr std::size_t kName = 6, kNameLength = 8, kExtension = 14, kExtensionLength = 3;
constexpr int kDeepest = 32; // directories inside directories: deeper is no disk's

struct Entry {
    std::uint8_t flags = 0;
    int map = 0;
    std::int64_t length = 0;
    std::string name; // "NAME.EXT"
    bool printable = false;
};

bool printable(std::uint8_t c) {
    return c >= 0x20 && c < 0x7F;
}

std::string trimmed(std::span<const std::uint8_t> field) {
    std::string s(field.begin(), field.end());
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// An entry, or the directory's header (which has the same fields).
Entry entryAt(std::span<const std::uint8_t> e) {
    Entry entry;
    entry.flags = e[0];
    entry.map = wordAt(&e[1]);
    entry.length = std::int64_t{e[3]} | std::int64_t{e[4]} << 8 | std::int64_t{e[5]} << 16;
    const auto name = e.subspan(kName, kNameLength);
    const auto extension = e.subspan(kExtension, kExtensionLength);
    entry.printable = name[0] != ' ' && std::all_of(name.begin(), name.end(), printable) &&
                      std::all_of(extension.begin(), extension.end(), printable);
    if (entry.printable) {
        entry.name = trimmed(name);
        if (const std::string ext = trimmed(extension); !ext.empty())
            entry.name += "." + ext;
    }
    return entry;
}

// Bits neither SpartaDOS nor BW-DOS sets, or an entry that is neither in use nor deleted.
bool saneFlags(std::uint8_t flags) {
    return (flags & kUnknownFlags) == 0 && (flags & (kInUse | kDeleted)) != 0;
}

std::string kept(std::size_t bytes, std::int64_t length) {
    if (bytes == 0)
        return "; nothing of it kept";
    return "; kept its first " + std::to_string(bytes) + " of " + std::to_string(length) + " bytes";
}

class SpartaReader {
public:
    explicit SpartaReader(const DiskImage& disk) : disk_(disk) {}

    std::optional<Unpacked> read();

private:
    // A file found in a directory, and what it takes of the disk.
    struct Found {
        std::string path;
        Entry entry;
        bool deleted = false;
        Chain chain;
    };
    // Something that owns sectors: a live file (its index in found_), a directory or the bitmap.
    struct Owner {
        std::string name;
        std::vector<SectorUse> sectors;
        std::optional<std::size_t> file;
    };

    std::optional<std::string> readDirectory(int map, int parent, const std::string& path,
                                             int depth);
    void readEntry(const Entry& e, int directory, const std::string& path, int depth);
    void cutCrossLinks();
    void keepDeleted();
    [[nodiscard]] bool isFree(int sector) const;
    [[nodiscard]] bool onlyTheBootFile() const;

    const DiskImage& disk_;
    std::vector<Found> found_;
    std::vector<Owner> owners_;
    std::set<int> directories_; // first maps of the directories read
    int subdirectories_ = 0;
    std::vector<std::string> notes_;
};

std::optional<Unpacked> SpartaReader::read() {
    const std::span<const std::uint8_t> first = disk_.sector(1);
    if (first.size() < sparta::kBootFileMap + 2 || first[sparta::kMark] != sparta::kMarkByte)
        return std::nullopt;
    // $80 at byte 7 is a JMP to $xx80, common boot code: the fields must fit the disk as well.
    const std::uint8_t density = first[sparta::kDensity];
    if (density != (disk_.sectorSize() == 128 ? 0x80 : 0x00))
        return std::nullopt;
    const int main = wordAt(&first[sparta::kMainMap]);
    if (!sparta::holdsFiles(disk_, main))
        return std::nullopt;
    if (readDirectory(main, 0, "", 0))
        return std::nullopt;
    if (onlyTheBootFile())
        return std::nullopt;

    const int bitmaps = first[sparta::kBitmaps];
    const int bitmap = wordAt(&first[sparta::kFirstBitmap]);
    if (bitmaps > 0 && sparta::holdsFiles(disk_, bitmap) &&
        sparta::holdsFiles(disk_, bitmap + bitmaps - 1)) {
        Owner owner{"the bitmap", {}, std::nullopt};
        for (int s = bitmap; s < bitmap + bitmaps; ++s)
            owner.sectors.push_back({s, 0, false});
        owners_.push_back(std::move(owner));
    }
    cutCrossLinks();
    keepDeleted();

    Unpacked unpacked;
    unpacked.kind = ContainerKind::AtrSparta;
    for (Found& f : found_) {
        // A file cut to nothing by a fault is no member; an empty file is.
        if (f.chain.bytes.empty() && f.entry.length > 0)
            continue;
        Member m;
        m.path = {f.path};
        m.container = ContainerKind::AtrSparta;
        m.deleted = f.deleted;
        m.bytes = std::move(f.chain.bytes);
        unpacked.members.push_back(std::move(m));
    }
    unpacked.notes = std::move(notes_);
    return unpacked;
}

// Reads the directory whose first map is `map` into found_, its subdirectories with it. Gives
// why it does not read as one when its header does not, or, in the main directory, an entry.
std::optional<std::string> SpartaReader::readDirectory(int map, int parent, const std::string& path,
                                                       int depth) {
    directories_.insert(map);
    const Chain head = sparta::readChain(disk_, map, static_cast<std::int64_t>(kEntry));
    if (head.fault)
        return "its directory does not read: " + *head.fault;
    const Entry header = entryAt(head.bytes);
    if ((header.flags & kUnknownFlags) != 0 || !header.printable ||
        header.length < static_cast<std::int64_t>(kEntry))
        return std::string("its directory's header is not one");
    // The header's map field names the parent directory; the main directory has none.
    if (header.map != parent)
        return "its directory names sector " + std::to_string(header.map) + " as its parent, not " +
               std::to_string(parent);

    Chain directory = sparta::readChain(disk_, map, header.length);
    const std::string name = path.empty() ? "the main directory" : path;
    if (directory.fault)
        notes_.push_back(name + ": " + *directory.fault + "; the entries after it are lost");
    owners_.push_back({name, directory.sectors, std::nullopt});
    const std::vector<std::uint8_t>& bytes = directory.bytes;
    for (std::size_t at = kEntry; at + kEntry <= bytes.size() && bytes[at] != 0; at += kEntry) {
        const Entry e = entryAt(std::span(bytes).subspan(at, kEntry));
        const bool deleted = (e.flags & kDeleted) != 0;
        if (!saneFlags(e.flags) || (!deleted && !e.printable)) {
            if (depth == 0)
                return std::string("an entry of the main directory is not one");
            notes_.push_back(name + ": entry " + std::to_string(at / kEntry) +
                             " is not one; the entries after it are skipped");
            break;
        }
        readEntry(e, map, path.empty() ? e.name : path + "/" + e.name, depth);
    }
    return std::nullopt;
}

void SpartaReader::readEntry(const Entry& e, int directory, const std::string& path, int depth) {
    const bool deleted = (e.flags & kDeleted) != 0;
    if ((e.flags & kSubdirectory) != 0) {
        // SpartaDOS deletes only empty directories: a deleted one holds no file.
        if (deleted)
            return;
        ++subdirectories_;
        if (directories_.count(e.map) != 0) {
            notes_.push_back(path + ": its directory is one already read: the directories loop");
            return;
        }
        if (depth + 1 >= kDeepest) {
            notes_.push_back(path + ": lies " + std::to_string(kDeepest) +
                             " directories deep; not read");
            return;
        }
        if (const auto why = readDirectory(e.map, directory, path, depth + 1))
            notes_.push_back(path + ": " + *why);
        return;
    }
    if (deleted) {
        // Kept only when whole (keepDeleted); a name that does not read says it is gone.
        if (!e.printable || e.length == 0)
            return;
        found_.push_back({path, e, true, sparta::readChain(disk_, e.map, e.length)});
        return;
    }
    Found f{path, e, false, {}};
    if (e.length > 0) {
        f.chain = sparta::readChain(disk_, e.map, e.length);
        if (f.chain.fault)
            notes_.push_back(path + ": " + *f.chain.fault + kept(f.chain.bytes.size(), e.length));
    }
    owners_.push_back({path, f.chain.sectors, found_.size()});
    found_.push_back(std::move(f));
}

// Sectors two live files (or a file and a directory or the bitmap) both name hold one of them
// only: each file is cut before the first sector it shares.
void SpartaReader::cutCrossLinks() {
    std::map<int, std::vector<std::size_t>> owners;
    for (std::size_t i = 0; i < owners_.size(); ++i)
        for (const SectorUse& use : owners_[i].sectors)
            owners[use.sector].push_back(i);
    for (std::size_t i = 0; i < owners_.size(); ++i) {
        const Owner& owner = owners_[i];
        if (!owner.file)
            continue;
        for (const SectorUse& use : owner.sectors) {
            const std::vector<std::size_t>& all = owners[use.sector];
            if (all.size() < 2)
                continue;
            const std::size_t other = all[0] != i ? all[0] : all[1];
            Found& f = found_[*owner.file];
            const auto cut = static_cast<std::size_t>(use.from);
            if (cut < f.chain.bytes.size())
                f.chain.bytes.resize(cut);
            notes_.push_back(f.path + ": its sector " + std::to_string(use.sector) + " is also " +
                             owners_[other].name + "'s" +
                             kept(f.chain.bytes.size(), f.entry.length));
            break;
        }
    }
}

// A deleted file is kept only when its maps read whole and no sector of them is in use: not by
// a live file, nor by a directory, marked free in the bitmap, not named by another deleted file.
void SpartaReader::keepDeleted() {
    std::set<int> live;
    for (const Owner& owner : owners_)
        for (const SectorUse& use : owner.sectors)
            live.insert(use.sector);
    std::map<int, int> deletedUse;
    for (const Found& f : found_)
        if (f.deleted)
            for (const SectorUse& use : f.chain.sectors)
                ++deletedUse[use.sector];
    std::vector<Found> kept;
    for (Found& f : found_) {
        if (f.deleted) {
            const bool whole =
                !f.chain.fault && std::all_of(f.chain.sectors.begin(), f.chain.sectors.end(),
                                              [&](const SectorUse& use) {
                                                  return live.count(use.sector) == 0 &&
                                                         deletedUse[use.sector] == 1 &&
                                                         isFree(use.sector);
                                              });
            if (!whole)
                continue;
        }
        kept.push_back(std::move(f));
    }
    found_ = std::move(kept);
}

// The bitmap: one bit a sector, set for a free one, bit 7 of its first byte for sector 0.
// Where the bitmap does not read, no sector counts as free.
bool SpartaReader::isFree(int sector) const {
    const std::span<const std::uint8_t> first = disk_.sector(1);
    const int bitmaps = first[sparta::kBitmaps];
    const int bitmap = wordAt(&first[sparta::kFirstBitmap]);
    const auto size = static_cast<std::size_t>(disk_.sectorSize());
    const auto byte = static_cast<std::size_t>(sector) / 8;
    const auto at = static_cast<int>(byte / size);
    if (at >= bitmaps || !sparta::holdsFiles(disk_, bitmap + at))
        return false;
    const std::span<const std::uint8_t> s = disk_.sector(bitmap + at);
    return byte % size < s.size() && (s[byte % size] & (0x80 >> (sector % 8))) != 0;
}

// mkatr's boot disks are SpartaDOS disks whose boot sectors load a binary load file through its
// map (bytes 40-41 of sector 1). When that file is all the directory holds, the disk is read as
// a boot disk: its boot reader gives the same file, and the boot sectors besides.
bool SpartaReader::onlyTheBootFile() const {
    const std::span<const std::uint8_t> first = disk_.sector(1);
    const int boot = wordAt(&first[sparta::kBootFileMap]);
    if (!sparta::holdsFiles(disk_, boot) || subdirectories_ != 0)
        return false;
    const auto live =
        std::count_if(found_.begin(), found_.end(), [](const Found& f) { return !f.deleted; });
    return live == 1 && std::any_of(found_.begin(), found_.end(), [&](const Found& f) {
               const std::vector<std::uint8_t>& b = f.chain.bytes;
               return !f.deleted && f.entry.map == boot && !f.chain.fault && b.size() > 2 &&
                      b[0] == 0xFF && b[1] == 0xFF;
           });
}

} // namespace

std::optional<Unpacked> readSparta(const DiskImage& disk) {
    return SpartaReader(disk).read();
}

} // namespace zebrin
