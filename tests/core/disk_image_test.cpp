// The sectors of ATR and XFD disk images: 128- and 256-byte sectors, the three ways a 256-byte
// disk stores sectors 1-3, the XFD sizes, truncated images and headers that are no ATR's.
#include "containers/DiskImage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zebrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// How the body of an image lays out its sectors. Plain and Logical both come out of stored() as
// sectors back to back; Physical follows each of sectors 1-3 with 128 zeros, while Sio2pc puts 384
// zeros in one block after sector 3. In those two, sector 4 starts at byte 768 of a 256-byte disk,
// so the bodies are equally long and only the bytes before sector 4 tell them apart.
enum class Store { Plain, Logical, Physical, Sio2pc };

// Sector n's bytes: 128 of them for sectors 1-3 of a 256-byte disk; a pattern that tells
// every sector from every other and has no run of zeros.
Bytes sectorData(int n, int sectorSize) {
    const int size = n <= 3 ? 128 : sectorSize;
    Bytes data(static_cast<std::size_t>(size));
    // The remainder plus 1 lies in 1-255, so zeros stay reserved for padding and blanked sectors.
    // The n >> 8 term separates sectors that the remainder alone would make equal: byte 0 of
    // sector 1 is 7 + 1 = 8, and sector 256 gives 1792 + 3 = 1795, remainder 10, so 11; without
    // the term it would be 8 as well.
    for (int i = 0; i < size; ++i)
        data[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>((n * 7 + (n >> 8) * 3 + i * 13) % 255 + 1);
    return data;
}

// The sectors' data as stored in the image (without a header); sector `blank` all zeros.
Bytes stored(int sectors, int sectorSize, Store store, int blank = 0) {
    Bytes body;
    for (int n = 1; n <= sectors; ++n) {
        Bytes data = sectorData(n, sectorSize);
        // Sectors count from 1, so the default blank of 0 matches none.
        if (n == blank)
            std::fill(data.begin(), data.end(), 0);
        body.insert(body.end(), data.begin(), data.end());
        // The padding follows each sector's own data, so sectors 1, 2 and 3 start at bytes 0, 256
        // and 512 of the body.
        if (store == Store::Physical && n <= 3)
            body.insert(body.end(), 128, 0);
        // Sectors 1-3 lie at bytes 0, 128 and 256 here, and the one block of zeros fills the body
        // up to 768.
        if (store == Store::Sio2pc && n == 3)
            body.insert(body.end(), 384, 0);
    }
    return body;
}

// The ATR header claiming `claimed` bytes of sectors (the body's size unless told), then `body`.
Bytes atr(const Bytes& body, int sectorSize, std::optional<std::size_t> claimed = {},
          std::uint8_t byte7 = 0) {
    // The header gives the size in units of 16 bytes, split over bytes 2, 3 and 6, and the
    // division drops a remainder. 720 x 128 = 92160 bytes make 5760 units, $1680, stored as $80,
    // $16 and 0. The 65535-sector logical disk has 16776576 bytes, $FFFD8 units, so byte 6 becomes
    // $0F. Passing `claimed` lets a cut body keep the header of the whole disk, which is how the
    // truncated cases are made.
    const std::size_t units = claimed.value_or(body.size()) / 16;
    Bytes file = {0x96,
                  0x02,
                  static_cast<std::uint8_t>(units & 0xFF),
                  static_cast<std::uint8_t>(units >> 8 & 0xFF),
                  static_cast<std::uint8_t>(sectorSize & 0xFF),
                  static_cast<std::uint8_t>(sectorSize >> 8),
                  static_cast<std::uint8_t>(units >> 16 & 0xFF),
                  byte7,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0};
    // Copied into room made first: GCC 12 takes an insert after 16 bytes for an overread.
    file.resize(16 + body.size());
    std::copy(body.begin(), body.end(), file.begin() + 16);
    return file;
}

// Works in both directions: a size above the current one appends zeros, which the cases with
// surplus bytes use.
Bytes cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

Bytes with(Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes.at(at) = value;
    return bytes;
}

// What the reader should report. `sectors` counts the sectors that are whole in the image, not
// those the header claims, and `truncated` says that the two differ.
struct Shape {
    int sectorSize;
    int sectors;
    bool truncated;
};

// One image and the result wanted from it. `xfd` picks the reader, since an XFD has no header that
// could tell the two formats apart.
struct Case {
    std::string what;
    Bytes file;
    bool xfd;
    std::optional<Shape> shape; // none: no disk image
    int comparedFrom = 1;       // the first sector whose bytes are the stored ones
};

// The sector counts of the truncated cases follow from the layout. Logical, cut at 384 + 200 * 256
// + 77, holds sectors 1-3 and 200 more, so 203. Physical, cut at 300 * 256 + 10, holds 300, as its
// first three take 256 bytes each. SIO2PC, cut at 768 + 10 * 256 + 255, holds 3 + 10 = 13, the
// last one being a byte short. Physical cut at 400 still has sector 2, which ends at byte 384.
std::vector<Case> cases() {
    const Bytes sd = stored(720, 128, Store::Plain);
    const Bytes ed = stored(1040, 128, Store::Plain);
    // 384 bytes shorter than the other two 256-byte bodies: 183936 against 184320. An XFD of this
    // size is therefore known as logical by its length alone.
    const Bytes logical = stored(720, 256, Store::Logical);
    const Bytes physical = stored(720, 256, Store::Physical);
    const Bytes sio2pc = stored(720, 256, Store::Sio2pc);
    // With sector 3 blank, a physical body has zeros from byte 384 to 767, just what SIO2PC leaves
    // there. Read that way, sector 2 comes from the padding at 128 and sector 3 from the real
    // sector 2 at 256, while sector 1 and those from 4 on lie at the same place in both. That is
    // why the case compares from sector 4.
    return {
        {"ATR, 720 x 128", atr(sd, 128), false, Shape{128, 720, false}},
        {"ATR, 1040 x 128", atr(ed, 128), false, Shape{128, 1040, false}},
        {"ATR, 720 x 256, logical", atr(logical, 256), false, Shape{256, 720, false}},
        {"ATR, 720 x 256, physical", atr(physical, 256), false, Shape{256, 720, false}},
        {"ATR, 720 x 256, SIO2PC", atr(sio2pc, 256), false, Shape{256, 720, false}},
        {"ATR, 1440 x 256, physical", atr(stored(1440, 256, Store::Physical), 256), false,
         Shape{256, 1440, false}},
        {"ATR, 65535 x 256, logical: the size's high bits in byte 6",
         atr(stored(65535, 256, Store::Logical), 256), false, Shape{256, 65535, false}},
        // Its sectors 2 and 3 read wrongly; none after them.
        {"ATR, physical with a blank sector 3: taken for SIO2PC",
         atr(stored(720, 256, Store::Physical, 3), 256), false, Shape{256, 720, false}, 4},
        {"ATR, 128-byte sectors, truncated", atr(cut(sd, 500 * 128 + 50), 128, sd.size()), false,
         Shape{128, 500, true}},
        {"ATR, logical, truncated in the middle of a sector",
         atr(cut(logical, 384 + 200 * 256 + 77), 256, logical.size()), false,
         Shape{256, 203, true}},
        {"ATR, physical, truncated in the middle of a sector",
         atr(cut(physical, 300 * 256 + 10), 256, physical.size()), false, Shape{256, 300, true}},
        {"ATR, SIO2PC, truncated", atr(cut(sio2pc, 768 + 10 * 256 + 255), 256, sio2pc.size()),
         false, Shape{256, 13, true}},
        {"ATR, logical, truncated in sector 2", atr(cut(logical, 200), 256, logical.size()), false,
         Shape{256, 1, true}},
        {"ATR, physical, truncated after sector 2", atr(cut(physical, 400), 256, physical.size()),
         false, Shape{256, 2, true}},
        {"ATR, only its header", atr({}, 128, sd.size()), false, Shape{128, 0, true}},
        {"ATR, bytes after the size it claims", atr(cut(sd, sd.size() + 100), 128, sd.size()),
         false, Shape{128, 720, false}},
        {"ATR, a size of no whole number of sectors, rounded down",
         atr(cut(sd, sd.size() + 16), 128), false, Shape{128, 720, false}},
        {"ATR, a stray byte 7", atr(sd, 128, {}, 0x5A), false, Shape{128, 720, false}},
        {"ATR, a wrong magic", with(atr(sd, 128), 0, 0x97), false, std::nullopt},
        {"ATR, a wrong magic's second byte", with(atr(sd, 128), 1, 0x03), false, std::nullopt},
        {"ATR, sectors of 512 bytes", atr(stored(720, 512, Store::Plain), 512), false,
         std::nullopt},
        {"ATR, sectors of 0 bytes", atr(sd, 0), false, std::nullopt},
        {"ATR, a size of 0", with(with(atr(sd, 128), 2, 0), 3, 0), false, std::nullopt},
        {"ATR, shorter than its header", cut(atr(sd, 128), 10), false, std::nullopt},
        {"an empty file", {}, false, std::nullopt},
        {"XFD, 720 x 128", sd, true, Shape{128, 720, false}},
        {"XFD, 1040 x 128", ed, true, Shape{128, 1040, false}},
        {"XFD, 720 x 256, logical", logical, true, Shape{256, 720, false}},
        {"XFD, 720 x 256, physical", physical, true, Shape{256, 720, false}},
        {"XFD, 720 x 256, SIO2PC", sio2pc, true, Shape{256, 720, false}},
        {"XFD, a byte short", cut(sd, sd.size() - 1), true, std::nullopt},
        {"XFD, a byte long", cut(sd, sd.size() + 1), true, std::nullopt},
        {"XFD, the size of an ATR", atr(sd, 128), true, std::nullopt},
        {"XFD, 1440 x 256", stored(1440, 256, Store::Physical), true, std::nullopt},
        {"XFD, empty", {}, true, std::nullopt},
    };
}

// Runs each case through the reader its format needs, then checks shape, limits and content of the
// sectors.
TEST(DiskImage, ReadsEveryLayoutAndRefusesWhatIsNone) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        const std::optional<DiskImage> disk =
            c.xfd ? DiskImage::fromXfd(c.file) : DiskImage::fromAtr(c.file);
        ASSERT_EQ(disk.has_value(), c.shape.has_value());
        // Both sides agree that this is no disk image, so there is no shape to look at.
        if (!disk)
            continue;
        EXPECT_EQ(disk->sectorSize(), c.shape->sectorSize);
        EXPECT_EQ(disk->sectors(), c.shape->sectors);
        EXPECT_EQ(disk->truncated(), c.shape->truncated);
        // Sector numbers run from 1 to sectors(). Outside that range the reader gives an empty
        // span of bytes; on a truncated image this includes the sector that was cut.
        EXPECT_TRUE(disk->sector(0).empty());
        EXPECT_TRUE(disk->sector(-1).empty());
        EXPECT_TRUE(disk->sector(disk->sectors() + 1).empty());
        // Counted and checked once after the loop, so that a misread layout gives one failure for
        // its content instead of up to 65535.
        int wrong = 0;
        for (int n = 1; n <= disk->sectors(); ++n) {
            const auto got = disk->sector(n);
            // Sectors 1-3 have 128 bytes in each layout; the padding of a physical image must not
            // show up as part of them.
            EXPECT_EQ(got.size(), n <= 3 ? 128U : static_cast<std::size_t>(c.shape->sectorSize))
                << "sector " << n;
            const Bytes want = sectorData(n, c.shape->sectorSize);
            if (n >= c.comparedFrom &&
                !std::equal(got.begin(), got.end(), want.begin(), want.end()))
                ++wrong;
        }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
} // namespace zebrin
