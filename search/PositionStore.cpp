/*
 * Keeps a long list of 32-bit positions in blocks, beside a table of the index at which each block
 * begins. Reads and removals look their index up in that table, while appends fill the last block
 * and open a new one when it is full. The members change together: there is one start per block,
 * no block stays empty, and the starts rise strictly from 0. The text search parses the typed
 * prefix once, then walks the blocks comparing numbers.
 */
#include "search/PositionStore.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace zebrin {

namespace {

constexpr std::array<std::uint64_t, 11> kPowersOfTen = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000, 10000000000};

// A number has more than n digits exactly when it reaches 10 to the power n: 999 stops at three,
// 1000 goes on to four, and 0 counts as one digit. Ten is enough for the largest magnitude,
// 2147483648.
int decimalDigits(std::uint64_t magnitude) {
    int digits = 1;
    while (digits < 10 && magnitude >= kPowersOfTen[static_cast<std::size_t>(digits)])
        ++digits;
    return digits;
}

// A typed prefix of a position's decimal text, read once so that each entry is tested with a
// division instead of a conversion to text.
class TextPrefix {
public:
    explicit TextPrefix(std::string_view text) {
        if (!text.empty() && text.front() == '-') {
            negative_ = true;
            text.remove_prefix(1);
        }
        // The sign is not counted, so a lone "-" leaves zero digits and matches every negative
        // position.
        digits_ = static_cast<int>(text.size());
        // No 32-bit position has more than ten digits, and the limit also keeps value_ from
        // overflowing.
        if (digits_ > 10) {
            impossible_ = true;
            return;
        }
        for (const char c : text) {
            if (c < '0' || c > '9') {
                impossible_ = true;
                return;
            }
            value_ = value_ * 10 + static_cast<std::uint64_t>(c - '0');
        }
        // No text but "0" itself begins with a zero.
        if (digits_ > 0 && text.front() == '0')
            zeroOnly_ = true;
        if (zeroOnly_ && (digits_ > 1 || negative_))
            impossible_ = true;
    }

    bool impossible() const { return impossible_; }

    bool matches(std::int32_t position) const {
        if ((position < 0) != negative_)
            return false;
        // Widened before the sign is turned, because -2147483648 has no positive counterpart in 32
        // bits.
        const std::uint64_t magnitude =
            position < 0 ? std::uint64_t(-std::int64_t(position)) : std::uint64_t(position);
        if (digits_ == 0)
            return true;
        if (zeroOnly_)
            return magnitude == 0;
        const int digits = decimalDigits(magnitude);
        if (digits < digits_)
            return false;
        // Dividing cuts off the digits after the prefix: for 12345 and the prefix "123", 12345 /
        // 100 gives 123.
        return magnitude / kPowersOfTen[static_cast<std::size_t>(digits - digits_)] == value_;
    }

private:
    bool negative_ = false;
    bool impossible_ = false;
    bool zeroOnly_ = false;
    int digits_ = 0;
    std::uint64_t value_ = 0;
};

} // namespace

PositionStore::PositionStore(const std::vector<Position>& positions) {
    for (const Position p : positions)
        push_back(p);
}

std::pair<std::size_t, std::size_t> PositionStore::locate(std::size_t index) const {
    if (index >= size_)
        throw std::out_of_range("position index");
    // Finds the first block that starts after the index; the one before it holds the entry. With
    // starts 0, 4096 and 8192, index 5000 gives block 1, place 904. The range check ensures that a
    // block exists, so the subtraction cannot go below zero.
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), index);
    const auto block = static_cast<std::size_t>(after - starts_.begin()) - 1;
    return {block, index - starts_[block]};
}

PositionStore::Position PositionStore::operator[](std::size_t index) const {
    const auto [block, at] = locate(index);
    return blocks_[block][at];
}

void PositionStore::push_back(Position position) {
    // Only the last block is ever filled up; earlier ones that erase has shortened stay short.
    if (blocks_.empty() || blocks_.back().size() >= kBlockSize) {
        std::vector<Position> block;
        block.reserve(kBlockSize);
        block.push_back(position);
        blocks_.reserve(blocks_.size() + 1);
        starts_.reserve(starts_.size() + 1);
        // Nothing below can throw.
        blocks_.push_back(std::move(block));
        // size_ is still the old count here, which is the index of the new entry.
        starts_.push_back(size_);
    } else {
        blocks_.back().push_back(position);
    }
    ++size_;
}

void PositionStore::erase(std::size_t index) {
    const auto [block, at] = locate(index);
    std::vector<Position>& entries = blocks_[block];
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(at));
    std::size_t later = block + 1;
    if (entries.empty()) {
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(block));
        starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(block));
        // The next block has moved into the removed one's place, so its start needs lowering too.
        later = block;
    }
    for (std::size_t b = later; b < starts_.size(); ++b)
        --starts_[b];
    --size_;
}

void PositionStore::swap(PositionStore& other) noexcept {
    blocks_.swap(other.blocks_);
    starts_.swap(other.starts_);
    std::swap(size_, other.size_);
}

std::optional<std::size_t> PositionStore::findTextPrefix(std::string_view prefix,
                                                         std::size_t from) const {
    const TextPrefix wanted(prefix);
    if (wanted.impossible() || size_ == 0)
        return std::nullopt;
    // A start past the end leaves the first pass empty, and the second covers the whole list.
    from = std::min(from, size_);
    // Two passes over the blocks: from `from` to the end, then from the start up to `from`.
    const auto search = [&](std::size_t first, std::size_t last) -> std::optional<std::size_t> {
        // locate throws for an index equal to size_, so an empty range must return before it.
        if (first >= last)
            return std::nullopt;
        auto [block, at] = locate(first);
        for (std::size_t index = first; index < last; ++block, at = 0)
            for (const std::vector<Position>& entries = blocks_[block];
                 at < entries.size() && index < last; ++at, ++index)
                if (wanted.matches(entries[at]))
                    return index;
        return std::nullopt;
    };
    if (const auto found = search(from, size_))
        return found;
    return search(0, from);
}

std::vector<PositionStore::Position> PositionStore::toVector() const {
    std::vector<Position> all;
    all.reserve(size_);
    for (const std::vector<Position>& entries : blocks_)
        all.insert(all.end(), entries.begin(), entries.end());
    return all;
}

} // namespace zebrin
