// What a container file holds: the members of a disk image (the files of its file system, or its
// boot sectors), of a cartridge image (its ROM) or of an archive, each with its name inside and
// its bytes, taken apart recursively (a zip holding an ATR holding a program file). Every member
// then goes through the address map as a file of its own does, unless its container says where
// its bytes lay (a boot disk's boot sectors, a cartridge's banks).
#pragma once

#include "image/AddressMap.h"
#include "image/PiecedBytes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zebrin {

enum class ContainerKind {
    AtrDos2,   // ATR, Atari DOS 2.0S / 2.5 / 2.0D or MyDOS
    AtrSparta, // ATR, SpartaDOS / BW-DOS
    AtrBoot,   // ATR without a file system that parses: its sectors in order
    XfdDos2,   // the same three without the ATR header
    XfdSparta,
    XfdBoot,
    Car, // a cartridge image
    Zip, // archives, through libarchive
    SevenZip,
    Tar,
    Compressed, // one file compressed by xz or bzip2
};

// "atr-dos2", "atr-sparta", "atr-boot", "xfd-dos2", "xfd-sparta", "xfd-boot", "car", "zip", "7z",
// "tar", "compressed".
[[nodiscard]] std::string_view containerName(ContainerKind kind);

struct Member {
    // Its names from the outermost container in: {"GAME.ATR", "MUSIC/TUNE.CMC"} for a file of a
    // disk image inside a zip. A disk's subdirectories are part of the name ("MUSIC/TUNE.CMC").
    std::vector<std::string> path;
    ContainerKind container = ContainerKind::Zip; // what holds it directly
    bool deleted = false; // a deleted directory entry whose sectors still hold the file
    std::vector<std::uint8_t> bytes;
    // Where its container says its bytes lay, in the member's own offsets; none where it says
    // nothing and the content's kind tells (a binary load file, a state file, ...).
    std::optional<AddressMap> map;
};

struct Unpacked {
    ContainerKind kind = ContainerKind::Zip; // the outermost container's
    std::vector<Member> members;
    // Faults met, each naming what it cut short: "WLADCA.COM: its sector chain loops at sector
    // 45". The members up to a fault are kept.
    std::vector<std::string> notes;
};

struct ContainerLimits {
    std::uint64_t memberBytes = std::uint64_t{0x7FFFFFFF}; // no member larger: the image limit
    // Nor all of them held at once, at every level of nesting together.
    std::uint64_t totalBytes = std::uint64_t{0x7FFFFFFF};
    int depth = 4; // containers inside containers
    // Told the bytes all members hold together before more are made (a memory budget that may
    // wait, or throw to stop the unpacking).
    HoldFn hold = {};
    // Offered as the work goes on, for a caller that has to stay responsive; it may throw to
    // end the unpacking.
    std::function<void()> pause = {};
};

// The members `file` holds, recursively, or nothing when it is no container this layer knows
// (a plain file, a file of another kind). A gzip member is unpacked as a gzip file given alone
// is. A container that gives no member at all (every one left out, an archive that does not
// open) is to be taken as the file it is, its notes told. Throws Error only for members past the
// limits (an archive bomb), and for what `limits.hold` or `limits.pause` throw.
[[nodiscard]] std::optional<Unpacked> unpackContainer(std::span<const std::uint8_t> file,
                                                      const ContainerLimits& limits = {});

// How many times their container's own bytes its members may hold in all, at one level: a
// disk's files and raw sectors (2: both, where its file system is given up), a cartridge's ROM
// (1). None for an archive, whose compression makes what it will of its bytes: only the limits
// bound those.
[[nodiscard]] std::optional<std::uint64_t> fanOut(ContainerKind kind);

// Whether a file of `size` bytes that starts with `head` (its first 512 bytes, or all of it) may
// be a container: cheap, so that a large file that is none is not copied to be taken apart.
[[nodiscard]] bool mayBeContainer(std::span<const std::uint8_t> head, std::uint64_t size);

// The map a member is scanned with: the one its container gives, else the one its content shows.
[[nodiscard]] AddressMap memberMap(const Member& member);

// The member's path joined for a row: "GAME.ATR/MUSIC/TUNE.CMC".
[[nodiscard]] std::string memberName(const Member& member);

} // namespace zebrin
