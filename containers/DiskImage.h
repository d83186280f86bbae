// The sectors of an Atari disk image: an ATR (a 16-byte header, then the sectors, 256-byte disks
// in any of the three layouts of their first three sectors) or an XFD (the sectors alone, known
// by size). Sectors are numbered from 1.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace zebrin {

class DiskImage {
public:
    // The disk in an ATR file, or nothing when the header is not an ATR's (its magic, a sector
    // size other than 128 or 256, a size of less than one sector). A truncated image keeps the
    // sectors it holds whole; whole sectors past the size the header claims are the disk's too
    // (up to 65535 sectors), a part of one after them is not.
    [[nodiscard]] static std::optional<DiskImage> fromAtr(std::span<const std::uint8_t> file);
    // The disk in an XFD file: 720 or 1040 sectors of 128 bytes, or 720 of 256 (logical,
    // physical or SIO2PC); nothing for any other size.
    [[nodiscard]] static std::optional<DiskImage> fromXfd(std::span<const std::uint8_t> file);

    // Cheap looks, for a file that is to be let go quickly when it is no disk: the ATR magic
    // numbers at the start; one of the sizes an XFD is known by.
    [[nodiscard]] static bool looksLikeAtr(std::span<const std::uint8_t> head);
    [[nodiscard]] static bool hasXfdSize(std::uint64_t size);

    [[nodiscard]] int sectorSize() const { return sectorSize_; } // 128 or 256
    [[nodiscard]] int sectors() const { return sectors_; }
    // Sector n's bytes (128 of them for sectors 1-3 of a 256-byte disk); empty outside 1 ..
    // sectors().
    [[nodiscard]] std::span<const std::uint8_t> sector(int n) const;
    // Whether the file ends before the sectors its header counts.
    [[nodiscard]] bool truncated() const { return truncated_; }
    // Whole sectors the file holds after those its header counts: a header written short, whose
    // sectors are the disk's all the same.
    [[nodiscard]] int sectorsPastHeader() const { return pastHeader_; }
    // The bytes its sectors take in the file.
    [[nodiscard]] std::uint64_t bytes() const { return body_.size(); }

private:
    enum class Layout { Plain, Logical, Physical, Sio2pc };
    DiskImage(std::span<const std::uint8_t> body, int sectorSize, Layout layout);

    std::span<const std::uint8_t> body_;
    int sectorSize_ = 128;
    int sectors_ = 0;
    Layout layout_ = Layout::Plain;
    bool truncated_ = false;
    int pastHeader_ = 0;
};

} // namespace zebrin
