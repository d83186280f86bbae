// The directories of Atari DOS 2.0S / 2.5 / 2.0D and MyDOS disks: the main one in sectors
// 361-368 (a MyDOS subdirectory: 8 sectors where its entry says), 64 entries of 16 bytes, each a
// flag, the file's sector count and first sector, and its name. Read as they lie, before any
// sector chain is followed.
#pragma once

#include "containers/DiskImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zebrin::dos2 {

inline constexpr int kMainDirectory = 361;
inline constexpr int kDirectorySectors = 8;
inline constexpr int kLastLinkable = 0xFFFF; // the most a link can name

// An entry's flag bits.
inline constexpr std::uint8_t kDeleted = 0x80;
inline constexpr std::uint8_t kInUse = 0x40;
inline constexpr std::uint8_t kSubdirectory = 0x10; // MyDOS
inline constexpr std::uint8_t kNoSuchBit = 0x08; // set by no DOS 2 or MyDOS (SpartaDOS's "in use")
inline constexpr std::uint8_t kLongLinks = 0x04; // MyDOS
inline constexpr std::uint8_t kOpen = 0x01; // open for output; with $02, a DOS 2.5 file above 719

enum class EntryKind { File, Deleted, Subdirectory, Unreadable };

struct Entry {
    EntryKind kind = EntryKind::Unreadable;
    int slot = 0; // 0-63 in its directory: the file number its sectors carry
    std::uint8_t flag = 0;
    int count = 0;                  // sectors, as the entry says
    int first = 0;                  // its first sector; a subdirectory's first directory sector
    std::string name;               // with its directories: "DIR/NAME.EXT"
    int directory = kMainDirectory; // the first sector of the directory that holds it
    std::string folder;             // that directory's name, "" for the main one
};

// The 64 entries of the directory whose first sector is `first`, up to the first that was never
// used; `prefix` ("DIR/", or "" for the main directory) goes before their names. An entry whose
// name is none, whose flag no DOS 2 sets or whose count passes the disk is Unreadable.
[[nodiscard]] std::vector<Entry> readDirectory(const DiskImage& disk, int first,
                                               const std::string& prefix);

} // namespace zebrin::dos2
