// Gzip-compressed images: read as their decompressed bytes, with the header rule applied to
// those, progress over the compressed bytes, and clear errors for damaged or oversized streams.
#include "TestFiles.h"
#include "common/Error.h"
#include "image/GzipImage.h"
#include "image/ImageLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace zebrin {
namespace {

using test::gzipped;
using test::patternBytes;
using test::TempDir;
using test::writeFile;

std::string loadError(const std::filesystem::path& path) {
    return test::errorText([&] { loadImage(path); });
}

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A compressed file loads as the file it unpacks to would.
TEST(GzipImage, LoadsAsTheUnpackedFile) {
    TempDir dir;
    const Bytes big = patternBytes(300'000, 4);
    struct Case {
        const char* what;
        Bytes unpacked;
        Bytes file; // as compressed
    };
    const Bytes a = patternBytes(700, 1), b = patternBytes(90, 2);
    const Case cases[] = {
        {"a header and an image", big, gzipped(big)},
        {"exactly 64 bytes: no header", patternBytes(64, 3), gzipped(patternBytes(64, 3))},
        {"a short image", patternBytes(10, 5), gzipped(patternBytes(10, 5))},
        {"two members one after the other", concat(a, b), concat(gzipped(a), gzipped(b))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir / "plain.bin", c.unpacked);
        writeFile(dir / "packed.bin.gz", c.file);
        const Bytes plain = loadImage(dir / "plain.bin");
        EXPECT_TRUE(loadImage(dir / "packed.bin.gz") == plain);
        EXPECT_TRUE(loadImage(dir / "packed.bin.gz", {}, HeaderRule::None) == c.unpacked)
            << "every byte, without the header rule";
        EXPECT_EQ(plain.size(),
                  c.unpacked.size() > 64 ? c.unpacked.size() - 64 : c.unpacked.size());
    }
}

TEST(GzipImage, ZeroPaddingAfterTheStreamIsAllowed) {
    TempDir dir;
    const Bytes image = patternBytes(5000, 6);
    for (const std::size_t zeros : {std::size_t{1}, std::size_t{512}, kReadBlockSize + 3}) {
        SCOPED_TRACE(zeros);
        writeFile(dir / "padded.gz", concat(gzipped(image), Bytes(zeros, 0)));
        EXPECT_TRUE(loadImage(dir / "padded.gz", {}, HeaderRule::None) == image);
    }
    writeFile(dir / "padded.gz", concat(concat(gzipped(image), Bytes(8, 0)), gzipped(image)));
    EXPECT_EQ(loadError(dir / "padded.gz"), "The compressed file is damaged")
        << "padding ends the file";
}

TEST(GzipImage, ProgressFollowsTheCompressedBytes) {
    TempDir dir;
    const Bytes file = gzipped(patternBytes(200'000, 7));
    writeFile(dir / "packed.gz", file);
    std::vector<int> values;
    loadImage(dir / "packed.gz", [&](int percent) { values.push_back(percent); });
    ASSERT_EQ(values.size(), file.size() / 1000);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(values.back(), progressPercent(file.size() / 1000 * 1000, file.size()));
}

// A file that unpacks to far more than it holds (a run of one byte, as a gzip bomb is): a read of
// its few compressed bytes unpacks to many MiB, and the caller is called as they come out, so
// A stream that does not tell its size (standard input, or a trailer that is not believed) is
// gathered as it comes, and the image is never held twice: at most it and one piece.
TEST(GzipImage, AnUntoldSizeIsHeldOnce) {
    Bytes image(std::size_t{48} << 20);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i >> 20);
    const Bytes file = gzipped(image);
    std::size_t at = 0;
    const ReadSomeFn read = [&](std::span<std::uint8_t> into) -> std::size_t {
        const std::size_t n = std::min(into.size(), file.size() - at);
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), n, into.begin());
        at += n;
        return n;
    };
    std::uint64_t most = 0;
    const HoldFn hold = [&](std::uint64_t bytes) { most = std::max(most, bytes); };
    EXPECT_TRUE(unpackGzip(read, 0, 0, HeaderRule::None, kMaxImageSize, hold) == image);
    EXPECT_LE(most, image.size() + PiecedBytes::kPieceBytes);
}
// that a window stays painted; the image is whole.
TEST(GzipImage, ALargeOutputFromLittleInputCallsTheCallerAsItComes) {
    const std::size_t size = std::size_t{64} << 20;
    const Bytes file = gzipped(Bytes(size, 0x00));
    ASSERT_LT(file.size(), std::size_t{1} << 20);
    bool given = false;
    const ReadSomeFn readAll = [&](std::span<std::uint8_t> into) -> std::size_t {
        if (given)
            return 0;
        given = true;
        EXPECT_GE(into.size(), file.size()) << "one read holds the whole file";
        std::copy(file.begin(), file.end(), into.begin());
        return file.size();
    };
    int calls = 0;
    const Bytes image = unpackGzip(readAll, size, file.size(), HeaderRule::None, kMaxImageSize, {},
                                   nullptr, [&] { ++calls; });
    EXPECT_EQ(image.size(), size);
    // Every few MiB of output: at least once for every 8 MiB.
    EXPECT_GE(calls, static_cast<int>(size / (std::size_t{8} << 20)));
}

TEST(GzipImage, ADamagedStreamIsAClearError) {
    TempDir dir;
    const Bytes good = gzipped(patternBytes(5000, 9));
    const auto changed = [&](std::size_t at) {
        Bytes b = good;
        b[at] ^= 0x55;
        return b;
    };
    struct Case {
        const char* what;
        Bytes file;
        std::string error;
    };
    const Case cases[] = {
        {"a byte of the compressed data changed", changed(good.size() / 2),
         "The compressed file is damaged"},
        {"the checksum changed", changed(good.size() - 6), "The compressed file is damaged"},
        {"cut short", Bytes(good.begin(), good.end() - 20), "The compressed file is damaged"},
        {"only the magic", Bytes{0x1F, 0x8B}, "The compressed file is damaged"},
        {"bytes after the stream", concat(good, Bytes{1, 2, 3, 4}),
         "The compressed file is damaged"},
        {"nothing inside", gzipped({}), "Read beyond end of file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir / "packed.gz", c.file);
        EXPECT_EQ(loadError(dir / "packed.gz"), c.error);
    }
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using OpenFile = std::unique_ptr<std::FILE, FileCloser>;

constexpr const char* kTooLarge = "The file is too large to load as an image (at most 2 GiB)";

// A small file that unpacks to more than any image stops at the limit, before it takes memory
// for the rest; exactly the limit loads, one byte more does not.
TEST(GzipImage, UnpackingPastTheImageLimitStops) {
    TempDir dir;
    const Bytes zeros(4'000'000, 0);
    writeFile(dir / "bomb.gz", gzipped(zeros));
    const OpenFile file(std::fopen((dir / "bomb.gz").c_str(), "rb"));
    ASSERT_TRUE(file);
    const auto size = std::filesystem::file_size(dir / "bomb.gz");
    const std::uint64_t image = zeros.size() - 64;
    struct Case {
        std::uint64_t limit;
        const char* error;
    };
    for (const Case& c :
         {Case{1'000'000, kTooLarge}, Case{image - 1, kTooLarge}, Case{image, "(no error)"}}) {
        SCOPED_TRACE(c.limit);
        std::rewind(file.get());
        std::uint64_t most = 0;
        const HoldFn hold = [&](std::uint64_t bytes) { most = std::max(most, bytes); };
        Bytes loaded;
        EXPECT_EQ(test::errorText([&] {
                      loaded = readGzipImage(file.get(), size, {}, HeaderRule::Skip, c.limit, hold);
                  }),
                  c.error);
        EXPECT_LE(most, c.limit + 1) << "never more than the limit and one byte";
        if (!loaded.empty()) {
            EXPECT_EQ(loaded.size(), image);
        }
    }
}

// A damaged file whose trailer claims far more than it holds takes memory only for what it
// really unpacks.
TEST(GzipImage, AFalseClaimIsNotHeld) {
    TempDir dir;
    const Bytes image = patternBytes(1'000'000, 8);
    Bytes file = gzipped(image);
    file.resize(file.size() / 2);
    const std::uint32_t claim = 1'000'000'000;
    for (int i = 0; i < 4; ++i)
        file.push_back(static_cast<std::uint8_t>(claim >> (8 * i)));
    writeFile(dir / "claims.gz", file);
    const OpenFile f(std::fopen((dir / "claims.gz").c_str(), "rb"));
    ASSERT_TRUE(f);
    std::uint64_t most = 0;
    const HoldFn hold = [&](std::uint64_t bytes) { most = std::max(most, bytes); };
    EXPECT_EQ(test::errorText([&] {
                  (void)readGzipImage(f.get(), file.size(), {}, HeaderRule::None, kMaxImageSize,
                                      hold);
              }),
              "The compressed file is damaged");
    EXPECT_LE(most, std::uint64_t{32} << 20);
}

// The size the file had when it was opened is what is read: a file that has grown or shrunk
// since then changed while it was read.
TEST(GzipImage, AFileThatChangedSizeIsRefused) {
    TempDir dir;
    const Bytes file = gzipped(patternBytes(300'000, 3));
    writeFile(dir / "packed.gz", file);
    const OpenFile f(std::fopen((dir / "packed.gz").c_str(), "rb"));
    ASSERT_TRUE(f);
    for (const std::int64_t change : {-1, 1, -1000, 1000}) {
        SCOPED_TRACE(change);
        std::rewind(f.get());
        const std::uint64_t sizeWhenOpened = file.size() - change; // the file has since changed
        EXPECT_EQ(test::errorText([&] { (void)readGzipImage(f.get(), sizeWhenOpened, {}); }),
                  "The file changed while it was being read");
    }
}

} // namespace
} // namespace zebrin
