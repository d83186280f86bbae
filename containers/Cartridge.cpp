#include "containers/FileSystems.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <numeric>
#include <string>

namespace zebrin {

namespace {

constexpr std::size_t kHeader = 16; // "CART", type, checksum, four zero bytes
constexpr std::int64_t kKiB = 1024;

// Where a cartridge type puts its banks.
enum class Layout {
    Flat,     // the whole ROM from one address on
    Williams, // 8 KiB banks, each at $A000 when selected
    Xegs,     // 8 KiB banks: the last fixed at $A000, every other one switched in at $8000
    OssLast,  // 4 KiB banks: the last fixed at $B000, the others switched in at $A000
    OssFirst, // 4 KiB banks: the first fixed at $B000, the others switched in at $A000
};

struct CartType {
    std::uint32_t type;
    int kib; // the ROM's size
    Layout layout;
    std::uint16_t at = 0; // Flat: where the ROM starts
};

// atari800's types whose banks are known without running the cartridge's code
// (docs/disk-formats.md §8).
constexpr CartType kTypes[] = {
    {1, 8, Layout::Flat, 0xA000},  {2, 16, Layout::Flat, 0x8000}, {3, 16, Layout::OssLast},
    {4, 32, Layout::Flat, 0x4000}, {8, 64, Layout::Williams},     {12, 32, Layout::Xegs},
    {13, 64, Layout::Xegs},        {14, 128, Layout::Xegs},       {15, 16, Layout::OssFirst},
    {23, 256, Layout::Xegs},       {24, 512, Layout::Xegs},       {25, 1024, Layout::Xegs},
    {33, 32, Layout::Xegs},        {34, 64, Layout::Xegs},        {35, 128, Layout::Xegs},
    {36, 256, Layout::Xegs},       {37, 512, Layout::Xegs},       {38, 1024, Layout::Xegs},
    {67, 64, Layout::Xegs},
};

std::uint32_t bigEndianAt(std::span<const std::uint8_t> file, std::size_t at) {
    return std::uint32_t{file[at]} << 24 | std::uint32_t{file[at + 1]} << 16 |
           std::uint32_t{file[at + 2]} << 8 | std::uint32_t{file[at + 3]};
}

// The bank's size: the unit the cartridge switches, or the 8 KiB of a flat ROM's parts.
std::int64_t bankSize(Layout layout) {
    return layout == Layout::OssLast || layout == Layout::OssFirst ? 4 * kKiB : 8 * kKiB;
}

AtariAddress bankAddress(const CartType& t, std::int64_t bank, std::int64_t banks) {
    switch (t.layout) {
    case Layout::Flat:
        return AtariAddress(t.at).wrappedBy(bank * bankSize(t.layout));
    case Layout::Williams:
        return AtariAddress(0xA000);
    case Layout::Xegs:
        return AtariAddress(bank == banks - 1 ? 0xA000 : 0x8000);
    case Layout::OssLast:
        return AtariAddress(bank == banks - 1 ? 0xB000 : 0xA000);
    case Layout::OssFirst:
        return AtariAddress(bank == 0 ? 0xB000 : 0xA000);
    }
    return AtariAddress(0xA000);
}

std::string hex(std::uint32_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    do {
        s.insert(s.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return "$" + s;
}

} // namespace

bool looksLikeCartridge(std::span<const std::uint8_t> head) {
    return head.size() >= 4 && std::memcmp(head.data(), "CART", 4) == 0;
}

std::optional<Unpacked> readCartridge(std::span<const std::uint8_t> file) {
    if (file.size() < kHeader || !looksLikeCartridge(file))
        return std::nullopt;
    const std::uint32_t type = bigEndianAt(file, 4);
    // Types are small numbers (atari800 knows fewer than 200): "CART" and text after it, as in
    // a file that starts "CARTOONS", is no cartridge.
    if (type > 0xFFFF)
        return std::nullopt;
    const std::uint32_t checksum = bigEndianAt(file, 8);
    const std::span<const std::uint8_t> data = file.subspan(kHeader);

    Unpacked unpacked;
    unpacked.kind = ContainerKind::Car;
    Member rom;
    rom.path = {"ROM"};
    rom.container = ContainerKind::Car;
    const auto sum = [](std::span<const std::uint8_t> bytes) {
        return std::accumulate(bytes.begin(), bytes.end(), std::uint32_t{0});
    };
    const auto checkSum = [&](std::span<const std::uint8_t> bytes) {
        if (const std::uint32_t s = sum(bytes); s != checksum)
            unpacked.notes.push_back("ROM: its checksum is " + hex(checksum) +
                                     ", its bytes sum to " + hex(s));
    };

    const CartType* known = std::find_if(std::begin(kTypes), std::end(kTypes),
                                         [&](const CartType& t) { return t.type == type; });
    if (known == std::end(kTypes)) {
        // Where the banks lie is the cartridge's code's business: its bytes tell nothing.
        unpacked.notes.push_back("ROM: cartridge type " + std::to_string(type) +
                                 " is not one whose banks are known; their addresses are not told");
        checkSum(data);
        rom.bytes.assign(data.begin(), data.end());
        unpacked.members.push_back(std::move(rom));
        return unpacked;
    }

    const std::int64_t size = known->kib * kKiB;
    const std::int64_t bank = bankSize(known->layout);
    const std::int64_t banks = size / bank;
    const auto have = static_cast<std::int64_t>(data.size());
    // The bytes kept: every bank, or, in a file cut short, those it holds, the last bank's too
    // as far as they go (a tune may lie whole in them).
    std::int64_t kept = size;
    if (have < size) {
        kept = have;
        const std::int64_t whole = have / bank;
        std::string what =
            "kept its " + std::to_string(whole) + " whole banks of " + std::to_string(banks);
        if (have % bank != 0)
            what += " and the first " + std::to_string(have % bank) + " bytes of bank " +
                    std::to_string(whole);
        unpacked.notes.push_back("ROM: the file ends " + std::to_string(size - have) +
                                 " bytes short of type " + std::to_string(type) + "'s " +
                                 std::to_string(known->kib) + " KiB; " + what);
    } else {
        checkSum(data.first(static_cast<std::size_t>(size)));
        if (have > size)
            unpacked.notes.push_back("ROM: the " + std::to_string(have - size) +
                                     " bytes after its " + std::to_string(known->kib) +
                                     " KiB are no part of it");
    }
    if (kept == 0)
        return unpacked;
    rom.bytes.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(kept));
    AddressMap map;
    map.kind = ImageKind::Binary;
    for (std::int64_t k = 0; k * bank < kept; ++k) {
        const MappedStretch s{ImageOffset(k * bank), std::min(bank, kept - k * bank),
                              bankAddress(*known, k, banks)};
        // A flat ROM's parts follow one another in memory as in the file: one stretch.
        if (!map.stretches.empty() && known->layout == Layout::Flat)
            map.stretches.back().length += s.length;
        else
            map.stretches.push_back(s);
    }
    rom.map = std::move(map);
    unpacked.members.push_back(std::move(rom));
    return unpacked;
}

} // namespace zebrin
