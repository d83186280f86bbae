/*
 * Builds CAR files in memory and checks that each is read as one member, ROM, whose map gives a
 * byte the address its bank appears at. rom() marks the banks so that a test can follow one from
 * offset to address, and car() puts the header in front. The ROM must be finished before car() is
 * called, since the checksum is taken there. An unknown type, a wrong checksum or a short file is
 * expected to give the bytes with a note, while a file without a proper header gives nothing.
 */
#include "containers/Container.h"
#include "containers/FileSystems.h"

#include "ModuleChecks.h"
#include "ModuleMaker.h"
#include "TestFiles.h"
#include "tune/CmcModule.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace zebrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Must stay below the smallest bank size used, 4096 bytes, or a marker would land in the next
// bank.
constexpr std::size_t kMarkerAt = 0x123; // in each bank

// A CAR file: "CART", the type and the checksum big-endian, four zero bytes, the ROM.
Bytes car(std::uint32_t type, const Bytes& rom, std::int64_t checksumOff = 0) {
    // The bytes are summed modulo 2^32. checksumOff moves the stored value away from the true sum,
    // and 0 leaves it right.
    const auto sum = static_cast<std::uint32_t>(
        std::accumulate(rom.begin(), rom.end(), std::uint32_t{0}) + checksumOff);
    // The two words follow from the top byte down, so type 13 becomes 00 00 00 0D.
    Bytes file = {'C', 'A', 'R', 'T'};
    for (const std::uint32_t word : {type, sum})
        for (int shift = 24; shift >= 0; shift -= 8)
            file.push_back(static_cast<std::uint8_t>(word >> shift));
    // 12 bytes are written so far; growing to 16 adds the four zero bytes.
    file.resize(16, 0);
    file.insert(file.end(), rom.begin(), rom.end());
    return file;
}

// A ROM of banks of `bank` bytes, each with its number + 1 at kMarkerAt, random bytes elsewhere.
Bytes rom(std::size_t banks, std::size_t bank) {
    // Needs banks larger than kMarkerAt. A marker of k + 1 is never 0 as long as there are at most
    // 255 banks; the largest ROM here has 128.
    Bytes r = test::patternBytes(banks * bank, 7);
    for (std::size_t k = 0; k < banks; ++k)
        r[k * bank + kMarkerAt] = static_cast<std::uint8_t>(k + 1);
    return r;
}

// Every bank switched in at $8000 but the last, fixed at $A000.
std::vector<std::uint16_t> xegs(std::size_t banks) {
    // xegs(4) gives $8000, $8000, $8000, $A000. banks must be at least 1, as back() needs an
    // element.
    std::vector<std::uint16_t> at(banks, 0x8000);
    at.back() = 0xA000;
    return at;
}

TEST(Cartridge, EachBankMapsWhereItsTypePutsIt) {
    struct Case {
        std::uint32_t type;
        std::size_t kib, bankKib;
        std::vector<std::uint16_t> banks; // where each bank starts
        // One where the banks lie side by side in memory at the same time, otherwise one for each
        // bank.
        std::size_t stretches;
    };
    // Type 4's banks run on from $4000 to $BFFF and join into one stretch. In type 12, bank 2 ends
    // at $9FFF, right before the fixed bank at $A000, yet the two are expected apart, because bank
    // 2 shares its address with banks 0 and 1. The same holds for the last two banks of type 3.
    const std::vector<Case> cases = {
        {1, 8, 8, {0xA000}, 1},
        {2, 16, 8, {0x8000, 0xA000}, 1},
        {3, 16, 4, {0xA000, 0xA000, 0xA000, 0xB000}, 4},
        {4, 32, 8, {0x4000, 0x6000, 0x8000, 0xA000}, 1},
        {8, 64, 8, std::vector<std::uint16_t>(8, 0xA000), 8},
        {12, 32, 8, xegs(4), 4},
        {13, 64, 8, xegs(8), 8},
        {14, 128, 8, xegs(16), 16},
        {15, 16, 4, {0xB000, 0xA000, 0xA000, 0xA000}, 4},
        {23, 256, 8, xegs(32), 32},
        {24, 512, 8, xegs(64), 64},
        {25, 1024, 8, xegs(128), 128},
        {33, 32, 8, xegs(4), 4},
        {34, 64, 8, xegs(8), 8},
        {35, 128, 8, xegs(16), 16},
        {36, 256, 8, xegs(32), 32},
        {37, 512, 8, xegs(64), 64},
        {38, 1024, 8, xegs(128), 128},
        {67, 64, 8, xegs(8), 8},
    };
    for (const Case& c : cases) {
        const std::string what = "type " + std::to_string(c.type);
        const std::size_t bank = c.bankKib * 1024;
        // Checks the table row itself: type 13 has 8 banks of 8192 bytes, 65536 in all, which is
        // its 64 KiB.
        ASSERT_EQ(c.banks.size() * bank, c.kib * 1024) << what;
        const Bytes r = rom(c.banks.size(), bank);
        const auto unpacked = unpackContainer(car(c.type, r));
        ASSERT_TRUE(unpacked) << what;
        EXPECT_EQ(unpacked->kind, ContainerKind::Car) << what;
        EXPECT_TRUE(unpacked->notes.empty()) << what;
        ASSERT_EQ(unpacked->members.size(), 1u) << what;
        const Member& m = unpacked->members[0];
        EXPECT_EQ(memberName(m), "ROM") << what;
        EXPECT_EQ(m.container, ContainerKind::Car) << what;
        EXPECT_EQ(m.bytes, r) << what;
        ASSERT_TRUE(m.map) << what;
        EXPECT_EQ(m.map->kind, ImageKind::Binary) << what;
        EXPECT_EQ(m.map->stretches.size(), c.stretches) << what;
        for (std::size_t k = 0; k < c.banks.size(); ++k) {
            // For bank 3 of type 12 this is 3 * 8192 + $123 = 24867, which must map to $A123.
            const ImageOffset marker(static_cast<std::int64_t>(k * bank + kMarkerAt));
            ASSERT_EQ(m.bytes[static_cast<std::size_t>(marker.value)], k + 1);
            const auto address = m.map->addressOf(marker);
            ASSERT_TRUE(address) << what << " bank " << k;
            EXPECT_EQ(address->value, c.banks[k] + kMarkerAt) << what << " bank " << k;
            // Banks at the same address are told apart by their offsets.
            const MappedStretch* s = m.map->stretchAt(marker);
            ASSERT_TRUE(s) << what << " bank " << k;
            // Where banks are joined, their one stretch starts at 0 whatever the bank, so the
            // start is compared just where each bank has a stretch of its own.
            if (c.stretches == c.banks.size()) {
                EXPECT_EQ(s->offset.value, static_cast<std::int64_t>(k * bank))
                    << what << " bank " << k;
            }
        }
    }
}

TEST(Cartridge, ATypeTheTableDoesNotKnowIsToldNothing) {
    const Bytes r = test::patternBytes(40 * 1024, 3);
    const auto unpacked = readCartridge(car(42, r));
    ASSERT_TRUE(unpacked);
    ASSERT_EQ(unpacked->members.size(), 1u);
    EXPECT_EQ(unpacked->members[0].bytes, r);
    // No map at all, not an empty or guessed one; the note tells the user why the addresses are
    // missing.
    EXPECT_FALSE(unpacked->members[0].map);
    EXPECT_EQ(unpacked->notes,
              std::vector<std::string>{"ROM: cartridge type 42 is not one whose banks are known; "
                                       "their addresses are not told"});
}

TEST(Cartridge, ABadChecksumIsReadWithANote) {
    const Bytes r = rom(4, 8192);
    // The stored checksum is one too high. Bytes and map must still be those of a good type 12
    // file.
    const auto unpacked = readCartridge(car(12, r, 1));
    ASSERT_TRUE(unpacked);
    ASSERT_EQ(unpacked->members.size(), 1u);
    EXPECT_EQ(unpacked->members[0].bytes, r);
    ASSERT_TRUE(unpacked->members[0].map);
    EXPECT_EQ(unpacked->members[0].map->stretches.size(), 4u);
    ASSERT_EQ(unpacked->notes.size(), 1u);
    // The note goes on with the sum, so just its beginning is looked for.
    EXPECT_NE(unpacked->notes[0].find("ROM: its checksum is $"), std::string::npos)
        << unpacked->notes[0];
}

// A file cut short keeps every byte it holds where its bank puts it: a tune may lie whole in the
// part of a bank that is there.
TEST(Cartridge, AShortFileKeepsWhatItHolds) {
    const Bytes r = rom(8, 8192);
    Bytes file = car(13, r);
    // 65536 - 5000 = 60536 bytes of ROM remain: 7 * 8192 and 3192 of the last bank.
    file.resize(file.size() - 5000);
    const auto unpacked = readCartridge(file);
    ASSERT_TRUE(unpacked);
    ASSERT_EQ(unpacked->members.size(), 1u);
    const Member& m = unpacked->members[0];
    EXPECT_EQ(m.bytes, Bytes(r.begin(), r.end() - 5000));
    ASSERT_TRUE(m.map);
    ASSERT_EQ(m.map->stretches.size(), 8u);
    for (std::size_t k = 0; k < 7; ++k)
        EXPECT_EQ(m.map->stretches[k].address.value, 0x8000) << "bank " << k;
    // What is left of the fixed last bank lies where that bank does.
    EXPECT_EQ(m.map->stretches.back().address.value, 0xA000);
    EXPECT_EQ(m.map->stretches.back().length, 8192 - 5000);
    // This is the only note. The header still has the checksum of the full ROM, but the missing
    // bytes explain that, and no second note is expected for it.
    EXPECT_EQ(unpacked->notes,
              std::vector<std::string>{"ROM: the file ends 5000 bytes short of type 13's 64 KiB; "
                                       "kept its 7 whole banks of 8 and the first 3192 bytes of "
                                       "bank 7"});

    // Cut inside its only bank, with a tune whole in what is left.
    constexpr std::uint16_t kAt = 0xA100;
    // Type 1 puts its bank at $A000, so a module made for $A100 belongs at offset $100.
    const Bytes module = test::makeModule({test::kShortPattern}, {{0}}, kAt);
    Bytes only(8192, 0);
    std::copy(module.begin(), module.end(), only.begin() + 0x100);
    Bytes cut = car(1, only);
    // Keeps the header, the $100 bytes before the module, the module and 10 bytes more, so the cut
    // falls behind the module's end.
    cut.resize(16 + 0x100 + module.size() + 10);
    const auto part = readCartridge(cut);
    ASSERT_TRUE(part);
    ASSERT_EQ(part->members.size(), 1u);
    ASSERT_TRUE(part->members[0].map);
    const std::optional<CmcModule> found =
        recogniseCmcModule(part->members[0].bytes, ImageOffset(0x100), *part->members[0].map);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->address.value, kAt);
    EXPECT_TRUE(found->complete());
    EXPECT_EQ(found->length, static_cast<std::int64_t>(module.size()));
}

TEST(Cartridge, OtherFilesAreNoCartridges) {
    // The mark is right, but 7 bytes are too few for the 16-byte header.
    EXPECT_FALSE(readCartridge(Bytes{'C', 'A', 'R', 'T', 0, 0, 0}));
    Bytes other = car(1, rom(1, 8192));
    other[3] = 'X';
    EXPECT_FALSE(readCartridge(other));
    // As long as the file of an 8 KiB cartridge, so its length alone must not be enough.
    EXPECT_FALSE(readCartridge(test::patternBytes(8192 + 16, 4)));
    // Begins with CART and is longer than a header, so the mark alone must not be enough either:
    // OONS stands where the type would be, and bytes 12-15 are not zero.
    const std::string text = "CARTOONS OF THE EIGHTIES, A LIST";
    EXPECT_FALSE(readCartridge(Bytes(text.begin(), text.end())));
}

TEST(Cartridge, AModuleInASwitchedXegsBankIsFoundAtItsAddress) {
    constexpr std::uint16_t kAt = 0x8234;
    const Bytes module =
        test::makeModule({test::kShortPattern, test::kShortPattern}, {{0, 1}}, kAt);
    Bytes r = rom(8, 8192);
    // 2 * 8192 + $234 = 16948. Bank 2 is one of seven that share $8000, and the offset tells which
    // is meant.
    constexpr std::size_t kFirst = 2 * 8192 + (kAt - 0x8000); // in bank 2
    std::copy(module.begin(), module.end(), r.begin() + kFirst);
    const auto unpacked = unpackContainer(car(13, r));
    ASSERT_TRUE(unpacked);
    ASSERT_EQ(unpacked->members.size(), 1u);
    const Member& m = unpacked->members[0];
    test::expectModule(recogniseCmcModule(m.bytes, ImageOffset(kFirst), memberMap(m)), kFirst, kAt,
                       CmcModule::AddressFrom::Offset, static_cast<std::int64_t>(module.size()),
                       "in bank 2 of 8");
    // The same module made for the fixed bank's $A000.
    const Bytes fixed = test::makeModule({test::kShortPattern}, {{0}}, 0xA100);
    // 7 * 8192 + $100 = 57600, which maps to $A100 because bank 7 is the last one. The first
    // module stays in bank 2, and car() is called again below to take the checksum of the changed
    // ROM.
    std::copy(fixed.begin(), fixed.end(), r.begin() + 7 * 8192 + 0x100);
    const auto again = unpackContainer(car(13, r));
    ASSERT_TRUE(again);
    const Member& n = again->members[0];
    test::expectModule(recogniseCmcModule(n.bytes, ImageOffset(7 * 8192 + 0x100), memberMap(n)),
                       7 * 8192 + 0x100, 0xA100, CmcModule::AddressFrom::Offset,
                       static_cast<std::int64_t>(fixed.size()), "in the fixed bank");
}

} // namespace
} // namespace zebrin
