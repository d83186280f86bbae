#include "image/Atari800State.h"

#include "common/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace zebrin {

namespace {

constexpr std::size_t kMagicSize = sizeof(kAtari800Magic) - 1;
constexpr std::uint8_t kVersion = 8;
constexpr std::int64_t kMemorySize = 0x10000;
constexpr int kDrives = 8;
// A drive's record: a 4-byte status, then its disk's name, counted by a 2-byte length.
constexpr std::int64_t kDriveStatus = 4;
constexpr std::int64_t kNameLength = 2;
constexpr std::int64_t kLongestName = 4096;
// ASCII's control characters lie below the first printable one; DEL is one too.
constexpr std::uint8_t kFirstPrintable = 0x20, kDelete = 0x7F;

// What version 8 saves before the drives and between the drives and the memory: the machine
// part is longer for an XL/XE, and the memory part of an 800 holds its expansions' fields.
struct Layout {
    std::int64_t drives;       // offset of the first drive's record
    std::int64_t beforeMemory; // bytes from the drives' end to the memory, the RAM size last
};
constexpr std::int64_t kMachineAt = 11; // 0 for the 800, else an XL/XE
constexpr Layout k800{16, 48};
constexpr Layout kXlXe{22, 40};
// The memory part ends with the RAM size in KiB, a 4-byte word, right before the memory; what
// an emulated machine may have lies in these bounds.
constexpr std::int64_t kRamSizeWord = 4;
constexpr std::uint32_t kFewestKiB = 16, kMostKiB = 4096;

std::uint32_t word32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

} // namespace

std::optional<std::int64_t> atari800MemoryOffset(std::span<const std::uint8_t> file) {
    const auto size = static_cast<std::int64_t>(file.size());
    if (size < kMachineAt + 1 || std::memcmp(file.data(), kAtari800Magic, kMagicSize) != 0 ||
        file[kMagicSize] != kVersion)
        return std::nullopt;
    const Layout layout = file[kMachineAt] == 0 ? k800 : kXlXe;

    std::int64_t at = layout.drives;
    for (int d = 0; d < kDrives; ++d) {
        if (at + kDriveStatus + kNameLength > size)
            return std::nullopt;
        const std::int64_t name = wordAt(file.data() + at + kDriveStatus);
        at += kDriveStatus + kNameLength;
        if (name == 0 || name > kLongestName || name > size - at)
            return std::nullopt;
        // A disk's name is text; anything else means the layout is not the one expected.
        if (std::any_of(file.begin() + at, file.begin() + at + name,
                        [](std::uint8_t c) { return c < kFirstPrintable || c == kDelete; }))
            return std::nullopt;
        at += name;
    }
    const std::int64_t memory = at + layout.beforeMemory;
    if (memory > size - kMemorySize)
        return std::nullopt;
    const std::uint32_t ram = word32(file.data() + memory - kRamSizeWord);
    if (ram < kFewestKiB || ram > kMostKiB)
        return std::nullopt;
    return memory;
}

} // namespace zebrin
