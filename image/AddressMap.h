// Where the bytes of an image file lay in the Atari's memory, where the file says so: binary load
// files (tune files, program files), SAP files, atari800 state files, bare RAM dumps and dumps
// with a 64-byte header; and what a SAP file's header tells of its tune. Told from the file's
// content, never from its name.
#pragma once

#include "common/Places.h"
#include "image/SapTags.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zebrin {

enum class ImageKind {
    Binary, // FF FF, then segments (start, end, bytes) to the file's end
    Sap,    // "SAP" CR LF, text lines, then a binary load file
    A8s,    // an atari800 state file (unpacked): 64 KiB of memory after its header
    Ram,    // exactly 64 KiB: offset = address
    Dump,   // a 64-byte header, then 64 KiB banks: offset after the header = address in its bank
    Raw,    // nothing tells: offsets only
};

// "binary", "sap", "a8s", "ram", "dump", "raw".
[[nodiscard]] std::string_view kindName(ImageKind kind);
[[nodiscard]] std::optional<ImageKind> kindNamed(std::string_view name);

// File bytes from `offset` on, `length` of them, that lay from `address` on.
struct MappedStretch {
    ImageOffset offset;
    std::int64_t length = 0;
    AtariAddress address;
    [[nodiscard]] ImageOffset end() const { return offset + length; }
};

struct AddressMap {
    ImageKind kind = ImageKind::Raw;
    std::vector<MappedStretch> stretches; // in file order, none sharing a byte of the file
    // A SAP file's header: a tune taken from the file keeps what it tells.
    std::optional<SapTags> sapTags = std::nullopt;
    // The file is a disk's sectors read in order where its file system was given up: its files
    // lie in them scattered, cut by link bytes every 125 or 253 bytes or by sector maps, so no
    // module in it is taken for whole.
    bool scattered = false;

    // The stretch that holds the file offset, or none.
    [[nodiscard]] const MappedStretch* stretchAt(ImageOffset offset) const;
    // The address the byte at `offset` lay at, or none where the file does not say.
    [[nodiscard]] std::optional<AtariAddress> addressOf(ImageOffset offset) const;
};

// Where nothing tells more, an offset is the address within its 64 KiB bank: the rule of a memory
// dump, and the one by which the window's SAVE writes a stretch unless told otherwise.
[[nodiscard]] constexpr AtariAddress addressInBank(ImageOffset offset) {
    return AtariAddress(static_cast<std::uint16_t>(offset.value & 0xFFFF));
}

// The map of an image that is memory from address 0 on (kind Ram): its first 64 KiB lay at their
// offsets, of the rest nothing is told.
[[nodiscard]] AddressMap memoryFromZero(std::int64_t imageSize);

// The map the content shows, tried in this order: binary load file, SAP file, atari800 state,
// bare RAM dump, dump with a header, raw. A file that looks like one kind but does not parse
// whole falls to the next rule that fits.
[[nodiscard]] AddressMap mapAddresses(std::span<const std::uint8_t> file);

// The map of `kind` where the content is of that kind; otherwise the rules after it, as above.
[[nodiscard]] AddressMap mapAddresses(std::span<const std::uint8_t> file, ImageKind kind);

// Whether the window shows a file of `kind` whole: a binary load or SAP file, an atari800 state
// file or a bare RAM dump, whose content says where every byte lay, so that a listed position is
// the file's offset (a RAM dump's: the address). A dump with a header and a file of unknown kind
// keep the rule that skips the first 64 bytes.
[[nodiscard]] constexpr bool shownWhole(ImageKind kind) {
    return kind == ImageKind::Binary || kind == ImageKind::Sap || kind == ImageKind::A8s ||
           kind == ImageKind::Ram;
}

// The map of a file loaded as `skipped` (the header the window's rule skips) and then `image`,
// where its content is of a kind shown whole (in the offsets of the whole file); none otherwise.
[[nodiscard]] std::optional<AddressMap> mapShownWhole(std::span<const std::uint8_t> skipped,
                                                      std::span<const std::uint8_t> image);

// The map of a file loaded as `skipped` (the header the window's rule skips) and then `image`,
// in the offsets of `image`. Where the content tells nothing, the window's own rule holds, as it
// always has: an offset after the header is the address within its bank.
[[nodiscard]] AddressMap mapLoadedImage(std::span<const std::uint8_t> skipped,
                                        std::span<const std::uint8_t> image);

} // namespace zebrin
