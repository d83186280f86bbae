// Arbitrary images and positions: the words before a position come from inside the image only,
// and the hexadecimal caption reads back as the position.
#include "FuzzCheck.h"
#include "common/HexCaption.h"
#include "common/LittleEndian.h"
#include "image/SegmentHeader.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "$" (after "-" for a negative position), then at least four upper-case digits, no leading
// zero beyond those four, reading back as the magnitude.
void checkCaption(std::int64_t p) {
    const std::string caption = zebrin::hexCaption(p);
    std::size_t i = 0;
    if (p < 0) {
        CHECK(caption.size() > 1 && caption[0] == '-');
        i = 1;
    }
    CHECK(i < caption.size() && caption[i] == '$');
    const std::string digits = caption.substr(i + 1);
    CHECK(digits.size() >= 4 && digits.size() <= 16);
    CHECK(digits.size() == 4 || digits[0] != '0');
    std::uint64_t value = 0;
    for (char c : digits) {
        const int d = hexDigitValue(c);
        CHECK(d >= 0);
        value = value * 16 + static_cast<unsigned>(d);
    }
    const std::uint64_t magnitude =
        p < 0 ? 0 - static_cast<std::uint64_t>(p) : static_cast<std::uint64_t>(p);
    CHECK(value == magnitude);

    // The four-digit form by quotients of 4096, 256 and 16, digits from 10 on as code + 55.
    if (p >= 0 && p <= 0xFFFF) {
        std::int64_t rest = p;
        std::string expected = "$";
        for (std::int64_t unit : {4096, 256, 16, 1}) {
            const auto d = static_cast<int>(rest / unit);
            rest -= d * unit;
            expected += static_cast<char>(d < 10 ? '0' + d : d + 55);
        }
        CHECK(caption == expected);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool near = in.ConsumeBool();
    const auto wide = in.ConsumeIntegral<std::int64_t>();
    const std::vector<std::uint8_t> bytes = in.ConsumeRemainingBytes<std::uint8_t>();
    // A buffer of exactly the image's size, so that a read past its end is caught.
    const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[bytes.size() + 1]);
    std::copy(bytes.begin(), bytes.end(), buffer.get());
    const std::span<const std::uint8_t> image(buffer.get(), bytes.size());
    const auto n = static_cast<std::int64_t>(image.size());
    // Near the image most of the time: that is where the edges lie.
    const std::int64_t p = near ? wide % (n + 16) - 8 : wide;

    const auto words = zebrin::tuneWordsBefore(image, p);
    CHECK(words.has_value() == (p >= 5 && p <= n + 1));
    if (words) {
        const auto at = static_cast<std::size_t>(p);
        CHECK(words->w1 == image[at - 5] + 256 * image[at - 4]);
        CHECK(words->w2 == image[at - 3] + 256 * image[at - 2]);
        const std::int32_t d = words->length();
        CHECK(d == std::int32_t{words->w2} - std::int32_t{words->w1});
        CHECK(d >= -65535 && d <= 65535);
        CHECK(zebrin::isPlausibleSongLength(d) == (d >= 1 && d <= 9999));
    }
    CHECK(zebrin::wordOf(static_cast<std::uint8_t>(wide), static_cast<std::uint8_t>(wide >> 8)) ==
          static_cast<std::uint16_t>(wide & 0xFFFF));

    checkCaption(p);
    checkCaption(static_cast<std::int32_t>(wide));
    return 0;
}
