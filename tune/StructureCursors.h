// The structure search's cursors: where the next byte of a class lies, the next block without a
// note, the next offset whose first pattern may start as an editor saves it, the next byte a
// file places. Each answers for floors that only rise, reading each byte about once.
#pragma once

#include "image/AddressMap.h"
#include "tune/CmcPatterns.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>

namespace zebrin::structure {

// The first offset at or after a floor where a byte of a class lies, or the end of the bytes
// looked at, kept up as the floor rises: each byte is looked at once however often it is asked.
template <typename Test> class NextWhere {
public:
    NextWhere(std::span<const std::uint8_t> image, Test test) : image_(image), test_(test) {}

    std::int64_t from(std::int64_t floor) {
        if (at_ < floor) {
            at_ = floor;
            const auto size = static_cast<std::int64_t>(image_.size());
            const std::uint8_t* b = image_.data();
            // A block at a time where none of its bytes is of the class, as in a long fill.
            while (at_ + kStride <= size && !anyIn(b, at_))
                at_ += kStride;
            while (at_ < size && !test_(b, at_))
                ++at_;
        }
        return at_;
    }

private:
    static constexpr std::int64_t kStride = 32;

    // Without branches, so that it is vector code.
    bool anyIn(const std::uint8_t* b, std::int64_t at) const {
        std::uint8_t any = 0;
        for (std::int64_t k = 0; k < kStride; ++k)
            any |= static_cast<std::uint8_t>(test_(b, at + k));
        return any != 0;
    }

    std::span<const std::uint8_t> image_;
    Test test_;
    std::int64_t at_ = -1;
};

template <typename Test> NextWhere<Test> nextWhere(std::span<const std::uint8_t> image, Test test) {
    return NextWhere<Test>(image, test);
}

// The first column's 85 bytes always hold an aligned block of 32 whole; in most data nearly every
// block holds a note byte. Looking for a block without one, 32 bytes at a time in vector code,
// passes over most offsets at once.
constexpr std::int64_t kBlock = 32;

inline bool blockWithoutNotes(const std::uint8_t* p) {
    std::uint8_t any = 0;
    for (std::int64_t k = 0; k < kBlock; ++k)
        any |= static_cast<std::uint8_t>(cmc::isNote(p[k]));
    return any == 0;
}

// The first block start at or after a floor (rounded up to a block) that holds no note byte, or
// the image's end; kept up as the floor rises.
class QuietBlocks {
public:
    explicit QuietBlocks(std::span<const std::uint8_t> image) : image_(image) {}

    std::int64_t from(std::int64_t floor) {
        if (at_ < floor) {
            const auto size = static_cast<std::int64_t>(image_.size());
            at_ = (floor + kBlock - 1) / kBlock * kBlock;
            while (at_ + kBlock <= size && !blockWithoutNotes(image_.data() + at_))
                at_ += kBlock;
            if (at_ + kBlock > size)
                at_ = size;
        }
        return at_;
    }

private:
    std::span<const std::uint8_t> image_;
    std::int64_t at_ = -1;
};

// Where the first pattern may start after a fixed part of `fixed` bytes: where the image tells
// the module's address, at the fixed part's last byte or after room of zeros; where it does not,
// the lowest pattern gives the address, and the pattern starts right after the fixed part. The
// pattern sets a note, pauses or ends within kPatternLead bytes (a longer run of instruments is
// no pattern an editor writes): a byte of $40 or more. The cursors answer for offsets that only
// rise.
constexpr std::int64_t kPatternLead = 16;

template <typename High, typename Zero, typename Nonzero> class PatternStart {
public:
    PatternStart(std::span<const std::uint8_t> image, std::int64_t fixed, bool placed, High high,
                 Zero zero, Nonzero nonzero)
        : size_(static_cast<std::int64_t>(image.size())), fixed_(fixed), placed_(placed),
          high_(high), zero_(zero), nonzero_(nonzero) {}

    // The first offset from `f` on whose first pattern may start as an editor saves it.
    std::int64_t from(std::int64_t f) {
        if (!placed_) {
            const std::int64_t h = high_.from(f + fixed_);
            return h < size_ && h < f + fixed_ + kPatternLead ? f : h - fixed_ - kPatternLead + 1;
        }
        const std::int64_t h = high_.from(f + fixed_ - 1);
        if (h < size_ && (h == f + fixed_ - 1 || h < nonzero_.from(f + fixed_) + kPatternLead))
            return f;
        // Until a byte at the fixed part's end is one, or the room there is zero, none may.
        const std::int64_t y = zero_.from(f + fixed_ + 1);
        return std::max(f + 1, std::min(h - fixed_ - kPatternLead + 1, y - fixed_));
    }

private:
    std::int64_t size_, fixed_;
    bool placed_; // the image tells where its bytes lay
    High high_;
    Zero zero_;
    Nonzero nonzero_;
};

// The first offset from `f` on that a stretch of `map` places, and the end of that stretch; the
// image's end where none is left.
inline std::pair<std::int64_t, std::int64_t> placedFrom(const AddressMap& map, std::int64_t f,
                                                        std::int64_t size) {
    const auto it =
        std::upper_bound(map.stretches.begin(), map.stretches.end(), f,
                         [](std::int64_t o, const MappedStretch& s) { return o < s.end().value; });
    if (it == map.stretches.end())
        return {size, size};
    return {std::max(f, it->offset.value), it->end().value};
}

} // namespace zebrin::structure
