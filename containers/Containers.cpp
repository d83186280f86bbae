/*
 * Takes a file apart into the members it holds, opening containers inside containers. One step
 * tries the disk, cartridge and archive readers in turn on a run of bytes; a recursive step
 * repeats that trial on what came out and puts a nested container's contents where it stood. Paths
 * and notes gain the outer names on the way back up, so a caller gets one flat list. The other
 * public functions screen files beforehand, or name and map the members afterwards.
 */
#include "containers/Container.h"

#include "containers/FileSystems.h"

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

// A disk's file system, told from its content; a disk whose file system does not parse is a
// boot disk where it has the ATR header to say it is a disk at all.
std::optional<Unpacked> unpackDisk(const DiskImage& disk, bool atr) {
    if (auto files = readDos2(disk)) {
        nameContainer(*files, atr ? ContainerKind::AtrDos2 : ContainerKind::XfdDos2);
        return files;
    }
    if (auto files = readSparta(disk)) {
        nameContainer(*files, atr ? ContainerKind::AtrSparta : ContainerKind::XfdSparta);
        return files;
    }
    // An XFD is known by its size alone: without a file system, nothing says it is a disk.
    if (!atr)
        return std::nullopt;
    Unpacked boot = readBootDisk(disk);
    nameContainer(boot, ContainerKind::AtrBoot);
    return boot;
}

std::optional<Unpacked> unpackOne(std::span<const std::uint8_t> file,
                                  const ContainerLimits& limits) {
    if (const auto disk = DiskImage::fromAtr(file)) {
        auto unpacked = unpackDisk(*disk, true);
        if (unpacked && disk->truncated())
            unpacked->notes.push_back("the disk image ends before its last sector");
        return unpacked;
    }
    if (auto cartridge = readCartridge(file))
        return cartridge;
    if (auto archive = readArchive(file, limits))
        return archive;
    // Tried last because an XFD is known by length alone: a cartridge or archive of exactly 92160
    // bytes (720 * 128) must get its chance first.
    if (const auto disk = DiskImage::fromXfd(file))
        return unpackDisk(*disk, false);
    return std::nullopt;
}

// Members that are containers themselves give their members in their place.
void unpackMembers(Unpacked& unpacked, const ContainerLimits& limits) {
    // The depth counts the outermost container: with 4, a container at the fourth level is still
    // opened, and one inside that stays a plain member.
    if (limits.depth <= 1)
        return;
    ContainerLimits inner = limits;
    inner.depth = limits.depth - 1;
    std::vector<Member> members;
    for (Member& m : unpacked.members) {
        std::optional<Unpacked> nested = m.map ? std::nullopt : unpackOne(m.bytes, inner);
        if (!nested) {
            members.push_back(std::move(m));
            continue;
        }
        // Deeper levels are finished first, so paths grow from the inside out: {"TUNE.CMC"} gets
        // "GAME.ATR" put in front below.
        unpackMembers(*nested, inner);
        for (Member& n : nested->members) {
            n.path.insert(n.path.begin(), m.path.begin(), m.path.end());
            n.deleted = n.deleted || m.deleted;
            members.push_back(std::move(n));
        }
        // The path was copied above, not moved, because memberName still reads it here. A nested
        // container without members leaves only its notes.
        for (const std::string& note : nested->notes)
            unpacked.notes.push_back(memberName(m) + "/" + note);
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

std::optional<Unpacked> unpackContainer(std::span<const std::uint8_t> file,
                                        const ContainerLimits& limits) {
    std::optional<Unpacked> unpacked = unpackOne(file, limits);
    if (unpacked)
        unpackMembers(*unpacked, limits);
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
