#include "containers/Container.h"

#include "containers/FileSystems.h"
#include "containers/UnpackBudget.h"
#include "image/GzipImage.h"

#include <array>
#include <utility>

namespace zebrin {

namespace {

constexpr std::array<std::pair<ContainerKind, std::string_view>, 11> kNames = {{
    {ContainerKind::AtrDos2, "atr-dos2"},
    {ContainerKind::AtrSparta, "atr-sparta"},
    {ContainerKind::AtrBoot, "atr-boot"},
    {ContainerKind::XfdDos2, "xfd-dos2"},
    {ContainerKind::XfdSparta, "xfd-sparta"},
    {ContainerKind::XfdBoot, "xfd-boot"},
    {ContainerKind::Car, "car"},
    {ContainerKind::Zip, "zip"},
    {ContainerKind::SevenZip, "7z"},
    {ContainerKind::Tar, "tar"},
    {ContainerKind::Compressed, "compressed"},
}};

// The disk readers are handed a DiskImage, which does not tell an ATR from an XFD, so the kind is
// set here, on the result and its members alike.
void nameContainer(Unpacked& unpacked, ContainerKind kind) {
    unpacked.kind = kind;
    for (Member& m : unpacked.members)
        m.container = kind;
}

std::uint64_t bytesOf(const Unpacked& unpacked) {
    std::uint64_t bytes = 0;
    for (const Member& m : unpacked.members)
        bytes += m.bytes.size();
    return bytes;
}

void append(Unpacked& to, Unpacked&& from) {
    for (Member& m : from.members)
        to.members.push_back(std::move(m));
    for (std::string& note : from.notes)
        to.notes.push_back(std::move(note));
}

// A disk's file system, told from its content. A disk whose file system does not parse is a
// boot disk where it has the ATR header to say it is a disk at all. Where a file system was given
// up, its files' bytes lie cut up in the sectors read in order: the note says so, and the map
// keeps any module found there from being taken for whole.
std::optional<Unpacked> unpackDisk(const DiskImage& disk, bool atr, const UnpackBudget& budget) {
    Dos2Disk dos2 = readDos2Disk(disk);
    const ContainerKind dos2Kind = atr ? ContainerKind::AtrDos2 : ContainerKind::XfdDos2;
    const ContainerKind bootKind = atr ? ContainerKind::AtrBoot : ContainerKind::XfdBoot;
    if (dos2.reading == Dos2Disk::Reading::Sure) {
        nameContainer(dos2.files, dos2Kind);
        return std::move(dos2.files);
    }
    std::string sparta;
    if (auto files = readSparta(disk, &sparta, [&] { budget.pause(); })) {
        nameContainer(*files, atr ? ContainerKind::AtrSparta : ContainerKind::XfdSparta);
        return files;
    }
    if (dos2.reading == Dos2Disk::Reading::Doubtful) {
        // Its whole files are surely files; what else the disk holds may be a boot disk's.
        Unpacked files = std::move(dos2.files);
        nameContainer(files, dos2Kind);
        files.notes.insert(files.notes.begin(),
                           dos2.doubt + ": its whole files are read, and its other sectors in "
                                        "order as well, as a boot disk's");
        Unpacked rest = readBootDisk(disk, dos2.taken, true);
        nameContainer(rest, bootKind);
        append(files, std::move(rest));
        return files;
    }
    // An XFD is known by its size alone: without a file system, nothing says it is a disk.
    if (!atr)
        return std::nullopt;
    const std::string& why = !dos2.doubt.empty() ? dos2.doubt : sparta;
    Unpacked boot = readBootDisk(disk, {}, !why.empty());
    nameContainer(boot, ContainerKind::AtrBoot);
    if (!why.empty())
        boot.notes.insert(boot.notes.begin(),
                          "no file system reads (" + why +
                              "): its sectors are read in order, and a tune in them may be cut "
                              "by its file's link bytes");
    return boot;
}

// A reader whose members are made of `bytes` of its container, at most `fanOut(kind)` times
// over: their room is taken before it runs, and what it did not need given back after.
template <typename Read>
std::optional<Unpacked> readBounded(std::uint64_t bytes, ContainerKind kind, UnpackBudget& budget,
                                    Read&& read) {
    const std::uint64_t bound = bytes * *fanOut(kind);
    budget.reserve(bound);
    std::optional<Unpacked> unpacked = read();
    budget.giveBack(bound - (unpacked ? std::min(bound, bytesOf(*unpacked)) : 0));
    return unpacked;
}

std::optional<Unpacked> unpackOne(std::span<const std::uint8_t> file, UnpackBudget& budget) {
    if (const auto disk = DiskImage::fromAtr(file)) {
        auto unpacked = readBounded(disk->bytes(), ContainerKind::AtrDos2, budget,
                                    [&] { return unpackDisk(*disk, true, budget); });
        if (unpacked && disk->truncated())
            unpacked->notes.push_back("the disk image ends before its last sector");
        if (unpacked && disk->sectorsPastHeader() > 0)
            unpacked->notes.push_back("the disk image holds " +
                                      std::to_string(disk->sectorsPastHeader()) +
                                      (disk->sectorsPastHeader() == 1 ? " sector" : " sectors") +
                                      " more than its header counts; read as the disk's");
        return unpacked;
    }
    if (looksLikeCartridge(file))
        if (auto cartridge = readBounded(file.size(), ContainerKind::Car, budget,
                                         [&] { return readCartridge(file); }))
            return cartridge;
    if (auto archive = readArchive(file, budget))
        return archive;
    if (const auto disk = DiskImage::fromXfd(file))
        return readBounded(file.size(), ContainerKind::XfdDos2, budget,
                           [&] { return unpackDisk(*disk, false, budget); });
    return std::nullopt;
}

// A gzip member unpacked in its place, within the budget; one that does not unpack stays as it
// is, with a note.
void gunzipMember(Member& m, UnpackBudget& budget, std::vector<std::string>& notes) {
    std::uint64_t held = 0; // what the unpacked bytes hold of the budget so far
    const HoldFn hold = [&](std::uint64_t bytes) {
        if (bytes > held)
            budget.take(bytes - held, held);
        else
            budget.giveBack(held - bytes);
        held = bytes;
    };
    try {
        Bytes unpacked =
            unpackGzipBytes(m.bytes, budget.limits().memberBytes, hold, [&] { budget.pause(); });
        hold(unpacked.size());
        budget.giveBack(m.bytes.size());
        m.bytes = std::move(unpacked);
    } catch (const UnpackTooLarge&) {
        throw;
    } catch (const Error& e) {
        hold(0);
        notes.push_back(memberName(m) + ": looks gzip-compressed but does not unpack (" + e.what() +
                        "); taken as it is");
    }
}

// Members that are containers themselves give their members in their place, `levels` levels
// further down at most; a gzip member counts as a level.
void unpackMembers(Unpacked& unpacked, UnpackBudget& budget, int levels) {
    std::vector<Member> members;
    for (Member& m : unpacked.members) {
        budget.pause();
        if (m.map) {
            members.push_back(std::move(m));
            continue;
        }
        const bool gzip = startsWithGzipMagic(m.bytes);
        const bool container = gzip || mayBeContainer(m.bytes, m.bytes.size());
        if (container && levels <= 0) {
            if (gzip || DiskImage::looksLikeAtr(m.bytes) || looksLikeCartridge(m.bytes) ||
                looksLikeArchive(m.bytes))
                unpacked.notes.push_back(memberName(m) + ": lies inside " +
                                         std::to_string(budget.limits().depth) +
                                         " containers already; not taken apart");
            members.push_back(std::move(m));
            continue;
        }
        if (gzip) {
            gunzipMember(m, budget, unpacked.notes);
            if (!startsWithGzipMagic(m.bytes)) {
                // What the gzip held is looked at again, one level down.
                Unpacked one;
                one.members.push_back(std::move(m));
                unpackMembers(one, budget, levels - 1);
                for (Member& n : one.members)
                    members.push_back(std::move(n));
                for (std::string& note : one.notes)
                    unpacked.notes.push_back(std::move(note));
                continue;
            }
            members.push_back(std::move(m));
            continue;
        }
        std::optional<Unpacked> nested = container ? unpackOne(m.bytes, budget) : std::nullopt;
        if (nested) {
            for (const std::string& note : nested->notes)
                unpacked.notes.push_back(memberName(m) + "/" + note);
            nested->notes.clear();
        }
        // One that gives nothing is the file it is.
        if (!nested || nested->members.empty()) {
            members.push_back(std::move(m));
            continue;
        }
        unpackMembers(*nested, budget, levels - 1);
        for (const std::string& note : nested->notes)
            unpacked.notes.push_back(memberName(m) + "/" + note);
        for (Member& n : nested->members) {
            n.path.insert(n.path.begin(), m.path.begin(), m.path.end());
            n.deleted = n.deleted || m.deleted;
            members.push_back(std::move(n));
        }
        budget.giveBack(m.bytes.size());
        std::vector<std::uint8_t>().swap(m.bytes);
    }
    unpacked.members = std::move(members);
}

} // namespace

std::string_view containerName(ContainerKind kind) {
    for (const auto& [k, name] : kNames)
        if (k == kind)
            return name;
    // Reached only by a kind without a row in kNames, so a new kind needs one there.
    return "zip";
}

std::optional<std::uint64_t> fanOut(ContainerKind kind) {
    switch (kind) {
    case ContainerKind::Car:
        return 1;
    case ContainerKind::Zip:
    case ContainerKind::SevenZip:
    case ContainerKind::Tar:
    case ContainerKind::Compressed:
        return std::nullopt;
    default:
        return 2;
    }
}

std::optional<Unpacked> unpackContainer(std::span<const std::uint8_t> file,
                                        const ContainerLimits& limits) {
    UnpackBudget budget(limits);
    std::optional<Unpacked> unpacked = unpackOne(file, budget);
    if (unpacked)
        unpackMembers(*unpacked, budget, limits.depth - 1);
    return unpacked;
}

bool mayBeContainer(std::span<const std::uint8_t> head, std::uint64_t size) {
    return DiskImage::looksLikeAtr(head) || looksLikeCartridge(head) || looksLikeArchive(head) ||
           DiskImage::hasXfdSize(size);
}

AddressMap memberMap(const Member& member) {
    return member.map ? *member.map : mapAddresses(member.bytes);
}

std::string memberName(const Member& member) {
    std::string name;
    for (const std::string& part : member.path) {
        if (!name.empty())
            name += '/';
        name += part;
    }
    return name;
}

} // namespace zebrin
