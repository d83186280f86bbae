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

// A small file that unpacks to more than any image stops at the limit, before it takes memory
// for the rest.
TEST(GzipImage, UnpackingPastTheImageLimitStops) {
    TempDir dir;
    const Bytes zeros(4'000'000, 0);
    writeFile(dir / "bomb.gz", gzipped(zeros));
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen((dir / "bomb.gz").c_str(), "rb"));
    ASSERT_TRUE(file);
    const auto size = std::filesystem::file_size(dir / "bomb.gz");
    EXPECT_EQ(
        test::errorText([&] { readGzipImage(file.get(), size, {}, HeaderRule::Skip, 1'000'000); }),
        "The file is too large to load as an image (at most 2 GiB)");
    std::rewind(file.get());
    EXPECT_EQ(readGzipImage(file.get(), size, {}, HeaderRule::Skip, zeros.size() - 64).size(),
              zeros.size() - 64)
        << "exactly the limit loads";
}

} // namespace
} // namespace zebrin
