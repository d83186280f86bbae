// What a load could not read, told: in a box that fits the screen however many notes there are,
// and where a container gives nothing at all, over the file shown as it is.
#include "ArchiveMaker.h"
#include "ModuleMaker.h"
#include "WindowFixture.h"
#include "ui/NotesBox.h"

#include <QListWidget>
#include <QScreen>
#include <QScrollBar>

namespace zebrin::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

class NotesWindow : public WindowTest {};

// A disk image that ends before its last sector: a note of its own for each.
Bytes cutDisk() {
    Bytes atr(16 + 3 * 128, 0);
    atr[0] = 0x96;
    atr[1] = 0x02;
    const std::size_t units = 720 * 128 / 16;
    atr[2] = static_cast<std::uint8_t>(units);
    atr[3] = static_cast<std::uint8_t>(units >> 8);
    atr[4] = 128;
    atr[16 + 1] = 3; // three boot sectors, which it holds
    return atr;
}

TEST_F(NotesWindow, ManyNotesListTheFirstAndSayHowMany) {
    std::vector<std::pair<std::string, Bytes>> disks;
    for (int k = 0; k < 3000; ++k)
        disks.emplace_back(numbered("D", 10000 + k) + ".ATR", cutDisk());
    writeFile(dir / "many.zip", makeZip(disks));
    load(dir / "many.zip");
    ASSERT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
    ASSERT_EQ(dialogs->noteLists.size(), 1);
    const QStringList& listed = dialogs->noteLists.front();
    EXPECT_EQ(listed.size(), NotesBox::kListed);
    EXPECT_EQ(listed.front(), "D10000.ATR/the disk image ends before its last sector");
    EXPECT_TRUE(dialogs->infos.front().startsWith(
        QStringLiteral("Not all of many.zip could be read: 3000 notes, the first %1 of them "
                       "listed:")
            .arg(NotesBox::kListed)))
        << dialogs->infos.front().toStdString();
}

// The real box: on the screen whole, its list scrolling and its OK button in reach.
TEST(NotesBox, FitsTheScreenWithItsButtonInReach) {
    QStringList notes;
    for (int k = 0; k < NotesBox::kListed; ++k)
        notes << QStringLiteral("GAME%1.ATR/MUSIC/TUNE%1.CMC: its sector chain loops at sector %1")
                     .arg(k);
    NotesBox box(nullptr, notesHeading("many.zip", 3000, notes.size()), notes);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    const QRect screen = box.screen()->availableGeometry();
    EXPECT_LE(box.frameGeometry().height(), screen.height());
    EXPECT_LE(box.frameGeometry().width(), screen.width());
    EXPECT_TRUE(box.ok()->isVisible());
    EXPECT_TRUE(box.rect().contains(box.ok()->geometry()));
    EXPECT_EQ(box.list()->count(), NotesBox::kListed);
    EXPECT_TRUE(box.list()->verticalScrollBar()->isVisible()) << "the rest is scrolled to";
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_FALSE(box.isVisible()) << "Enter presses OK";
}

// A zip whose only member is damaged gives nothing: the file is shown as it is, and the note
// says what was lost.
TEST_F(NotesWindow, AContainerThatGivesNothingIsShownAsItIs) {
    const PlacedTune tune{0x5000, makeModule({kShortPattern}, {{0}}, 0x5000)};
    Bytes zip = makeZip({{"TUNE.CMC", tuneFile(tune)}});
    const std::size_t data = 30 + (zip[26] | zip[27] << 8) + (zip[28] | zip[29] << 8);
    zip.at(data + 10) ^= 0x55;
    writeFile(dir / "damaged.zip", zip);
    load(dir / "damaged.zip");
    ASSERT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
    EXPECT_EQ(form->loaded, Bytes(zip.begin() + 64, zip.end()))
        << "its bytes after the header, as any file of no kind it tells";
    ASSERT_EQ(dialogs->noteLists.size(), 1);
    ASSERT_EQ(dialogs->noteLists.front().size(), 1);
    EXPECT_TRUE(dialogs->noteLists.front().front().startsWith("TUNE.CMC: damaged"))
        << dialogs->noteLists.front().front().toStdString();
}

} // namespace
} // namespace zebrin::test
