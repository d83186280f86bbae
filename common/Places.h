// The three kinds of number that name a place, each a type of its own so that one cannot be
// passed where another is meant: an offset into the image, an address in the Atari's memory, and
// a position of the position list. Arithmetic is only what the places allow: an offset moves by
// a count of bytes, and two offsets are that many bytes apart.
#pragma once

#include <cstdint>
#include <ostream>

namespace zebrin {

// The comparisons of a place type: by its value, and only with its own kind.
template <class Place> struct PlaceOrder {
    friend constexpr bool operator==(Place a, Place b) { return a.value == b.value; }
    friend constexpr bool operator!=(Place a, Place b) { return a.value != b.value; }
    friend constexpr bool operator<(Place a, Place b) { return a.value < b.value; }
    friend constexpr bool operator<=(Place a, Place b) { return a.value <= b.value; }
    friend constexpr bool operator>(Place a, Place b) { return a.value > b.value; }
    friend constexpr bool operator>=(Place a, Place b) { return a.value >= b.value; }
};

// A byte of the image (the bytes the window holds, or a whole file the scanner reads).
struct ImageOffset : PlaceOrder<ImageOffset> {
    std::int64_t value = 0;

    constexpr ImageOffset() = default;
    constexpr explicit ImageOffset(std::int64_t v) : value(v) {}

    friend constexpr ImageOffset operator+(ImageOffset o, std::int64_t bytes) {
        return ImageOffset(o.value + bytes);
    }
    friend constexpr ImageOffset operator-(ImageOffset o, std::int64_t bytes) {
        return ImageOffset(o.value - bytes);
    }
    friend constexpr std::int64_t operator-(ImageOffset a, ImageOffset b) {
        return a.value - b.value;
    }
};

// A 16-bit address of the Atari's memory.
struct AtariAddress : PlaceOrder<AtariAddress> {
    std::uint16_t value = 0;

    constexpr AtariAddress() = default;
    constexpr explicit AtariAddress(std::uint16_t v) : value(v) {}

    // The address `bytes` further on, wrapping as the processor's 16-bit addresses do.
    [[nodiscard]] constexpr AtariAddress wrappedBy(std::int64_t bytes) const {
        return AtariAddress(static_cast<std::uint16_t>(value + bytes));
    }
};

// An entry of the position list, as it is listed: the window's offset into `loaded`.
struct ListPosition : PlaceOrder<ListPosition> {
    std::int32_t value = 0;

    constexpr ListPosition() = default;
    constexpr explicit ListPosition(std::int32_t v) : value(v) {}
};

// For messages and test failures: the number, an address in hexadecimal.
inline std::ostream& operator<<(std::ostream& out, ImageOffset o) {
    return out << o.value;
}
inline std::ostream& operator<<(std::ostream& out, AtariAddress a) {
    const auto flags = out.flags();
    out << '$' << std::hex << std::uppercase << a.value;
    out.flags(flags);
    return out;
}
inline std::ostream& operator<<(std::ostream& out, ListPosition p) {
    return out << p.value;
}

// The window lists offsets of its image: a listed position is that offset.
[[nodiscard]] constexpr ImageOffset offsetOf(ListPosition p) {
    return ImageOffset(p.value);
}

} // namespace zebrin
