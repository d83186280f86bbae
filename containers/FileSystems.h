// The readers of the containers: each takes one kind apart, or says it is not of that kind.
// `unpackContainer` tries them in turn and names the members' container.
#pragma once

#include "containers/Container.h"
#include "containers/DiskImage.h"
#include "containers/UnpackBudget.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zebrin {

// What the directory of an Atari DOS 2.0S / 2.5 / 2.0D or MyDOS disk shows.
struct Dos2Disk {
    // Sure: more of its files read whole than its entries are broken. Doubtful: some read
    // whole, but no more of them than are broken. None: not one reads whole.
    enum class Reading { None, Doubtful, Sure };
    Reading reading = Reading::None;
    // Where it is doubtful, why; where none reads, why it looked like DOS 2's all the same
    // (empty where nothing did).
    std::string doubt;
    // Sure or doubtful: its files (MyDOS subdirectories as "DIR/FILE"), deleted entries whose
    // sector chain is still whole among them, and the sectors they take, in order.
    Unpacked files;
    std::vector<int> taken;
};
[[nodiscard]] Dos2Disk readDos2Disk(const DiskImage& disk);

// The files of a disk whose directory is surely DOS 2's; nothing otherwise.
[[nodiscard]] std::optional<Unpacked> readDos2(const DiskImage& disk);

// The files of a SpartaDOS / BW-DOS disk, subdirectories as "DIR/FILE", deleted entries whose
// sectors still hold them among them; nothing when it is not one. `givenUp`, where given, is
// told why a disk whose first sector is a SpartaDOS disk's does not read as one; `pause` is
// offered as its entries are read, which may be many.
[[nodiscard]] std::optional<Unpacked> readSparta(const DiskImage& disk,
                                                 std::string* givenUp = nullptr,
                                                 const std::function<void()>& pause = {});

// A disk without a file system: one member, the sectors' data in sector order (but those in
// `taken`, sorted, whose files are read as files), its boot sectors mapped at the boot header's
// load address. Where a file system was given up (`scattered`), its files lie in those sectors
// cut up: the map says so, and no module found there is taken for whole.
[[nodiscard]] Unpacked readBootDisk(const DiskImage& disk, std::span<const int> taken = {},
                                    bool scattered = false);

// Whether a file that starts with `head` may be a CAR image, an archive of the kinds readArchive
// reads: the magic numbers alone, so that a file that is none is let go cheaply.
[[nodiscard]] bool looksLikeCartridge(std::span<const std::uint8_t> head);
[[nodiscard]] bool looksLikeArchive(std::span<const std::uint8_t> head);

// A CAR cartridge image: its ROM, each bank mapped where the cartridge type puts it; one member
// told nothing for a type the table does not know. Nothing when the file is no CAR image.
[[nodiscard]] std::optional<Unpacked> readCartridge(std::span<const std::uint8_t> file);

// A zip, 7z or tar archive, or a file compressed by xz or bzip2 (gzip is the loader's), its
// members taken from `budget`; nothing when it is none of them. A damaged archive gives the
// members before the damage, with a note; one that does not open at all gives none, and a note
// that it is taken as the file it is. Throws UnpackTooLarge for members past the limits.
[[nodiscard]] std::optional<Unpacked> readArchive(std::span<const std::uint8_t> file,
                                                  UnpackBudget& budget);

} // namespace zebrin
