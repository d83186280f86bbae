// LOAD of a disk image shows the files it holds, not its sectors: SEARCH finds each tune in its
// file, the tooltip and the label name the file, and SAVE writes the tune byte for byte as it
// was stored, for its own address, although the disk cut it into sectors with link bytes.
#include "ArchiveMaker.h"
#include "DiskMaker.h"
#include "DiskManifest.h"
#include "FakeAudio.h"
#include "ModuleMaker.h"
#include "RoutineMaker.h"
#include "WindowFixture.h"

namespace zebrin::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A segment without the marker, as a program's later segments are.
Bytes segment(std::uint16_t address, const Bytes& bytes) {
    Bytes file = loadFile(address, bytes);
    return Bytes(file.begin() + 2, file.end());
}

struct Stored {
    std::string file;
    PlacedTune tune;
};

class ContainerWindow : public AudioWindowTest {
protected:
    QString toolTipOf(int row) const {
        return form->List1->model()
            ->data(form->List1->model()->index(row, 0), Qt::ToolTipRole)
            .toString();
    }
};

TEST_F(ContainerWindow, ADiskShowsItsFilesAndSaveWritesEachTuneWhole) {
    const PlacedTune first{0x5000, makeModule({kShortPattern, kShortPattern}, {{0, 1}}, 0x5000)};
    const PlacedTune second{
        0xA000, makeModule({{0x02, note(5), pause(3), kEnd}, kShortPattern}, {{0, 1}}, 0xA000)};
    const PlacedTune third{0x3000, makeModule({kShortPattern}, {{0}}, 0x3000)};
    // The program: code, then the tune's segment, then the run address.
    const Bytes code(700, 0xEA);
    const Bytes program =
        loadFile(0x2000, code) + segment(third.address, third.module) + segment(0x02E0, {0, 0x20});
    const std::vector<Stored> stored = {
        {"FIRST.CMC", first}, {"GAME.COM", third}, {"SECOND.CMC", second}};
    writeFile(dir / "music.atr", makeDos2Disk({{"FIRST.CMC", tuneFile(first)},
                                               {"GAME.COM", program},
                                               {"SECOND.CMC", tuneFile(second)}}));
    load(dir / "music.atr");
    ASSERT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
    EXPECT_EQ(form->loaded.size(),
              tuneFile(first).size() + program.size() + tuneFile(second).size())
        << "the files' bytes, one after another";

    click(form->cmc1);
    click(form->B_sear);
    ASSERT_EQ(form->List1->count(), 3) << entries().join(",").toStdString();
    for (int row = 0; row < 3; ++row) {
        const Stored& s = stored[static_cast<std::size_t>(row)];
        SCOPED_TRACE(s.file);
        const QString address = QString("$%1").arg(s.tune.address, 4, 16, QChar('0')).toUpper();
        EXPECT_TRUE(toolTipOf(row).startsWith(
            QString("CMC module made for %1, %2 bytes").arg(address).arg(s.tune.module.size())))
            << toolTipOf(row).toStdString();
        EXPECT_TRUE(toolTipOf(row).endsWith("; in " + QString::fromStdString(s.file)))
            << toolTipOf(row).toStdString();

        clickEntry(row);
        EXPECT_EQ(form->Label6->text(), QString::fromStdString(s.file));
        const fs::path saved = dir / ("saved-" + s.file);
        dialogs->saveNames.push_back(QString::fromStdString(saved.string()));
        click(form->B_SAVE);
        EXPECT_TRUE(dialogs->questions.isEmpty()) << "saved for its own address without a question";
        ASSERT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
        EXPECT_EQ(readFile(saved), tuneFile(s.tune));
    }
}

// A zip holding a disk: the tune in the disk's file, named through both, saved whole.
TEST_F(ContainerWindow, AZipOfADiskShowsTheDisksFiles) {
    const PlacedTune tune{0x6000, makeModule({kShortPattern, kShortPattern}, {{0, 1}}, 0x6000)};
    const Bytes disk = makeDos2Disk({{"TUNE.CMC", tuneFile(tune)}});
    writeFile(dir / "music.zip", makeZip({{"music.atr", disk}, {"readme.txt", {'h', 'i'}}}));
    load(dir / "music.zip");
    ASSERT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
    EXPECT_EQ(form->loaded.size(), tuneFile(tune).size() + 2);
    click(form->cmc1);
    click(form->B_sear);
    ASSERT_EQ(form->List1->count(), 1);
    EXPECT_TRUE(toolTipOf(0).startsWith("CMC module made for $6000")) << toolTipOf(0).toStdString();
    EXPECT_TRUE(toolTipOf(0).endsWith("; in music.atr/TUNE.CMC")) << toolTipOf(0).toStdString();
    clickEntry(0);
    dialogs->saveNames.push_back(QString::fromStdString((dir / "tune.cmc").string()));
    click(form->B_SAVE);
    ASSERT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
    EXPECT_EQ(readFile(dir / "tune.cmc"), tuneFile(tune));
}

// A tune file whose segment goes on with its replay routine after the module: the module ends
// where the routine starts, on a disk as in the file alone, and PLAY plays it from either.
TEST_F(ContainerWindow, ATunesRoutineInItsSegmentIsNoPartOfItOnADiskEither) {
    const PlacedTune tune{0x4000, makeModule({kShortPattern, kShortPattern}, {{0, 1}}, 0x4000)};
    const auto routineAt = static_cast<std::uint16_t>(tune.address + tune.module.size());
    const Bytes file = loadFile(tune.address, tune.module + makeReplayRoutine(routineAt));
    writeFile(dir / "tune.cmc", file);
    writeFile(dir / "tune.atr", makeDos2Disk({{"TUNE.CMC", file}}));
    for (const char* name : {"tune.cmc", "tune.atr"}) {
        SCOPED_TRACE(name);
        load(dir / name);
        ASSERT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
        click(form->cmc1);
        click(form->B_sear);
        ASSERT_EQ(form->List1->count(), 1) << entries().join(",").toStdString();
        clickEntry(0);
        EXPECT_EQ(form->Edit->maskedText().trimmed().toLongLong(),
                  static_cast<qint64>(tune.module.size()));
        const fs::path saved = dir / (std::string("saved-") + name);
        dialogs->saveNames.push_back(QString::fromStdString(saved.string()));
        dialogs->answers = {0}; // for its own address, where SAVE asks
        click(form->B_SAVE);
        ASSERT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
        EXPECT_EQ(readFile(saved), tuneFile(tune));
        click(form->B_play);
        EXPECT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
        EXPECT_NE(audio->source, nullptr) << "it plays";
        click(form->B_play); // stops it
    }
}

// A disk whose file system is damaged: the files read, and a word of the one left out.
TEST_F(ContainerWindow, ADamagedDiskSaysWhatWasLeftOut) {
    MadeDisk disk(720, 128);
    const PlacedTune tune{0x5000, makeModule({kShortPattern}, {{0}}, 0x5000)};
    const Bytes good = tuneFile(tune);
    const Bytes other(400, 0x11);
    const std::vector<int> goodSectors = disk.run(4, good);
    const std::vector<int> otherSectors = disk.run(goodSectors.back() + 1, other);
    disk.put(0, "GOOD.CMC", good, goodSectors);
    disk.put(1, "LOOP.DAT", other, otherSectors);
    disk.link(otherSectors[1], otherSectors[0]); // back to its first sector
    writeFile(dir / "damaged.atr", disk.atr());
    load(dir / "damaged.atr");
    ASSERT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
    ASSERT_EQ(dialogs->infos.size(), 1);
    EXPECT_TRUE(dialogs->infos.front().startsWith("Not all of damaged.atr could be read:"));
    EXPECT_TRUE(dialogs->infos.front().contains("LOOP.DAT"))
        << dialogs->infos.front().toStdString();
    EXPECT_EQ(form->loaded, good) << "the file that reads, and nothing of the other";
}

// The fixture disks in the window: each tune of the manifest is an entry whose tooltip tells its
// address and length and names its file, and SAVE writes it as the tune file it was stored from.
TEST_F(ContainerWindow, EachTuneOfTheFixtureDisksIsAnEntryThatSavesWhole) {
    const auto disks = fixturesDir("disks");
    const auto archive = fixturesDir("cmc-archive");
    if (!disks || !archive)
        GTEST_SKIP() << "the real disk images and the tunes on them are not here";
    std::string loadedImage;
    for (const DiskPlacement& p : readDiskManifest(*disks)) {
        const std::string& image = p.image;
        const std::string& file = p.file;
        SCOPED_TRACE(image + "/" + file);
        if (image != loadedImage) {
            load(*disks / image);
            ASSERT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
            click(form->cmc1);
            click(form->B_sear);
            loadedImage = image;
        }
        const QString made = QString("CMC module made for $%1, %2 bytes")
                                 .arg(QString("%1").arg(p.address, 4, 16, QChar('0')).toUpper())
                                 .arg(p.length);
        int row = -1;
        for (int r = 0; r < form->List1->count(); ++r)
            if (toolTipOf(r).startsWith(made) &&
                toolTipOf(r).contains("; in " + QString::fromStdString(file)))
                row = r;
        ASSERT_GE(row, 0) << entries().join(",").toStdString();
        clickEntry(row);
        const fs::path saved = dir / "saved.cmc";
        fs::remove(saved);
        dialogs->saveNames.push_back(QString::fromStdString(saved.string()));
        click(form->B_SAVE);
        ASSERT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
        EXPECT_EQ(readFile(saved), readFile(*archive / "tunes" / p.tune));
    }
}

// A file that is no container loads as it always has: its bytes after the 64-byte header, no
// file named.
TEST_F(ContainerWindow, APlainFileNamesNoFile) {
    writeFile(dir / "memory.sav", dumpWith({{0x5000, makeModule({kShortPattern}, {{0}}, 0x5000)}}));
    load(dir / "memory.sav");
    ASSERT_TRUE(dialogs->errors.isEmpty());
    EXPECT_EQ(form->loaded.size(), 0x10000u);
    click(form->cmc1);
    click(form->B_sear);
    ASSERT_EQ(form->List1->count(), 1);
    EXPECT_FALSE(toolTipOf(0).contains("; in ")) << toolTipOf(0).toStdString();
    clickEntry(0);
    EXPECT_TRUE(form->Label6->text().isEmpty());
}

} // namespace
} // namespace zebrin::test
