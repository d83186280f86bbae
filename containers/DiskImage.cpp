#include "containers/DiskImage.h"

#include "common/LittleEndian.h"

#include <algorithm>

namespace zebrin {

namespace {

constexpr std::size_t kAtrHeader = 16;
constexpr std::uint8_t kAtrMagic[2] = {0x96, 0x02};
constexpr std::size_t kParagraph = 16;  // the unit of the ATR header's size
constexpr std::size_t kBootSectors = 3; // stored as 128 bytes on a 256-byte disk, or not
constexpr std::size_t kShort = 128;
constexpr int kMostSectors = 65535; // sector numbers are 16-bit

// A 256-byte disk stored with sectors 2 and 3 at bytes 256-639 (physical) or as 3 x 128 bytes and
// then 384 zero bytes (SIO2PC): both put sector 4 at 768, and zeros at 384-767 tell SIO2PC, as
// disk tools tell them (docs/disk-formats.md §2).
bool zerosAfterBootSectors(std::span<const std::uint8_t> body) {
    if (body.size() < 2 * kBootSectors * kShort)
        return false;
    const auto from = body.begin() + kBootSectors * kShort;
    return std::all_of(from, from + kBootSectors * kShort, [](std::uint8_t b) { return b == 0; });
}

} // namespace

DiskImage::DiskImage(std::span<const std::uint8_t> body, int sectorSize, Layout layout)
    : body_(body), sectorSize_(sectorSize), layout_(layout) {
    const std::size_t size = body.size();
    const auto whole = static_cast<std::size_t>(sectorSize);
    switch (layout) {
    case Layout::Plain:
        sectors_ = static_cast<int>(size / whole);
        break;
    case Layout::Physical:
        // Sectors 1-3 take the first 128 bytes of their 256: a short file holds them whole.
        sectors_ = size >= kBootSectors * whole
                       ? static_cast<int>(size / whole)
                       : static_cast<int>(std::min(kBootSectors, (size + whole - kShort) / whole));
        break;
    case Layout::Logical:
        sectors_ = size < kBootSectors * kShort
                       ? static_cast<int>(size / kShort)
                       : static_cast<int>(kBootSectors + (size - kBootSectors * kShort) / whole);
        break;
    case Layout::Sio2pc:
        sectors_ =
            size < 2 * kBootSectors * kShort
                ? static_cast<int>(std::min(size, kBootSectors * kShort) / kShort)
                : static_cast<int>(kBootSectors + (size - 2 * kBootSectors * kShort) / whole);
        break;
    }
}

std::optional<DiskImage> DiskImage::fromAtr(std::span<const std::uint8_t> file) {
    if (file.size() < kAtrHeader || !looksLikeAtr(file))
        return std::nullopt;
    const int sectorSize = wordAt(file.data() + 4);
    if (sectorSize != 128 && sectorSize != 256)
        return std::nullopt;
    // The size in 16-byte units: bytes 2-3, and the high bits in 6. Byte 7 (atari800 reads
    // 6-7 as the high word) would only count past 4 GiB, where no disk is (65535 sectors of 256
    // bytes need byte 6 alone): a stray value there must not make a whole image truncated.
    const std::uint64_t units =
        std::uint64_t{file[2]} | std::uint64_t{file[3]} << 8 | std::uint64_t{file[6]} << 16;
    const std::span<const std::uint8_t> body = file.subspan(kAtrHeader);
    const std::uint64_t claimed = units * kParagraph;
    if (claimed < kShort) // a header that claims not one sector
        return std::nullopt;
    Layout layout = Layout::Plain;
    if (sectorSize == 256) {
        // Sectors 1-3 as 128 bytes each leave a half sector in the size the header claims (the
        // file's own length may end anywhere when it is cut short); otherwise bytes 384-767
        // tell a physical image from an SIO2PC one.
        if (claimed % 256 == 128)
            layout = Layout::Logical;
        else
            layout = Layout::Physical;
    }
    const std::span<const std::uint8_t> held =
        body.first(static_cast<std::size_t>(std::min<std::uint64_t>(claimed, body.size())));
    if (layout == Layout::Physical && zerosAfterBootSectors(held))
        layout = Layout::Sio2pc;
    DiskImage disk(held, sectorSize, layout);
    disk.truncated_ = body.size() < claimed;
    if (body.size() > claimed) {
        // A header written short: the whole sectors after the ones it counts are the disk's.
        const DiskImage all(body, sectorSize, layout);
        const int sectors = std::min(all.sectors_, kMostSectors);
        if (sectors > disk.sectors_) {
            const std::span<const std::uint8_t> last = all.sector(sectors);
            DiskImage wider(
                body.first(static_cast<std::size_t>(last.data() - body.data()) + last.size()),
                sectorSize, layout);
            wider.pastHeader_ = wider.sectors_ - disk.sectors_;
            return wider;
        }
    }
    return disk;
}

bool DiskImage::looksLikeAtr(std::span<const std::uint8_t> head) {
    return head.size() >= 2 && head[0] == kAtrMagic[0] && head[1] == kAtrMagic[1];
}

bool DiskImage::hasXfdSize(std::uint64_t size) {
    return size == 720 * 128 || size == 1040 * 128 || size == 3 * 128 + 717 * 256 ||
           size == 720 * 256;
}

std::optional<DiskImage> DiskImage::fromXfd(std::span<const std::uint8_t> file) {
    switch (file.size()) {
    case 720 * 128:
    case 1040 * 128:
        return DiskImage(file, 128, Layout::Plain);
    case 3 * 128 + 717 * 256:
        return DiskImage(file, 256, Layout::Logical);
    case 720 * 256:
        return DiskImage(file, 256,
                         zerosAfterBootSectors(file) ? Layout::Sio2pc : Layout::Physical);
    default:
        return std::nullopt;
    }
}

std::span<const std::uint8_t> DiskImage::sector(int n) const {
    if (n < 1 || n > sectors_)
        return {};
    const auto k = static_cast<std::size_t>(n - 1);
    const auto whole = static_cast<std::size_t>(sectorSize_);
    std::size_t at = 0;
    std::size_t length = whole;
    switch (layout_) {
    case Layout::Plain:
        at = k * whole;
        break;
    case Layout::Physical:
        at = k * whole;
        length = k < kBootSectors ? kShort : whole;
        break;
    case Layout::Logical:
        at = k < kBootSectors ? k * kShort : kBootSectors * kShort + (k - kBootSectors) * whole;
        length = k < kBootSectors ? kShort : whole;
        break;
    case Layout::Sio2pc:
        at = k < kBootSectors ? k * kShort : 2 * kBootSectors * kShort + (k - kBootSectors) * whole;
        length = k < kBootSectors ? kShort : whole;
        break;
    }
    if (at >= body_.size())
        return {};
    return body_.subspan(at, std::min(length, body_.size() - at));
}

} // namespace zebrin
