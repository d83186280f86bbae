// Bytes whose count is known only once they have all come, as a stream's: gathered in pieces and
// joined once at the end, so that no more than the bytes and one piece are ever held.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace zebrin {

using Bytes = std::vector<std::uint8_t>;

// Told the bytes about to be held in all, before a buffer grows to them (and when it gives them
// back); it may wait for memory, or throw to stop the reading.
using HoldFn = std::function<void(std::uint64_t bytes)>;

class PiecedBytes {
public:
    // Pieces after the first take this much room each.
    static constexpr std::uint64_t kPieceBytes = std::uint64_t{16} << 20;

    // `firstPiece` is the room the first piece takes: as much as the bytes are believed to be,
    // so that where the belief holds they are that piece, without a copy. No more than `limit`
    // bytes are taken, and one more, so that passing the limit shows.
    PiecedBytes(std::uint64_t firstPiece, std::uint64_t limit, HoldFn hold = {});

    // Room for the next bytes, at least one byte: a piece's room is taken at once, but its bytes
    // are touched (and held) only a step at a time as they are asked for. Throws the too-large
    // error once the bytes have passed the limit.
    std::span<std::uint8_t> room();
    // `count` bytes of the last room were filled.
    void produced(std::size_t count);

    [[nodiscard]] std::uint64_t size() const { return total_; }

    // All the bytes in one buffer; the pieces are given back one by one as they are copied.
    // Throws the too-large error for bytes past the limit.
    Bytes take();

private:
    void hold(std::uint64_t bytes);
    void addPiece();
    void growLast();

    std::uint64_t firstPiece_;
    std::uint64_t limit_;
    HoldFn hold_;
    std::vector<Bytes> pieces_;
    std::size_t lastFilled_ = 0;
    std::uint64_t total_ = 0;
    std::uint64_t held_ = 0;
};

} // namespace zebrin
