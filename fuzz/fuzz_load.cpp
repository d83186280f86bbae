// Arbitrary bytes as an image file: the loader gives back the file without its header (or the
// empty-file error), sane progress values, and the view text maps every byte by the table. A
// file that starts with the gzip magic is unpacked: it loads or fails with one of the loader's
// messages.
#include "FuzzCheck.h"
#include "common/Error.h"
#include "image/ImageLoader.h"
#include "image/ViewText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// One file per fuzzing process (-jobs runs several side by side), removed after each input:
// libFuzzer ends a timed run without the process's exit handlers.
fs::path imageFile() {
    return fs::temp_directory_path() / ("zebrin-fuzz-load-" + std::to_string(getpid()));
}

struct RemovedAfterwards {
    fs::path path;
    ~RemovedAfterwards() { std::remove(path.c_str()); }
};

// The mapping written out range by range, apart from the one under test.
char shownAs(std::uint8_t b) {
    if (b == 0xFF)
        return '^';
    if (b == 0x80)
        return '\x80';
    if (b >= 0x20 && b <= 0x7F)
        return static_cast<char>(b);
    if (b >= 0xA0)
        return static_cast<char>(b - 0x80);
    return '_';
}

void checkProgressPercent(const std::uint8_t* data, std::size_t size) {
    if (size < 8)
        return;
    // A file can grow while it is read, so n may pass S; n never passes the 2 GiB image limit.
    std::uint32_t n32 = 0, s32 = 0;
    std::memcpy(&n32, data, 4);
    std::memcpy(&s32, data + 4, 4);
    const std::uint64_t n = n32 & 0x7FFFFFFFu;
    const std::uint64_t s = s32;
    const int percent = zebrin::progressPercent(n, s);
    CHECK(percent >= 0 && percent <= 100);
    if (s != 0 && n <= s) {
        const std::uint64_t exact = n * 100 / s;
        CHECK(static_cast<std::uint64_t>(percent) == exact ||
              static_cast<std::uint64_t>(percent) + 1 == exact);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkProgressPercent(data, size);

    const RemovedAfterwards file{imageFile()};
    {
        std::ofstream out(file.path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        CHECK(out.good());
    }

    // A file that starts with the gzip magic is unpacked as it loads.
    const bool gzip = size >= 2 && data[0] == 0x1F && data[1] == 0x8B;
    std::vector<int> progress;
    zebrin::Bytes image;
    try {
        image = zebrin::loadImage(file.path, [&](int percent) { progress.push_back(percent); });
    } catch (const zebrin::Error& e) {
        const std::string what = e.what();
        if (gzip) {
            CHECK(what == "The compressed file is damaged" || what == "Read beyond end of file" ||
                  what == "Not enough memory to load this file" ||
                  what == "The file is too large to load as an image (at most 2 GiB)");
            return 0;
        }
        CHECK(size == 0);
        CHECK(what == "Read beyond end of file");
        return 0;
    }
    CHECK(size != 0);
    if (gzip) {
        // What a stream unpacks to is the stream's own business; the progress follows the file.
        CHECK(!image.empty());
        CHECK(progress.size() == size / 1000);
        return 0;
    }

    const std::size_t header = size > 64 ? 64 : 0;
    CHECK(image.size() == size - header);
    CHECK(std::memcmp(image.data(), data + header, image.size()) == 0);

    CHECK(progress.size() == image.size() / 1000);
    for (std::size_t i = 0; i < progress.size(); ++i) {
        CHECK(progress[i] >= 0 && progress[i] <= 100);
        CHECK(i == 0 || progress[i] >= progress[i - 1]);
    }

    const std::string text = zebrin::buildViewText(image);
    CHECK(text.size() == image.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto code = static_cast<unsigned char>(text[i]);
        CHECK(code >= 0x20 && code <= 0x80);
        CHECK(text[i] == shownAs(image[i]));
    }
    return 0;
}
