// Atari DOS 2.0S / 2.5 / 2.0D and MyDOS disks (docs/disk-formats.md §4-5): the VTOC at sector 360,
// a directory of 64 entries in sectors 361-368 (a MyDOS subdirectory: 8 sectors where its entry
// says), each file a chain of sectors whose last three bytes carry the file's number, the next
// sector and the bytes the sector holds.
//
// The disk is told from its content alone: its directory must name files whose chains read whole
// (to a link of 0, every sector carrying the file's number, as many sectors as the entry counts),
// more of them than entries that do not read at all, to be surely DOS 2's. A false reading of a
// SpartaDOS or boot disk would hide the tunes it holds, so a directory with fewer whole files
// than broken entries is only doubtful: its whole files are read, and the rest of its sectors as
// a boot disk's besides.
//
// A file is a member only where its chain reads to its end. One cut by a fault (a link past the
// disk, a loop, another file's sector, a sector carrying another file's number, an image that ends
// early) is left out with a note: its bytes up to the fault are the file's own, but a tune cut
// short in them would be reported as a whole one with the bytes it lost missing, the worst thing
// the scan can give. A chain that ends well but holds more or fewer sectors than its entry counts
// is kept with a note: every sector in it carries the file's number and the last one ends it.
// Deleted entries are members only where their chain is whole and no live file took a sector of
// it; others are dropped without a note, as most deleted files' sectors were reused.
#include "containers/FileSystems.h"

#include "containers/Dos2Directory.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace zebrin {

namespace {

using namespace dos2;

constexpr int kBootSectors = 3;
constexpr int kVtoc = 360;
constexpr int kVtoc2 = 1024; // DOS 2.5 on a 1040-sector disk: the bitmap above sector 719
constexpr int kEnhancedSectors = 1040;
constexpr std::size_t kLinkBytes = 3; // file number and next sector, next sector, bytes used
constexpr int kLongLinksFrom = 1023;  // MyDOS: 16-bit links on disks this large
constexpr int kDirectoryReach = kLastLinkable + kDirectorySectors; // a directory from 65535 on
constexpr int kMaxDepth = 64; // subdirectories inside subdirectories

constexpr int kFree = -1;   // owner of a sector no file has taken
constexpr int kSystem = -2; // boot sectors, VTOC, directories

// The sectors of a chain taken, and why it stopped if not at a link of 0.
struct Chain {
    std::vector<int> sectors;
    std::string fault;
};

struct Record {
    Entry entry;
    Chain chain;
    bool dropped = false;
};

std::string number(int n) {
    return std::to_string(n);
}

std::string hexByte(std::uint8_t b) {
    char text[4];
    std::snprintf(text, sizeof text, "$%02X", b);
    return text;
}

class Dos2Reader {
public:
    explicit Dos2Reader(const DiskImage& disk)
        : disk_(disk),
          owner_(static_cast<std::size_t>(std::min(disk.sectors(), kDirectoryReach)) + 1, kFree),
          stamp_(owner_.size(), 0) {}

    Dos2Disk read() {
        Dos2Disk disk;
        if (disk_.sectors() < kMainDirectory + kDirectorySectors - 1)
            return disk;
        for (int s = 1; s <= kBootSectors; ++s)
            owner_[s] = kSystem;
        owner_[kVtoc] = kSystem;
        if (enhanced())
            owner_[kVtoc2] = kSystem;
        for (int s = kMainDirectory; s < kMainDirectory + kDirectorySectors; ++s)
            owner_[s] = kSystem;
        const std::vector<Entry> main = readDirectory(disk_, kMainDirectory, "");
        const Verdict verdict = judge(main);
        if (verdict.whole == 0) {
            if (verdict.named > 0 && verdict.named > verdict.unreadable)
                disk.doubt = "its directory at sector 361 names " + files(verdict.named) +
                             ", none of whose sector chains reads whole";
            return disk;
        }
        disk.reading =
            verdict.whole > verdict.broken ? Dos2Disk::Reading::Sure : Dos2Disk::Reading::Doubtful;
        if (disk.reading == Dos2Disk::Reading::Doubtful)
            disk.doubt = "its directory at sector 361 holds " + files(verdict.whole) +
                         " whose sector chains read whole, and " + number(verdict.broken) +
                         (verdict.broken == 1 ? " entry" : " entries") + " that do not";
        collect(main, 0);
        takeFiles();
        takeDeletedFiles();
        disk.files = members();
        for (const Record& record : records_)
            if (!record.dropped)
                disk.taken.insert(disk.taken.end(), record.chain.sectors.begin(),
                                  record.chain.sectors.end());
        std::sort(disk.taken.begin(), disk.taken.end());
        return disk;
    }

private:
    const DiskImage& disk_;
    std::vector<int> owner_;           // per sector: a record's index, kFree or kSystem
    std::vector<std::uint32_t> stamp_; // per sector: the walk that last passed it
    std::uint32_t walk_ = 0;
    std::vector<Record> records_; // files and deleted files, in directory order
    Unpacked unpacked_;

    bool enhanced() const {
        return disk_.sectorSize() == 128 && disk_.sectors() == kEnhancedSectors;
    }

    bool longLinks(const Entry& entry) const {
        return (entry.flag & kLongLinks) != 0 && disk_.sectors() >= kLongLinksFrom;
    }

    // Why sector `s`, reached from the entry (`fromEntry`) or by a link, can be no sector of a
    // file, or nothing.
    std::optional<std::string> outside(int s, bool fromEntry) const {
        if (s > disk_.sectors()) {
            if (disk_.truncated())
                return "the image ends before its sector " + number(s);
            return fromEntry ? "its directory entry points past the disk, at sector " + number(s)
                             : "its sector chain links past the disk, to sector " + number(s);
        }
        if (owner_[static_cast<std::size_t>(s)] == kSystem) {
            const char* what = s <= kBootSectors                           ? "the boot sectors"
                               : s == kVtoc || (s == kVtoc2 && enhanced()) ? "the VTOC"
                                                                           : "a directory";
            return "its sector chain runs into " + std::string(what) + " at sector " + number(s);
        }
        return std::nullopt;
    }

    // The chain of `entry` from its first sector, no longer than `limit` sectors. `take(s)` is
    // asked last for each sector that is the file's by its own bytes: it says why the sector is
    // not the file's after all (a loop, another file's sector), or takes it.
    template <typename Take> Chain follow(const Entry& entry, int limit, Take&& take) const {
        Chain chain;
        const bool sixteen = longLinks(entry);
        if (entry.first == 0) {
            chain.fault = "its directory entry points at sector 0";
            return chain;
        }
        for (int s = entry.first;;) {
            if (auto why = outside(s, chain.sectors.empty())) {
                chain.fault = std::move(*why);
                return chain;
            }
            const std::span<const std::uint8_t> data = disk_.sector(s);
            const std::size_t size = data.size();
            if (size <= kLinkBytes) {
                chain.fault = "the image ends before its sector " + number(s);
                return chain;
            }
            const std::uint8_t high = data[size - 3];
            const std::uint8_t low = data[size - 2];
            const std::uint8_t used = data[size - 1];
            if (!sixteen && high >> 2 != entry.slot) {
                chain.fault = "its sector " + number(s) + " holds file number " +
                              number(high >> 2) + ", not its own " + number(entry.slot);
                return chain;
            }
            if (used > size - kLinkBytes) {
                chain.fault = "its sector " + number(s) + " counts " + number(used) +
                              " bytes, more than the " + number(static_cast<int>(size - 3)) +
                              " a sector holds";
                return chain;
            }
            if (auto why = take(s)) {
                chain.fault = std::move(*why);
                return chain;
            }
            chain.sectors.push_back(s);
            const int next = sixteen ? high << 8 | low : (high & 3) << 8 | low;
            if (next == 0)
                return chain;
            if (static_cast<int>(chain.sectors.size()) >= limit) {
                chain.fault = "its sector chain is longer than its entry counts";
                return chain;
            }
            s = next;
        }
    }

    // A walk of its own: only a sector seen twice in it stops it.
    Chain followAlone(const Entry& entry, int limit) {
        const std::uint32_t walk = ++walk_;
        return follow(entry, limit, [&](int s) -> std::optional<std::string> {
            std::uint32_t& seen = stamp_[static_cast<std::size_t>(s)];
            if (seen == walk)
                return "its sector chain loops at sector " + number(s);
            seen = walk;
            return std::nullopt;
        });
    }

    bool wholeAlone(const Entry& entry) {
        const Chain chain = followAlone(entry, entry.count);
        return chain.fault.empty() && static_cast<int>(chain.sectors.size()) == entry.count;
    }

    struct Verdict {
        int whole = 0;      // files (or deleted files) whose chains read whole; once past
                            // `broken`, no more are counted
        int broken = 0;     // entries that are no entries at all, or files whose first sector
                            // is none of theirs
        int named = 0;      // entries with a name and a flag DOS 2 sets
        int unreadable = 0; // entries without
    };

    // The broken entries are counted first, so that whole chains need only be walked until
    // they outnumber them: then the directory is surely DOS 2's.
    Verdict judge(const std::vector<Entry>& entries) {
        Verdict verdict;
        std::vector<const Entry*> candidates;
        for (const Entry& entry : entries) {
            if (entry.kind == EntryKind::Unreadable) {
                ++verdict.broken;
                ++verdict.unreadable;
                continue;
            }
            ++verdict.named;
            if (entry.kind == EntryKind::File && followAlone(entry, 1).sectors.empty())
                ++verdict.broken;
            else if (entry.kind == EntryKind::File || entry.kind == EntryKind::Deleted)
                candidates.push_back(&entry);
        }
        for (const Entry* entry : candidates)
            if (wholeAlone(*entry) && ++verdict.whole > verdict.broken)
                break;
        return verdict;
    }

    static std::string files(int n) { return number(n) + (n == 1 ? " file" : " files"); }

    // A subdirectory reads where more of its files start in a sector of their own than its
    // entries fail: a first sector is all that is asked, as subdirectories can be many.
    bool subdirectoryReads(const std::vector<Entry>& entries) {
        int good = 0;
        int bad = 0;
        for (const Entry& entry : entries) {
            if (entry.kind == EntryKind::Unreadable)
                ++bad;
            else if (entry.kind == EntryKind::File)
                ++(followAlone(entry, 1).sectors.empty() ? bad : good);
        }
        return good > bad || (good == 0 && bad == 0);
    }

    void note(const std::string& text) { unpacked_.notes.push_back(text); }

    void collect(const std::vector<Entry>& entries, int depth) {
        for (const Entry& entry : entries) {
            switch (entry.kind) {
            case EntryKind::File:
            case EntryKind::Deleted:
                records_.push_back({entry, {}, false});
                break;
            case EntryKind::Subdirectory:
                enter(entry, depth + 1);
                break;
            case EntryKind::Unreadable:
                if ((entry.flag & kDeleted) == 0)
                    note((entry.folder.empty()
                              ? "entry " + number(entry.slot) + " of the "
                              : entry.folder + ": entry " + number(entry.slot) + " of its ") +
                         "directory at sector " + number(entry.directory) +
                         " does not read as a file (flag " + hexByte(entry.flag) + "); left out");
                break;
            }
        }
    }

    void enter(const Entry& entry, int depth) {
        const std::string& name = entry.name;
        if (depth > kMaxDepth) {
            note(name + ": subdirectories nest too deep; left out");
            return;
        }
        const int first = entry.first;
        for (int s = first; s < first + kDirectorySectors; ++s) {
            if (s < 1 || s > disk_.sectors()) {
                note(name + ": its directory at sector " + number(first) +
                     " lies past the disk; left out");
                return;
            }
            if (owner_[static_cast<std::size_t>(s)] != kFree) {
                note(name + ": its directory at sector " + number(first) +
                     " overlaps the VTOC or another directory; left out");
                return;
            }
        }
        for (int s = first; s < first + kDirectorySectors; ++s)
            owner_[static_cast<std::size_t>(s)] = kSystem;
        const std::vector<Entry> entries = readDirectory(disk_, first, name + "/");
        if (!subdirectoryReads(entries)) {
            for (int s = first; s < first + kDirectorySectors; ++s)
                owner_[static_cast<std::size_t>(s)] = kFree;
            note(name + ": its directory at sector " + number(first) +
                 " does not read as one; left out");
            return;
        }
        collect(entries, depth);
    }

    // Live files, in directory order, each taking its sectors; a sector two chains hold is
    // neither's for sure, so both files are left out.
    void takeFiles() {
        for (std::size_t i = 0; i < records_.size(); ++i) {
            Record& record = records_[i];
            if (record.entry.kind != EntryKind::File)
                continue;
            const int self = static_cast<int>(i);
            record.chain =
                follow(record.entry, kLastLinkable, [&](int s) -> std::optional<std::string> {
                    int& owner = owner_[static_cast<std::size_t>(s)];
                    if (owner == self)
                        return "its sector chain loops at sector " + number(s);
                    if (owner >= 0) {
                        Record& other = records_[static_cast<std::size_t>(owner)];
                        if (!other.dropped) {
                            other.dropped = true;
                            note(other.entry.name + ": its sector " + number(s) + " lies in " +
                                 record.entry.name + "'s chain too; left out");
                        }
                        return "its sector " + number(s) + " lies in " + other.entry.name +
                               "'s chain too";
                    }
                    owner = self;
                    return std::nullopt;
                });
            const Entry& entry = record.entry;
            if (!record.chain.fault.empty()) {
                record.dropped = true;
                note(entry.name + ": " + record.chain.fault + "; left out");
            } else if (static_cast<int>(record.chain.sectors.size()) != entry.count) {
                note(entry.name + ": its directory entry counts " + number(entry.count) +
                     " sectors, its chain holds " +
                     number(static_cast<int>(record.chain.sectors.size())));
            }
        }
    }

    // Deleted files whose chain is whole, in no live file's sector and in no other deleted
    // file's: two deleted chains through one sector are neither's for sure.
    void takeDeletedFiles() {
        std::vector<int> claim(owner_.size(), kFree);
        for (std::size_t i = 0; i < records_.size(); ++i) {
            Record& record = records_[i];
            if (record.entry.kind != EntryKind::Deleted)
                continue;
            const int self = static_cast<int>(i);
            record.chain =
                follow(record.entry, record.entry.count, [&](int s) -> std::optional<std::string> {
                    const auto at = static_cast<std::size_t>(s);
                    if (owner_[at] != kFree)
                        return "taken";
                    if (claim[at] == self)
                        return "loops";
                    if (claim[at] >= 0) {
                        records_[static_cast<std::size_t>(claim[at])].dropped = true;
                        return "shared";
                    }
                    claim[at] = self;
                    return std::nullopt;
                });
            record.dropped = record.dropped || !record.chain.fault.empty() ||
                             static_cast<int>(record.chain.sectors.size()) != record.entry.count;
        }
    }

    Unpacked members() {
        for (Record& record : records_) {
            if (record.dropped)
                continue;
            Member member;
            member.path = {record.entry.name};
            member.container = ContainerKind::AtrDos2;
            member.deleted = record.entry.kind == EntryKind::Deleted;
            std::size_t size = 0;
            for (const int s : record.chain.sectors)
                size += disk_.sector(s).back();
            member.bytes.resize(size);
            std::uint8_t* to = member.bytes.data();
            for (const int s : record.chain.sectors) {
                const auto data = disk_.sector(s);
                if (data.back() == 0) // an empty file has no buffer to copy into
                    continue;
                std::memcpy(to, data.data(), data.back());
                to += data.back();
            }
            unpacked_.members.push_back(std::move(member));
        }
        unpacked_.kind = ContainerKind::AtrDos2;
        return std::move(unpacked_);
    }
};

} // namespace

Dos2Disk readDos2Disk(const DiskImage& disk) {
    return Dos2Reader(disk).read();
}

std::optional<Unpacked> readDos2(const DiskImage& disk) {
    Dos2Disk read = readDos2Disk(disk);
    if (read.reading != Dos2Disk::Reading::Sure)
        return std::nullopt;
    return std::move(read.files);
}

} // namespace zebrin
