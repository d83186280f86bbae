// The sector maps of SpartaDOS / BW-DOS files: each map names the next map, the one before it and
// the file's data sectors, whole. Read by the file system, and by the boot disk's reader for the
// boot file mkatr's boot sectors load through a map of their own.
#pragma once

#include "containers/DiskImage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zebrin::sparta {

// A sector a file's chain uses, and how many of the file's bytes come before it: where the file
// is to be cut should the sector turn out to be another file's too.
struct SectorUse {
    int sector = 0;
    std::int64_t from = 0;
    bool map = false; // one of its maps, not a data sector
};

struct Chain {
    std::int64_t length = 0;          // the file's bytes, up to its length or to the fault
    std::vector<SectorUse> sectors;   // its maps and data sectors, in the order read
    std::optional<std::string> fault; // what cut it short: "its sector map 800 lies past the disk"
};

// The file whose first sector map is `firstMap`: `length` bytes of it, or, without a length,
// every data sector up to the last one its maps name. A zero in a map is a hole, read as a sector
// of zeros where a data sector follows it; zeros after the last data sector are no part of the
// file. Stops at the first fault: a map or data sector outside the disk or in its boot sectors,
// one the image does not hold, a map that does not point back at the one before it, a sector the
// chain has used already (a loop), maps that end before `length`. Never reads outside the disk.
// Only the sectors are read: the bytes are made by chainBytes, once the file is known to be kept,
// so that neither a hole nor a file read twice costs memory.
[[nodiscard]] Chain readChain(const DiskImage& disk, int firstMap,
                              std::optional<std::int64_t> length);

// The chain's first `upTo` bytes (all of them, at most), holes as zeros.
[[nodiscard]] std::vector<std::uint8_t> chainBytes(const DiskImage& disk, const Chain& chain,
                                                   std::int64_t upTo);

// Whether sector `n` can hold a map or a file's data: on the disk, after the three boot sectors.
[[nodiscard]] bool holdsFiles(const DiskImage& disk, int n);

// The first sector of a SpartaDOS disk: the boot header, then the file system's fields.
inline constexpr std::size_t kMark = 7;     // $80: the boot code's JMP to $xx80
inline constexpr std::size_t kMainMap = 9;  // the main directory's first sector map
inline constexpr std::size_t kBitmaps = 15; // number of bitmap sectors
inline constexpr std::size_t kFirstBitmap = 16;
inline constexpr std::size_t kDensity = 31;     // $80: 128-byte sectors, $00: 256-byte ones
inline constexpr std::size_t kBootFileMap = 40; // mkatr's boot loader: the boot file's first map
inline constexpr std::uint8_t kMarkByte = 0x80;

} // namespace zebrin::sparta
