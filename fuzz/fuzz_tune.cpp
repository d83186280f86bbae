// Arbitrary images and offsets, some with a fixed part made to pass the song table's checks:
// a module recognised lies wholly inside the image, holds its fixed part and 1 to 64 patterns,
// and has its load address from where it says.
#include "FuzzCheck.h"
#include "image/AddressMap.h"
#include "tune/CmcModule.h"
#include "tune/StructureScan.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

namespace {

constexpr std::int64_t kFixedPart = 0x300;

// Makes the song table at `at` hold only pattern numbers, empty rows and commands, and points
// the pattern entries near the bytes after the fixed part when taken as made for `address`.
void shapeFixedPart(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t address) {
    std::uint8_t* m = bytes.data() + at;
    for (int r = 0; r < 85; ++r) {
        std::uint8_t& c1 = m[0x200 + r];
        if (c1 >= 0x40 && c1 < 0x80)
            c1 &= 0x3F;
        if (c1 >= 0x80 && c1 < 0xFE)
            continue;
        for (int c = 1; c < 3; ++c) {
            std::uint8_t& v = m[0x200 + 85 * c + r];
            if (v >= 64 && v < 0xFE)
                v = v & 1 ? 0xFF : v & 63;
        }
    }
    for (int i = 0; i < 64; ++i) {
        std::uint8_t& hi = m[0x54 + i];
        if (hi < 0xC0) // a quarter of the entries stay as they are
            hi = static_cast<std::uint8_t>((address >> 8) + 3 + hi % 8);
    }
}

std::int64_t word(std::span<const std::uint8_t> image, std::int64_t at) {
    return image[static_cast<std::size_t>(at)] + 256 * image[static_cast<std::size_t>(at + 1)];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool near = in.ConsumeBool();
    const bool shaped = in.ConsumeBool();
    const unsigned checks =
        in.ConsumeBool() ? zebrin::kCmcAllChecks : in.ConsumeIntegral<unsigned>();
    const auto address = in.ConsumeIntegral<std::uint16_t>();
    const auto wide = in.ConsumeIntegral<std::int64_t>();
    std::vector<std::uint8_t> bytes = in.ConsumeRemainingBytes<std::uint8_t>();
    const auto n = static_cast<std::int64_t>(bytes.size());
    // Near the image most of the time: that is where the edges lie.
    const std::int64_t first = near ? wide % (n + 16) - 8 : wide;
    if (shaped && first >= 0 && first <= n - kFixedPart)
        shapeFixedPart(bytes, static_cast<std::size_t>(first), address);

    // A buffer of exactly the image's size, so that a read past its end is caught.
    const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[bytes.size() + 1]);
    std::copy(bytes.begin(), bytes.end(), buffer.get());
    const std::span<const std::uint8_t> image(buffer.get(), bytes.size());

    // The modules found by their structure, as the file's map places them: in order, none inside
    // another, each inside the image (or, held in several segments, its bytes as many as it is
    // long).
    const zebrin::AddressMap map = zebrin::mapAddresses(image);
    std::int64_t after = 0;
    for (const zebrin::CmcModule& s :
         zebrin::modulesByStructure(image, map, zebrin::ImageOffset(0), zebrin::ImageOffset(n))) {
        CHECK(s.first.value >= after && s.end().value <= n);
        CHECK(static_cast<std::int64_t>(zebrin::bytesOf(image, s).size()) == s.length);
        after = s.end().value;
    }

    const auto m = zebrin::recogniseCmcModule(image, first, checks);
    if (!m)
        return 0;
    CHECK(m->first.value == first);
    CHECK(first >= 0 && m->length >= kFixedPart && m->length <= n - first);
    CHECK(m->patterns >= 1 && m->patterns <= 64);
    // Row 0 starts a song, and the row after each of the first 84 may.
    CHECK(m->songs >= 1 && m->songs <= 85);
    CHECK(m->firstSong >= 0 && m->firstSong < m->songs);
    CHECK(m->tempo == image[static_cast<std::size_t>(first + 0x13)]);
    // The end of the address space is a hard end.
    const std::int64_t made = m->address.value;
    CHECK(made + m->length - 1 <= 0xFFFF);

    switch (m->addressFrom) {
    case zebrin::CmcModule::AddressFrom::Offset:
        CHECK(first <= 0xFFFF && made == first);
        break;
    case zebrin::CmcModule::AddressFrom::Header: {
        CHECK(first >= 6);
        CHECK(image[static_cast<std::size_t>(first - 6)] == 0xFF);
        CHECK(image[static_cast<std::size_t>(first - 5)] == 0xFF);
        CHECK(made == word(image, first - 4));
        const std::int64_t end = word(image, first - 2);
        CHECK(end - made + 1 >= m->length);
        CHECK(first + (end - made) < n);
        break;
    }
    case zebrin::CmcModule::AddressFrom::Patterns: {
        // $300 below the lowest pattern entry whose high byte is not $FF.
        std::int64_t lowest = 0x10000;
        for (int i = 0; i < 64; ++i) {
            const std::uint8_t lo = image[static_cast<std::size_t>(first + 0x14 + i)];
            const std::uint8_t hi = image[static_cast<std::size_t>(first + 0x54 + i)];
            if (hi != 0xFF)
                lowest = std::min<std::int64_t>(lowest, lo + 256 * hi);
        }
        CHECK(made + kFixedPart == lowest);
        break;
    }
    }
    return 0;
}
