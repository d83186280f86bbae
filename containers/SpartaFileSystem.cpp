#include "common/LittleEndian.h"
#include "containers/FileSystems.h"
#include "containers/SpartaMaps.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zebrin {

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
// Where the chain's first hole starts (its data sectors being `size` bytes), or its length where
// it has none.
std::int64_t untilHole(const Chain& chain, std::int64_t size) {
    std::int64_t next = 0;
    for (const SectorUse& use : chain.sectors) {
        if (use.map)
            continue;
        if (use.from > next)
            return next;
        next = use.from + size;
    }
    return std::min(next, chain.length);
}

bool saneFlags(std::uint8_t flags) {
    return (flags & kUnknownFlags) == 0 && (flags & (kInUse | kDeleted)) != 0;
}

std::string kept(std::int64_t bytes, std::int64_t length) {
    if (bytes == 0)
        return "; nothing of it kept";
    return "; kept its first " + std::to_string(bytes) + " of " + std::to_string(length) + " bytes";
}

class SpartaReader {
public:
    SpartaReader(const DiskImage& disk, const std::function<void()>& pause)
        : disk_(disk), pause_(pause) {}

    std::optional<Unpacked> read();
    // Why a disk with SpartaDOS's first sector did not read as one; empty otherwise.
    [[nodiscard]] const std::string& givenUp() const { return givenUp_; }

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
    [[nodiscard]] Chain chainOf(const Entry& e);
    [[nodiscard]] bool onlyTheBootFile() const;

    const DiskImage& disk_;
    const std::function<void()>& pause_;
    std::vector<Found> found_;
    std::vector<Owner> owners_;
    std::set<int> directories_; // first maps of the directories read
    // The first map of each live file read, and the length it was read to: a live entry that
    // names one again is cross-linked with it from its first sector on, without reading it again.
    std::unordered_map<int, std::int64_t> files_;
    int subdirectories_ = 0;
    std::vector<std::string> notes_;
    std::string givenUp_;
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
    if (const auto why = readDirectory(main, 0, "", 0)) {
        givenUp_ = "its first sector is a SpartaDOS disk's, but " + *why;
        return std::nullopt;
    }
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
    // The files hold no more than the disk does: only holes could make them more, and a file
    // of them is no file a disk was written with.
    const std::int64_t room = static_cast<std::int64_t>(disk_.bytes());
    std::int64_t made = 0;
    for (Found& f : found_) {
        // A file cut to nothing by a fault is no member; an empty file is.
        if (f.chain.length == 0 && f.entry.length > 0)
            continue;
        if (made + f.chain.length > room) {
            notes_.push_back(f.path + ": its holes would make the disk's files hold more than the "
                                      "disk; left out");
            continue;
        }
        made += f.chain.length;
        Member m;
        m.path = {f.path};
        m.container = ContainerKind::AtrSparta;
        m.deleted = f.deleted;
        m.bytes = sparta::chainBytes(disk_, f.chain, f.chain.length);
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
    const Entry header = entryAt(sparta::chainBytes(disk_, head, kEntry));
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
    // A hole ends the entries (its zeros read as a flag of 0): none are read past it.
    const std::vector<std::uint8_t> bytes =
        sparta::chainBytes(disk_, directory, untilHole(directory, disk_.sectorSize()));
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
        if (pause_ && (at / kEntry) % 4096 == 0)
            pause_();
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
        found_.push_back({path, e, true, chainOf(e)});
        return;
    }
    Found f{path, e, false, {}};
    if (e.length > 0) {
        f.chain = chainOf(e);
        if (f.chain.fault)
            notes_.push_back(path + ": " + *f.chain.fault + kept(f.chain.length, e.length));
    }
    owners_.push_back({path, f.chain.sectors, found_.size()});
    found_.push_back(std::move(f));
}

Chain SpartaReader::chainOf(const Entry& e) {
    // A deleted file owns nothing: it reads its own chain, and a live file's sectors drop it.
    if ((e.flags & kDeleted) != 0)
        return sparta::readChain(disk_, e.map, e.length);
    if (files_.count(e.map) != 0) {
        Chain again;
        again.length = std::min(e.length, files_[e.map]);
        again.sectors.push_back({e.map, 0, true});
        return again;
    }
    Chain chain = sparta::readChain(disk_, e.map, e.length);
    files_.emplace(e.map, chain.length);
    return chain;
}

// Sectors two live files (or a file and a directory or the bitmap) both name hold one of them
// only: each file is cut before the first sector it shares.
void SpartaReader::cutCrossLinks() {
    // Per sector, the first two owners that name it: one other is all a note needs.
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::unordered_map<int, std::pair<std::size_t, std::size_t>> owners;
    for (std::size_t i = 0; i < owners_.size(); ++i)
        for (const SectorUse& use : owners_[i].sectors) {
            auto [at, fresh] = owners.try_emplace(use.sector, i, kNone);
            if (!fresh && at->second.first != i && at->second.second == kNone)
                at->second.second = i;
        }
    for (std::size_t i = 0; i < owners_.size(); ++i) {
        const Owner& owner = owners_[i];
        if (!owner.file)
            continue;
        for (const SectorUse& use : owner.sectors) {
            const auto [first, second] = owners.at(use.sector);
            if (second == kNone)
                continue;
            const std::size_t other = first != i ? first : second;
            Found& f = found_[*owner.file];
            f.chain.length = std::min(f.chain.length, use.from);
            notes_.push_back(f.path + ": its sector " + std::to_string(use.sector) + " is also " +
                             owners_[other].name + "'s" + kept(f.chain.length, f.entry.length));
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
               if (f.deleted || f.entry.map != boot || f.chain.fault || f.chain.length <= 2)
                   return false;
               const std::vector<std::uint8_t> b = sparta::chainBytes(disk_, f.chain, 2);
               return b[0] == 0xFF && b[1] == 0xFF;
           });
}

} // namespace

std::optional<Unpacked> readSparta(const DiskImage& disk, std::string* givenUp,
                                   const std::function<void()>& pause) {
    SpartaReader reader(disk, pause);
    std::optional<Unpacked> files = reader.read();
    if (givenUp)
        *givenUp = reader.givenUp();
    return files;
}

} // namespace zebrin
