// The memory in an atari800 emulator state file, unpacked: where its 64 KiB lie.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace zebrin {

inline constexpr char kAtari800Magic[] = "ATARI800";

// The offset of the memory's first byte ($0000), when the file is a state file of the version
// this knows whose parts before the memory parse whole and that holds all 64 KiB.
[[nodiscard]] std::optional<std::int64_t> atari800MemoryOffset(std::span<const std::uint8_t> file);

} // namespace zebrin
