// SAVE through the window, and the whole job from an image file to a binary load file.
#include "WindowFixture.h"

#include <QPushButton>
#include <QRadioButton>

namespace zebrin::test {
namespace {

// An independent reader of one-segment binary load files.
struct Segment {
    int start = -1, end = -1;
    std::vector<std::uint8_t> data;
};

std::optional<Segment> readBinaryLoad(const std::vector<std::uint8_t>& file) {
    if (file.size() < 7 || file[0] != 0xFF || file[1] != 0xFF)
        return std::nullopt;
    Segment s;
    s.start = file[2] | file[3] << 8;
    s.end = file[4] | file[5] << 8;
    if (s.end < s.start || file.size() - 6 != static_cast<std::size_t>(s.end - s.start + 1))
        return std::nullopt;
    s.data.assign(file.begin() + 6, file.end());
    return s;
}

class Save : public WindowTest {
protected:
    void saveAs(const std::filesystem::path& file) {
        dialogs->saveNames.push_back(QString::fromStdString(file.string()));
        click(form->B_SAVE);
    }
};

TEST_F(Save, WritesTheSelectedStretchAsOneSegment) {
    const auto image = patternBytes(0x4000);
    loadImageBytes(image);
    form->List1->addEntry(QString::number(0x3000));
    clickEntry(0);
    form->Edit->setMaskedText("256");
    const auto selection = std::make_pair(form->RTF->selStart(), form->RTF->selLength());
    saveAs(dir / "tune.xex");
    ASSERT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(";").toStdString();
    // SAVE changes nothing in the tool's state.
    EXPECT_EQ(form->selpos, 0x3000);
    EXPECT_EQ(form->loaded, image);
    EXPECT_EQ(form->Edit->maskedText(), " 256");
    EXPECT_EQ(entries(), QStringList{QString::number(0x3000)});
    EXPECT_EQ(std::make_pair(form->RTF->selStart(), form->RTF->selLength()), selection);
    const auto file = readFile(dir / "tune.xex");
    ASSERT_EQ(file.size(), 262u);
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 6),
              (std::vector<std::uint8_t>{0xFF, 0xFF, 0x00, 0x30, 0xFF, 0x30}));
    const auto segment = readBinaryLoad(file);
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->data,
              std::vector<std::uint8_t>(image.begin() + 0x3000, image.begin() + 0x3100));
}

// An image of more than one 64 KiB bank: a tune in a higher bank saves for its address within the
// bank.
TEST_F(Save, APositionAbove64KiBSavesForItsAddressInTheBank) {
    const auto image = patternBytes(0x28000, 7);
    loadImageBytes(image);
    form->List1->addEntry(QString::number(0x18000));
    clickEntry(0);
    form->Edit->setMaskedText("4096");
    saveAs(dir / "high.xex");
    ASSERT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(";").toStdString();
    const auto file = readFile(dir / "high.xex");
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 6),
              (std::vector<std::uint8_t>{0xFF, 0xFF, 0x00, 0x80, 0xFF, 0x8F}));
    const auto segment = readBinaryLoad(file);
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->data,
              std::vector<std::uint8_t>(image.begin() + 0x18000, image.begin() + 0x19000));

    // A segment cannot wrap past $FFFF within its bank.
    form->List1->addEntry(QString::number(0x1FF00));
    clickEntry(1);
    form->Edit->setMaskedText("257");
    saveAs(dir / "wrap.xex");
    EXPECT_EQ(dialogs->errors,
              QStringList{"The selected stretch does not fit below address $FFFF"});
    EXPECT_FALSE(std::filesystem::exists(dir / "wrap.xex"));
}

TEST_F(Save, BeforeAnySelectionSavesFromPositionZero) {
    const auto image = patternBytes(100);
    loadImageBytes(image);
    form->Edit->setMaskedText("10");
    saveAs(dir / "first.xex");
    const auto segment = readBinaryLoad(readFile(dir / "first.xex"));
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->start, 0);
    EXPECT_EQ(segment->data, std::vector<std::uint8_t>(image.begin(), image.begin() + 10));
}

TEST_F(Save, TakesATypedSongLengthWithBlanksAfterIt) {
    const auto image = patternBytes(100);
    loadImageBytes(image);
    retype(form->Edit, "12");
    ASSERT_EQ(form->Edit->maskedText(), "12  ");
    saveAs(dir / "typed.xex");
    ASSERT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(";").toStdString();
    const auto segment = readBinaryLoad(readFile(dir / "typed.xex"));
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->data.size(), 12u);
}

TEST_F(Save, ASongLengthItCannotSaveLeavesTheFilesAsTheyWere) {
    loadImageBytes(patternBytes(100));
    writeFile(dir / "kept.xex", {1, 2, 3});
    struct Case {
        QString songLength;
        QString error;
    };
    const Case cases[] = {
        {"    ", "'' is not a valid integer value"},
        {"   0", "Song length must be at least 1"},
        {" 101", "The selected stretch lies outside the loaded image"},
    };
    for (const auto& c : cases) {
        dialogs->errors.clear();
        form->Edit->setMaskedText(c.songLength);
        saveAs(dir / "kept.xex");
        EXPECT_EQ(dialogs->errors, QStringList{c.error}) << c.songLength.toStdString();
        EXPECT_EQ(readFile(dir / "kept.xex"), (std::vector<std::uint8_t>{1, 2, 3}));
    }
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"image.bin", "kept.xex"}));
}

// The file is created before the song length is read: with an unusable name and a blank song
// length at once, the file's error is the one shown, and nothing is left on disk.
TEST_F(Save, AnUnusableNameIsReportedBeforeABlankSongLength) {
    loadImageBytes(patternBytes(100));
    writeFile(dir / "kept.xex", {1, 2, 3});
    std::filesystem::create_directory(dir / "folder");
    retype(form->Edit, "    ");
    ASSERT_EQ(form->Edit->maskedText(), "    ");
    struct Case {
        std::filesystem::path name;
        QString error;
    };
    const Case cases[] = {
        {dir / "missing" / "t.xex", "File not found"},
        {dir / "folder", "File access denied"},
        {dir / "kept.xex" / "t.xex", "Invalid filename"},
    };
    for (const auto& c : cases) {
        dialogs->errors.clear();
        saveAs(c.name);
        EXPECT_EQ(dialogs->errors, QStringList{c.error}) << c.name;
    }
    EXPECT_EQ(readFile(dir / "kept.xex"), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(listFolder(dir.path()),
              (std::vector<std::string>{"folder", "image.bin", "kept.xex"}));
    EXPECT_TRUE(listFolder(dir / "folder").empty());
}

TEST_F(Save, CancelWritesNothing) {
    loadImageBytes(patternBytes(100));
    form->Edit->setMaskedText("10");
    saveAs(dir / "a.xex");
    click(form->B_SAVE); // cancelled
    EXPECT_EQ(dialogs->saveCalls, 2);
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"a.xex", "image.bin"}));
    EXPECT_TRUE(dialogs->errors.isEmpty());
}

// Load, search, pick, step the length, save; then compare the saved bytes.
TEST_F(Save, EndToEndFromImageFileToBinaryLoadFile) {
    std::vector<std::uint8_t> image = patternBytes(0x8000, 9);
    const int p = 0x2345;               // the module's first byte, one before "cmc "
    const int start = p, end = p + 299; // the tune's own words before it
    const std::uint8_t words[] = {std::uint8_t(start), std::uint8_t(start >> 8), std::uint8_t(end),
                                  std::uint8_t(end >> 8)};
    std::copy(std::begin(words), std::end(words), image.begin() + p - 5);
    const std::uint8_t signature[] = {0xE3, 0xED, 0xE3, 0xA0}; // "cmc " in inverse video
    std::copy(std::begin(signature), std::end(signature), image.begin() + p + 1);
    // No other occurrence in the random pattern.
    for (std::size_t i = 0; i + 4 < image.size(); ++i)
        if ((image[i] & 0x7F) == 'c' && (image[i + 1] & 0x7F) == 'm' && i != std::size_t(p + 1))
            image[i] = 0x41;
    loadImageBytes(image);

    click(form->B_sear);
    ASSERT_EQ(entries(), QStringList{QString::number(p)});
    clickEntry(0);
    EXPECT_EQ(form->Label5->text(), "299");
    click(form->b_up); // end - start is one less than the module
    EXPECT_EQ(form->Edit->maskedText(), " 300");
    saveAs(dir / "tune.xex");
    ASSERT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(";").toStdString();

    std::vector<std::uint8_t> expected{0xFF, 0xFF, words[0], words[1], words[2], words[3]};
    expected.insert(expected.end(), image.begin() + p, image.begin() + p + 300);
    EXPECT_EQ(readFile(dir / "tune.xex"), expected);
}

// Every real tune, placed in a memory image at its own load address with its header's words
// before it, comes back byte for byte from one click: the module proposes its own length.
TEST_F(Save, RealTunesComeBackAsTheirOwnFiles) {
    const auto fixtures = fixturesDir();
    if (!fixtures)
        GTEST_SKIP() << "no real tunes on this machine";
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(*fixtures / "tunes")) {
        const auto tune = readFile(entry.path());
        if (tune.size() < 7 || tune[0] != 0xFF || tune[1] != 0xFF)
            continue; // the bare module has no address of its own
        SCOPED_TRACE(entry.path().filename().string());
        const int start = tune[2] | tune[3] << 8;
        std::vector<std::uint8_t> memory(0x10000, 0x00);
        std::copy(tune.begin() + 6, tune.end(), memory.begin() + start);
        std::copy(tune.begin() + 2, tune.begin() + 6, memory.begin() + start - 5);
        loadImageBytes(memory);
        click(form->cmc1);
        click(form->B_sear);
        ASSERT_EQ(entries(), QStringList{QString::number(start)});
        clickEntry(0);
        const auto out = dir / "out.xex";
        saveAs(out);
        ASSERT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(";").toStdString();
        EXPECT_EQ(readFile(out), tune);
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

} // namespace
} // namespace zebrin::test
