// A SAP file's header read for its tags: each tag from its line, values out of the format's range
// passed over, and only a SAP file has them, also where the window skips the header's first bytes.
#include "image/SapTags.h"

#include "TestFiles.h"
#include "image/AddressMap.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace zebrin {

void PrintTo(const SapTags& t, std::ostream* out) {
    const auto text = [](const std::optional<std::string>& s) { return s ? '"' + *s + '"' : "-"; };
    const auto number = [](const std::optional<int>& n) {
        return n ? std::to_string(*n) : std::string("-");
    };
    *out << "author " << text(t.author) << " name " << text(t.name) << " date " << text(t.date)
         << " songs " << number(t.songs) << " defsong " << number(t.defsong) << " fastplay "
         << number(t.fastplay) << (t.stereo ? " stereo" : "") << " times";
    for (const std::string& time : t.times)
        *out << " [" << time << ']';
    *out << " player " << (t.player ? std::to_string(t.player->value) : "-");
}

namespace {

using Bytes = std::vector<std::uint8_t>;

// "SAP", the lines, each ending in CR LF, then a binary load file of one segment at $0500.
Bytes sapWith(const std::vector<std::string>& lines) {
    std::string text = "SAP\r\n";
    for (const std::string& line : lines)
        text += line + "\r\n";
    Bytes file(text.begin(), text.end());
    file.insert(file.end(), {0xFF, 0xFF, 0x00, 0x05, 0x03, 0x05, 0x60, 0x60, 0x60, 0x60});
    return file;
}

const std::vector<std::string> kPlace = {"TYPE C", "PLAYER 0500", "MUSIC 4000"};

std::vector<std::string> placed(std::vector<std::string> tags) {
    tags.insert(tags.end(), kPlace.begin(), kPlace.end());
    return tags;
}

SapTags atPlayer0500() {
    SapTags t;
    t.player = AtariAddress(0x0500);
    return t;
}

TEST(SapTags, EachTagIsReadFromItsLine) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        SapTags tags;
    };
    SapTags all = atPlayer0500();
    all.author = "Henryk Karpowicz";
    all.name = "Koleda \"4\"";
    all.date = "<?>";
    all.songs = 4;
    all.defsong = 3;
    all.fastplay = 104;
    all.stereo = true;
    all.times = {"01:55.521 LOOP", "00:43.32"};
    SapTags doublePlay = atPlayer0500();
    doublePlay.fastplay = 156;
    SapTags oneSong = atPlayer0500();
    oneSong.songs = 1;
    SapTags unquoted = atPlayer0500();
    unquoted.author = "Nobody";
    const Case cases[] = {
        {"every tag",
         {"AUTHOR \"Henryk Karpowicz\"", "NAME \"Koleda \"4\"\"", "DATE \"<?>\"", "SONGS 4",
          "DEFSONG 3", "STEREO", "TYPE C", "FASTPLAY 104", "PLAYER 0500", "MUSIC 4000",
          "TIME 01:55.521 LOOP", "TIME 00:43.32"},
         all},
        {"none but where the tune lies", kPlace, atPlayer0500()},
        {"DMC's rate", placed({"FASTPLAY 156"}), doublePlay},
        {"SONGS 1 stated", placed({"SONGS 1"}), oneSong},
        {"a text without quotes", placed({"AUTHOR Nobody"}), unquoted},
        {"no rate above a frame's scanlines", placed({"FASTPLAY 313"}), atPlayer0500()},
        {"no rate of 0", placed({"FASTPLAY 0"}), atPlayer0500()},
        {"no rate that is no number", placed({"FASTPLAY 1O4"}), atPlayer0500()},
        {"no song count of 0", placed({"SONGS 0"}), atPlayer0500()},
        {"no first song past the last", placed({"SONGS 2", "DEFSONG 2"}),
         [] {
             SapTags t = atPlayer0500();
             t.songs = 2;
             return t;
         }()},
        {"no first song past the only one", placed({"DEFSONG 1"}), atPlayer0500()},
        {"a tag's name alone is no tag", placed({"FASTPLAYER 104", "STEREOS"}), atPlayer0500()},
        {"no PLAYER beyond four digits", {"TYPE C", "PLAYER 10500", "MUSIC 4000"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AddressMap map = mapAddresses(sapWith(c.lines));
        ASSERT_EQ(map.kind, ImageKind::Sap);
        ASSERT_TRUE(map.sapTags);
        EXPECT_EQ(*map.sapTags, c.tags);
    }
}

TEST(SapTags, OnlyASapFileHasThem) {
    const Bytes binary = {0xFF, 0xFF, 0x00, 0x05, 0x01, 0x05, 0x60, 0x60};
    EXPECT_EQ(mapAddresses(binary).kind, ImageKind::Binary);
    EXPECT_FALSE(mapAddresses(binary).sapTags);
    // A header line without its CR: the file is read as the next kind that fits, raw.
    Bytes broken = sapWith(placed({"FASTPLAY 104"}));
    broken[5 + 12] = ' '; // the CR after "FASTPLAY 104"
    const std::string lineFeedOnly = "SAP\r\nFASTPLAY 104\n";
    for (const Bytes& file :
         {broken, Bytes(lineFeedOnly.begin(), lineFeedOnly.end()), test::patternBytes(0x400)}) {
        const AddressMap map = mapAddresses(file);
        EXPECT_NE(map.kind, ImageKind::Sap);
        EXPECT_FALSE(map.sapTags);
    }
    // Taken as another kind, the same file tells no tags.
    const Bytes sap = sapWith(placed({"FASTPLAY 104"}));
    EXPECT_FALSE(mapAddresses(sap, ImageKind::Raw).sapTags);
}

// The window skips the first 64 bytes of the file it loads: the header's tags there still count.
TEST(SapTags, TheWindowsSkippedBytesKeepTheirTags) {
    Bytes file = sapWith(
        placed({"AUTHOR \"A composer whose name runs over the skipped part\"", "FASTPLAY 78"}));
    ASSERT_GT(file.size(), 64u + 10u);
    const std::span<const std::uint8_t> whole(file);
    const AddressMap map = mapLoadedImage(whole.first(64), whole.subspan(64));
    ASSERT_EQ(map.kind, ImageKind::Sap);
    ASSERT_TRUE(map.sapTags);
    EXPECT_EQ(map.sapTags->author, "A composer whose name runs over the skipped part");
    EXPECT_EQ(map.sapTags->fastplay, 78);
}

} // namespace
} // namespace zebrin
