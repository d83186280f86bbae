// The positions of the position list, held as plain numbers: 4 bytes an entry, so that a list of
// millions is cheap, and kept in blocks, so that removing an entry anywhere moves at most one
// block's worth of numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zebrin {

class PositionStore {
public:
    using Position = std::int32_t;

    PositionStore() = default;
    explicit PositionStore(const std::vector<Position>& positions);

    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
    [[nodiscard]] Position operator[](std::size_t index) const;

    // Both leave the store as it was when they throw.
    void push_back(Position position);
    void erase(std::size_t index);

    void swap(PositionStore& other) noexcept;

    // The first index at or after `from`, going round past the end, whose entry's decimal text
    // (a minus sign when negative, no leading zeros) begins with `prefix`; an empty prefix
    // matches every entry.
    [[nodiscard]] std::optional<std::size_t> findTextPrefix(std::string_view prefix,
                                                            std::size_t from) const;

    [[nodiscard]] std::vector<Position> toVector() const;

private:
    static constexpr std::size_t kBlockSize = 4096;

    // The block that holds `index`, and the index's place in it.
    [[nodiscard]] std::pair<std::size_t, std::size_t> locate(std::size_t index) const;

    std::vector<std::vector<Position>> blocks_;
    std::vector<std::size_t> starts_; // the index of each block's first entry
    std::size_t size_ = 0;
};

} // namespace zebrin
