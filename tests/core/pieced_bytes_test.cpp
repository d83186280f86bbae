// Bytes gathered from a stream of unknown length: whole and in order however they come, never
// held twice, and held to their limit.
#include "TestFiles.h"
#include "image/PiecedBytes.h"
#include "image/ReadErrors.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zebrin {
namespace {

// Feeds `source` through `pieces` in reads of at most `readSize`, as a stream gives them.
void feed(PiecedBytes& pieces, const Bytes& source, std::size_t readSize) {
    std::size_t at = 0;
    while (at < source.size()) {
        const std::span<std::uint8_t> room = pieces.room();
        const std::size_t n = std::min({room.size(), readSize, source.size() - at});
        std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(at), n, room.begin());
        pieces.produced(n);
        at += n;
    }
}

// Bytes that differ wherever a stretch of them lands out of place.
Bytes numbered(std::size_t n) {
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(i ^ (i >> 8) ^ (i >> 16) ^ (i >> 24));
    return bytes;
}

constexpr const char* kTooLarge = "The file is too large to load as an image (at most 2 GiB)";
constexpr std::size_t kMiB = std::size_t{1} << 20;

// Short reads and long ones, within one piece and across several: the bytes come out as they
// went in, and the most ever held is the bytes and one piece, not the bytes twice.
TEST(PiecedBytes, BytesComeOutWholeAndAreHeldOnce) {
    struct Case {
        std::size_t size;
        std::size_t readSize;
    };
    for (const Case& c :
         {Case{100, 1}, Case{PiecedBytes::kPieceBytes, 64 << 10},
          Case{3 * PiecedBytes::kPieceBytes + 5, 64 << 10}, Case{40 * kMiB, 7 * kMiB + 3}}) {
        SCOPED_TRACE(testing::Message() << c.size << " in reads of " << c.readSize);
        const Bytes source = numbered(c.size);
        std::uint64_t most = 0;
        std::uint64_t last = 0;
        PiecedBytes pieces(PiecedBytes::kPieceBytes, kMaxImageSize, [&](std::uint64_t b) {
            most = std::max(most, b);
            last = b;
        });
        feed(pieces, source, c.readSize);
        const Bytes joined = pieces.take();
        EXPECT_TRUE(joined == source);
        EXPECT_LE(most, c.size + PiecedBytes::kPieceBytes);
        EXPECT_EQ(last, c.size) << "what is held at the end is the bytes";
    }
}

// Where the first piece is as large as the bytes prove to be, they are that piece: no more than
// they are ever held.
TEST(PiecedBytes, ABeliefThatHoldsTakesNoCopy) {
    const Bytes source = numbered(20 * kMiB + 7);
    std::uint64_t most = 0;
    PiecedBytes pieces(source.size() + 1, kMaxImageSize,
                       [&](std::uint64_t b) { most = std::max(most, b); });
    feed(pieces, source, 1 * kMiB);
    EXPECT_TRUE(pieces.take() == source);
    EXPECT_LE(most, source.size() + 1);
}

// Exactly the limit is taken; one byte more is too large, whether it is asked room for or
// taken.
TEST(PiecedBytes, TheLimitIsExact) {
    const std::uint64_t limit = 3 * kMiB;
    {
        PiecedBytes pieces(kMiB, limit);
        feed(pieces, Bytes(limit, 1), 100'000);
        EXPECT_EQ(pieces.take().size(), limit);
    }
    {
        PiecedBytes pieces(kMiB, limit);
        feed(pieces, Bytes(limit + 1, 1), 100'000);
        EXPECT_EQ(test::errorText([&] { (void)pieces.room(); }), kTooLarge);
        EXPECT_EQ(test::errorText([&] { (void)pieces.take(); }), kTooLarge);
    }
}

} // namespace
} // namespace zebrin
