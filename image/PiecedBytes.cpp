#include "image/PiecedBytes.h"

#include "common/Allocation.h"
#include "image/ReadErrors.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace zebrin {

namespace {

// How much of a piece is touched at a time: as much as it holds already, within these bounds, so
// that a small stream touches little more than it fills.
constexpr std::size_t kLeastStep = std::size_t{64} << 10;
constexpr std::size_t kMostStep = std::size_t{16} << 20;

// Room for `size` bytes, none of them touched yet.
Bytes allocate(std::uint64_t size) {
    try {
        beforeAllocating(LargeBuffer::Image);
        Bytes bytes;
        bytes.reserve(static_cast<std::size_t>(size));
        return bytes;
    } catch (const std::bad_alloc&) {
        throw outOfMemory();
    } catch (const std::length_error&) {
        throw outOfMemory();
    }
}

} // namespace

PiecedBytes::PiecedBytes(std::uint64_t firstPiece, std::uint64_t limit, HoldFn hold)
    : firstPiece_(firstPiece), limit_(limit), hold_(std::move(hold)) {}

std::span<std::uint8_t> PiecedBytes::room() {
    if (pieces_.empty() || lastFilled_ == pieces_.back().capacity())
        addPiece();
    Bytes& last = pieces_.back();
    if (lastFilled_ == last.size())
        growLast();
    return std::span(last.data() + lastFilled_, last.size() - lastFilled_);
}

void PiecedBytes::produced(std::size_t count) {
    lastFilled_ += count;
    total_ += count;
}

Bytes PiecedBytes::take() {
    if (total_ > limit_)
        throw tooLarge();
    if (pieces_.empty())
        return {};
    pieces_.back().resize(lastFilled_);
    if (pieces_.size() == 1) {
        Bytes& only = pieces_.front();
        // Room far beyond a small stream's bytes is given back; a copy of so few costs nothing.
        if (only.size() <= kPieceBytes && only.capacity() / 2 > only.size())
            only.shrink_to_fit();
        hold(total_);
        return std::move(only);
    }
    // While a piece is copied, the joined bytes and the pieces not yet given back are held:
    // at most all the bytes and the largest piece.
    std::uint64_t largest = 0;
    for (const Bytes& piece : pieces_)
        largest = std::max<std::uint64_t>(largest, piece.size());
    hold(total_ + largest);
    Bytes joined = allocate(total_);
    for (Bytes& piece : pieces_) {
        joined.insert(joined.end(), piece.begin(), piece.end()); // within its room: no reallocation
        Bytes().swap(piece);
    }
    pieces_.clear();
    held_ = total_;
    hold(total_);
    return joined;
}

void PiecedBytes::hold(std::uint64_t bytes) {
    if (hold_)
        hold_(bytes);
}

void PiecedBytes::addPiece() {
    if (total_ >= limit_ + 1)
        throw tooLarge();
    const std::uint64_t wanted = pieces_.empty() ? firstPiece_ : kPieceBytes;
    pieces_.push_back(allocate(std::min(std::max<std::uint64_t>(wanted, 1), limit_ + 1 - total_)));
    lastFilled_ = 0;
}

void PiecedBytes::growLast() {
    Bytes& last = pieces_.back();
    const std::size_t step = std::clamp(last.size(), kLeastStep, kMostStep);
    const std::size_t to = std::min(last.capacity(), last.size() + step);
    hold(held_ + (to - last.size()));
    held_ += to - last.size();
    last.resize(to); // within the capacity: no allocation
}

} // namespace zebrin
