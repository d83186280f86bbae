/*
 * Checks how a file's offsets are matched with Atari addresses, mostly on files built here from
 * small segments. segment and join make the pieces, kProgram is the program file that most tests
 * reuse or damage, and expectMap compares a finished map with the expected stretches. The tests go
 * from recognising a kind by content, through fallbacks and kinds asked for, to single offsets,
 * images loaded without their first 64 bytes, and real state files where the machine has them.
 */
#include "image/AddressMap.h"

#include "TestFiles.h"
#include "image/ImageLoader.h"
#include "image/ViewText.h"
#include "tune/CmcModule.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace zebrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes segment(std::uint16_t start, const Bytes& bytes) {
    // The end address is that of the last byte, not one past it: kTune's 0x320 bytes at $4000 end
    // at $431F, so the header is 00 40 1F 43. `bytes` must not be empty, or the end would come
    // before the start.
    const auto end = static_cast<std::uint16_t>(start + bytes.size() - 1);
    Bytes s(4 + bytes.size());
    s[0] = static_cast<std::uint8_t>(start);
    s[1] = static_cast<std::uint8_t>(start >> 8);
    s[2] = static_cast<std::uint8_t>(end);
    s[3] = static_cast<std::uint8_t>(end >> 8);
    std::copy(bytes.begin(), bytes.end(), s.begin() + 4);
    return s;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

const Bytes kMarker = {0xFF, 0xFF};
// Parentheses matter here: they make 64 bytes of $4C, where braces would make a vector of two
// bytes. The same holds for kTune.
const Bytes kRoutine(0x40, 0x4C);
const Bytes kTune(0x320, 0x11);
// The address $0500, low byte first, which is where kProgram loads the routine.
const Bytes kRun = {0x00, 0x05};
// A program file: the replay routine, the tune, the run address; FF FF again before the tune.
const Bytes kProgram = join(
    {kMarker, segment(0x0500, kRoutine), kMarker, segment(0x4000, kTune), segment(0x02E0, kRun)});

// `offset` is where a stretch's first data byte lies in the file, after the marker and the
// segment's two addresses.
struct Expected {
    std::int64_t offset, length;
    std::uint16_t address;
};

void expectMap(const AddressMap& map, ImageKind kind, const std::vector<Expected>& stretches,
               const std::string& what) {
    // Kinds are compared by name so that a failure prints words.
    EXPECT_EQ(kindName(map.kind), kindName(kind)) << what;
    // Guards the indexing below. A failed ASSERT leaves this helper only, so the calling test
    // carries on with its next case.
    ASSERT_EQ(map.stretches.size(), stretches.size()) << what;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        EXPECT_EQ(map.stretches[i].offset.value, stretches[i].offset) << what << " stretch " << i;
        EXPECT_EQ(map.stretches[i].length, stretches[i].length) << what << " stretch " << i;
        EXPECT_EQ(map.stretches[i].address.value, stretches[i].address) << what << " stretch " << i;
    }
}

TEST(AddressMap, EachKindByItsContent) {
    const Bytes header = text("SAP\r\nAUTHOR \"<?>\"\r\nTYPE C\r\nPLAYER 0500\r\n");
    const Bytes sap = join({header, kProgram});
    // The load part follows the header lines directly, so each offset of the SAP case is that of
    // kProgram plus this length.
    const auto sapText = static_cast<std::int64_t>(header.size());
    struct Case {
        const char* name;
        Bytes file;
        ImageKind kind;
        std::vector<Expected> stretches;
    };
    // Six bytes stand before a segment's data where FF FF precedes its addresses, four where it
    // does not. In kProgram the routine is therefore at 6, the tune at 6 + 64 + 6 = 76, and the
    // run address at 76 + 800 + 4 = 880. In the dump of two banks, addresses start from 0 again at
    // the second bank.
    const std::vector<Case> cases = {
        {"a program file",
         kProgram,
         ImageKind::Binary,
         {{6, 0x40, 0x0500}, {6 + 0x40 + 6, 0x320, 0x4000}, {6 + 0x40 + 6 + 0x320 + 4, 2, 0x02E0}}},
        {"a tune file",
         join({kMarker, segment(0x4000, kTune)}),
         ImageKind::Binary,
         {{6, 0x320, 0x4000}}},
        {"a SAP file",
         sap,
         ImageKind::Sap,
         {{sapText + 6, 0x40, 0x0500},
          {sapText + 6 + 0x40 + 6, 0x320, 0x4000},
          {sapText + 6 + 0x40 + 6 + 0x320 + 4, 2, 0x02E0}}},
        {"a bare RAM dump", test::patternBytes(0x10000, 3), ImageKind::Ram, {{0, 0x10000, 0}}},
        {"a dump with a header",
         test::patternBytes(64 + 0x10000, 4),
         ImageKind::Dump,
         {{64, 0x10000, 0}}},
        {"a dump of two banks",
         test::patternBytes(64 + 0x20000, 5),
         ImageKind::Dump,
         {{64, 0x10000, 0}, {64 + 0x10000, 0x10000, 0}}},
        {"a disk image", test::patternBytes(92160 + 16, 6), ImageKind::Raw, {}},
    };
    for (const Case& c : cases)
        expectMap(mapAddresses(c.file), c.kind, c.stretches, c.name);
}

TEST(AddressMap, AContainerThatDoesNotParseWholeFallsBack) {
    Bytes cut = kProgram;
    // The last segment still declares two bytes, but only one is left.
    cut.pop_back();
    Bytes backwards = join({kMarker, segment(0x4000, kTune)});
    backwards[4] = 0x00; // end $3F00, before the start
    backwards[5] = 0x3F;
    // Long enough to hold 64 KiB of memory, so the file is not turned down for being too short;
    // the ninth byte is 7 where `longName` below has 8.
    Bytes otherVersion = test::patternBytes(200 + 0x10000, 7);
    std::copy_n("ATARI800\x07", 9, otherVersion.begin());
    Bytes longName = test::patternBytes(100, 8);
    std::copy_n("ATARI800\x08\x01\x01\x01", 12, longName.begin());
    // FF 7F is 32767 with the low byte first, in a file of 100 bytes.
    longName[26] = 0xFF; // the first drive's name: more than the file holds
    longName[27] = 0x7F;
    const Bytes ramSized = [] {
        Bytes b = test::patternBytes(64 + 0x10000, 9);
        b[0] = 0xFF; // FF FF, but no segments to the end
        b[1] = 0xFF;
        return b;
    }();
    struct Case {
        const char* name;
        Bytes file;
        ImageKind kind;
    };
    // All but one of these end as Raw. The exception shows that a failed segment parse does not
    // settle the matter: a file of 64 bytes and 64 KiB is still taken for a dump by its size.
    const std::vector<Case> cases = {
        {"a segment cut short", cut, ImageKind::Raw},
        {"a segment that ends before it starts", backwards, ImageKind::Raw},
        {"bytes after the last segment", join({kProgram, Bytes{0x00}}), ImageKind::Raw},
        {"only FF FF", kMarker, ImageKind::Raw},
        {"a SAP without segments", text("SAP\r\nTYPE C\r\n"), ImageKind::Raw},
        {"a SAP line without CR", join({text("SAP\r\nTYPE C\n"), kProgram}), ImageKind::Raw},
        {"a state file of another version", otherVersion, ImageKind::Raw},
        {"a disk name past the end", longName, ImageKind::Raw},
        {"FF FF before a dump's header", ramSized, ImageKind::Dump},
        {"one byte short of 64 KiB", test::patternBytes(0xFFFF, 10), ImageKind::Raw},
        {"nothing", {}, ImageKind::Raw},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kindName(mapAddresses(c.file).kind), kindName(c.kind)) << c.name;
}

TEST(AddressMap, AKindAskedForIsTakenWhereItFitsAndFallsBackWhereNot) {
    // The window's rule for any file longer than the header, its last bank as long as it is.
    expectMap(mapAddresses(test::patternBytes(1000, 11), ImageKind::Dump), ImageKind::Dump,
              {{64, 936, 0}}, "a short dump");
    // Raw has no stretches, even for a file whose content would be recognised.
    expectMap(mapAddresses(kProgram, ImageKind::Raw), ImageKind::Raw, {}, "raw");
    // A kind that does not fit gives Raw, not the kind the content suggests: kProgram asked for as
    // A8s does not become Binary.
    EXPECT_EQ(mapAddresses(test::patternBytes(1000, 12), ImageKind::Ram).kind, ImageKind::Raw);
    EXPECT_EQ(mapAddresses(kProgram, ImageKind::A8s).kind, ImageKind::Raw);
    // Each kind's name must lead back to the same kind, and a name that belongs to none must give
    // nothing.
    for (const auto kind : {ImageKind::Binary, ImageKind::Sap, ImageKind::A8s, ImageKind::Ram,
                            ImageKind::Dump, ImageKind::Raw})
        EXPECT_EQ(kindNamed(kindName(kind)), kind);
    EXPECT_FALSE(kindNamed("xex"));
}

TEST(AddressMap, TheStretchAtAnOffset) {
    const AddressMap map = mapAddresses(kProgram);
    struct Case {
        std::int64_t offset;
        std::optional<std::uint16_t> address; // of that byte
    };
    // Both edges of a stretch are tried. The routine covers offsets 6 to 69, so 69 is $053F and
    // 70, the next marker's first byte, has no address. The tune ends at 875 with $431F, the run
    // address's second byte is at 881, and 882 is the file's size, one past its end.
    const Case cases[] = {{0, std::nullopt},
                          {5, std::nullopt},
                          {6, 0x0500},
                          {6 + 0x3F, 0x053F},
                          {6 + 0x40, std::nullopt},
                          {6 + 0x40 + 6, 0x4000},
                          {6 + 0x40 + 6 + 0x31F, 0x431F},
                          {6 + 0x40 + 6 + 0x320 + 4 + 1, 0x02E1},
                          {static_cast<std::int64_t>(kProgram.size()), std::nullopt}};
    for (const Case& c : cases) {
        const MappedStretch* s = map.stretchAt(ImageOffset(c.offset));
        // stretchAt and addressOf must agree on whether an offset is mapped at all; the pointer is
        // null where it is not.
        ASSERT_EQ(s != nullptr, c.address.has_value()) << c.offset;
        const std::optional<AtariAddress> address = map.addressOf(ImageOffset(c.offset));
        ASSERT_EQ(address.has_value(), c.address.has_value()) << c.offset;
        if (address) {
            EXPECT_EQ(address->value, *c.address) << c.offset;
        }
    }
}

// The window loads a file without its first 64 bytes: the map of the whole file, in the offsets
// of what it loaded, plain or compressed.
TEST(AddressMap, AFileLoadedWithoutItsHeaderIsMappedInTheImagesOffsets) {
    const test::TempDir dir;
    test::writeFile(dir / "tune.xex", kProgram);
    test::writeFile(dir / "tune.xex.gz", test::gzipped(kProgram));
    for (const char* name : {"tune.xex", "tune.xex.gz"}) {
        Bytes skipped;
        // The compressed copy must give the same result, so the 64 bytes are counted in the
        // unpacked data. They take the marker, the addresses and 58 of the routine's 64 bytes,
        // leaving 6 from $053A on; the tune moves from 76 to 12 and the run address from 880 to
        // 816.
        const Bytes image = loadImage(dir / name, {}, HeaderRule::Skip, &skipped);
        ASSERT_EQ(skipped.size(), 64u) << name;
        EXPECT_TRUE(std::equal(skipped.begin(), skipped.end(), kProgram.begin())) << name;
        EXPECT_TRUE(std::equal(image.begin(), image.end(), kProgram.begin() + 64)) << name;
        // The routine's segment starts at 6: what of it the image holds lay 58 bytes on.
        expectMap(mapLoadedImage(skipped, image), ImageKind::Binary,
                  {{0, 6, 0x0500 + 58}, {12, 0x320, 0x4000}, {12 + 0x320 + 4, 2, 0x02E0}}, name);
    }
    // Where the content tells nothing, the window's own rule: an offset of what it loaded is the
    // address within its bank, also in a dump of part of the memory.
    const Bytes partial = test::patternBytes(64 + 0xC000, 13);
    expectMap(mapLoadedImage(std::span(partial).first(64), std::span(partial).subspan(64)),
              ImageKind::Dump, {{0, 0xC000, 0}}, "a dump of 48 KiB");

    // A file of no more than 64 bytes is loaded whole.
    test::writeFile(dir / "short", Bytes(kProgram.begin(), kProgram.begin() + 40));
    // Starts out filled, so that the check below proves loadImage empties it when nothing is
    // skipped.
    Bytes skipped = {1};
    EXPECT_EQ(loadImage(dir / "short", {}, HeaderRule::Skip, &skipped).size(), 40u);
    EXPECT_TRUE(skipped.empty());
}

// The real state files: their memory where the facts put it, each tune at its own address and
// as long as its own file.
TEST(AddressMap, RealStateFilesHoldTheirTunesAtTheirAddresses) {
    const auto dir = test::fixturesDir("atari800");
    const auto tunes = test::fixturesDir("cmc");
    // Both folders are needed: the state files are checked against the tunes kept on their own.
    if (!dir || !tunes)
        GTEST_SKIP() << "no state files on this machine";
    struct Case {
        const char* state;
        const char* tune;
        std::int64_t memory;
    };
    // The number is the offset in the state file at which address 0 lies.
    const Case cases[] = {
        {"dangerouscity_music.a8s", "dangerouscity_music.cmc", 134},
        {"dangerouscity_gra.a8s", "dangerouscity_gra.cmc", 134},
        {"tebe6502-madpascal_plumkaj.a8s", "tebe6502-madpascal_plumkaj.cmc", 136},
        {"wladca_wladca.d1.a8s", "wladca_wladca.cmc", 199},
    };
    for (const Case& c : cases) {
        const Bytes file = loadImage(*dir / c.state, {}, HeaderRule::None);
        const AddressMap map = mapAddresses(file);
        expectMap(map, ImageKind::A8s, {{c.memory, 0x10000, 0}}, c.state);

        const Bytes tune = test::readFile(*tunes / "tunes" / c.tune);
        // The tune is a load file, so its start address follows FF FF, low byte first.
        const std::uint16_t address = tune[2] | tune[3] << 8;
        // The map is a single stretch from address 0, so adding is enough: with memory at 134, a
        // tune at $4000 would begin at 134 + 16384 = 16518.
        const std::int64_t first = c.memory + address;
        // The module's text has one character before "cmc", hence the 1.
        EXPECT_EQ(buildViewText(std::span(file).subspan(first + 1, 4)), "cmc ") << c.state;
        const auto m = recogniseCmcModule(file, ImageOffset(first), map);
        ASSERT_TRUE(m) << c.state;
        EXPECT_EQ(m->address.value, address) << c.state;
        EXPECT_EQ(m->addressFrom, CmcModule::AddressFrom::Offset) << c.state;
        // The tune file has six bytes more than its module: the marker and the two addresses.
        EXPECT_EQ(m->length, static_cast<std::int64_t>(tune.size() - 6)) << c.state;
    }
}

} // namespace
} // namespace zebrin
