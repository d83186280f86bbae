// Standard input read as it comes: its bytes where each read left off, as many as came (none
// for an empty stream), through a pipe or from a file, in the address space reserved for it or,
// where that cannot be had, in pieces; and the memory it holds told before it is taken.
#include "ScanProcess.h"
#include "common/Error.h"
#include "image/ReadErrors.h"
#include "scan/StreamedBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <sys/stat.h>

namespace zebrin::test {
namespace {

namespace fs = std::filesystem;

// An empty stream is an empty image, a byte or two (all a gzip stream's mark would be) are
// those bytes: what --members says of standard input is its size.
TEST_F(ScanCommand, StandardInputOfFewBytesIsThoseBytes) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"one zero", {0x00}},
        {"two zeros", {0x00, 0x00}},
        {"half a gzip mark", {0x1F}},
        {"three bytes", {0x01, 0x02, 0x03}},
    };
    struct Way {
        const char* name;
        bool pipe;
        std::string shellBefore; // an address space too small to reserve the most an image holds
    };
    std::vector<Way> ways = {{"from a file", false, ""}, {"through a pipe", true, ""}};
    if (!underSanitizer())
        ways.push_back({"through a pipe, in pieces", true, "ulimit -v 409600"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir / "input", c.bytes);
        for (const Way& way : ways) {
            SCOPED_TRACE(way.name);
            std::string before = way.shellBefore;
            std::string from = (dir / "input").string();
            if (way.pipe) {
                const fs::path fifo = dir / "pipe";
                fs::remove(fifo);
                ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                const std::string writer = "(cat " + quoted((dir / "input").string()) + " > " +
                                           quoted(fifo.string()) + " &)";
                before = before.empty() ? writer : before + "; " + writer;
                from = fifo.string();
            }
            const Outcome members = runScan(dir.path(), {"--members", "-"}, before, from);
            EXPECT_EQ(members.err, "");
            EXPECT_EQ(members.out, std::to_string(c.bytes.size()) + "\t-\t-\t-\n");
            if (c.bytes.empty()) {
                const Outcome scanned =
                    runScan(dir.path(), {"--json", "-"}, way.shellBefore, (dir / "input").string());
                EXPECT_EQ(scanned.status, 1) << "no tune in no bytes";
                EXPECT_EQ(scanned.out, "[]\n");
                EXPECT_EQ(scanned.err, "");
            }
        }
    }
}

// Bytes fed in reads of every size, past what is held ahead of them: the same bytes, each
// filled in room held before it was given.
TEST(StreamedBytes, HoldTheBytesWhereEachReadLeftOff) {
    const Bytes source = patternBytes(std::size_t{70} << 20, 4);
    std::uint64_t held = 0;
    std::vector<std::uint64_t> holds;
    auto streamed = scan::StreamedBytes::reserve(kMaxImageSize, [&](std::uint64_t bytes) {
        holds.push_back(bytes);
        held = bytes;
    });
    ASSERT_TRUE(streamed);
    const std::size_t reads[] = {1, 2, 7, 4096, 65536, 1 << 20, 3 << 20};
    std::size_t at = 0;
    for (std::size_t k = 0; at < source.size(); ++k) {
        const std::span<std::uint8_t> room = streamed->room();
        ASSERT_FALSE(room.empty());
        const std::size_t n =
            std::min({room.size(), reads[k % std::size(reads)], source.size() - at});
        ASSERT_LE(at + room.size(), held) << "room past what was held";
        std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(at), n, room.begin());
        streamed->produced(n);
        at += n;
    }
    const std::span<const std::uint8_t> bytes = streamed->finish();
    ASSERT_EQ(bytes.size(), source.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), source.begin()));
    EXPECT_EQ(held, source.size()) << "what is kept past the bytes is given back";
    EXPECT_TRUE(std::is_sorted(holds.begin(), holds.end() - 1));
}

TEST(StreamedBytes, AnEmptyStreamIsNoBytes) {
    auto streamed = scan::StreamedBytes::reserve(kMaxImageSize, {});
    ASSERT_TRUE(streamed);
    EXPECT_TRUE(streamed->finish().empty());
}

// One byte past the limit shows: the room ends there, and the bytes are too many.
TEST(StreamedBytes, BytesPastTheLimitAreTooMany) {
    constexpr std::uint64_t kLimit = 1000;
    auto streamed = scan::StreamedBytes::reserve(kLimit, {});
    ASSERT_TRUE(streamed);
    std::size_t filled = 0;
    for (int k = 0; k < 3 && filled <= kLimit; ++k) {
        const std::span<std::uint8_t> room = streamed->room();
        ASSERT_LE(filled + room.size(), kLimit + 1);
        std::fill(room.begin(), room.end(), 0x41);
        streamed->produced(room.size());
        filled += room.size();
    }
    EXPECT_EQ(filled, kLimit + 1);
    EXPECT_THROW((void)streamed->room(), Error);
    EXPECT_THROW((void)streamed->finish(), Error);
}

} // namespace
} // namespace zebrin::test
