// The readers of the containers: each takes one kind apart, or says it is not of that kind.
// `unpackContainer` tries them in turn and names the members' container.
#pragma once

#include "containers/Container.h"
#include "containers/DiskImage.h"

#include <optional>
#include <span>

namespace zebrin {

// The files of an Atari DOS 2.0S / 2.5 / 2.0D or MyDOS disk (MyDOS subdirectories as "DIR/FILE"),
// deleted entries whose sector chain is still whole among them; nothing when its directory does
// not read as one.
[[nodiscard]] std::optional<Unpacked> readDos2(const DiskImage& disk);

// The files of a SpartaDOS / BW-DOS disk, subdirectories as "DIR/FILE", deleted entries whose
// sectors still hold them among them; nothing when it is not one.
[[nodiscard]] std::optional<Unpacked> readSparta(const DiskImage& disk);

// A disk without a file system: one member, the sectors' data in sector order, its boot sectors
// mapped at the boot header's load address.
[[nodiscard]] Unpacked readBootDisk(const DiskImage& disk);

// Whether a file that starts with `head` may be a CAR image, an archive of the kinds readArchive
// reads: the magic numbers alone, so that a file that is none is let go cheaply.
[[nodiscard]] bool looksLikeCartridge(std::span<const std::uint8_t> head);
[[nodiscard]] bool looksLikeArchive(std::span<const std::uint8_t> head);

// A CAR cartridge image: its ROM, each bank mapped where the cartridge type puts it; one member
// told nothing for a type the table does not know. Nothing when the file is no CAR image.
[[nodiscard]] std::optional<Unpacked> readCartridge(std::span<const std::uint8_t> file);

// A zip, 7z or tar archive, or a file compressed by xz or bzip2 (gzip is the loader's), its
// members within `limits`; nothing when it is none of them. Throws Error for a damaged archive
// and for members past the limits.
[[nodiscard]] std::optional<Unpacked> readArchive(std::span<const std::uint8_t> file,
                                                  const ContainerLimits& limits);

} // namespace zebrin
