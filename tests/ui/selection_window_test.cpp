// Taking a position from the list, and the song length field with "+" and "-".
#include "WindowFixture.h"

#include <QPushButton>
#include <QRadioButton>

namespace zebrin::test {
namespace {

// Each test puts a position in the list, clicks it or works the length controls, and then compares
// the fields, the viewer's selection and the recorded errors. Entries are mostly added to the list
// directly, so a test chooses its position without a search; only the real tune goes through one.
class Selection : public WindowTest {
protected:
    // A 20000-byte image with the words w1, w2 at p - 5 to p - 2 before p = 0x1000, listed.
    void loadWords(std::uint16_t w1, std::uint16_t w2) {
        std::vector<std::uint8_t> image(20000, 0x41);
        const std::size_t p = kPosition;
        // Low byte first: 0x3BFF is stored as 0xFF, 0x3B.
        image[p - 5] = w1 & 0xFF;
        image[p - 4] = w1 >> 8;
        image[p - 3] = w2 & 0xFF;
        image[p - 2] = w2 >> 8;
        loadImageBytes(image);
        form->List1->addEntry(QString::number(kPosition));
    }
    static constexpr int kPosition = 0x1000;

    QColor songLengthColour() const { return form->Edit->textColor(); }
};

TEST_F(Selection, ClickReadsTheTunesLengthFromTheImage) {
    // The length is the second word less the first: 0x3BFF - 0x3000 = 0xBFF = 3071.
    loadWords(0x3000, 0x3BFF);
    clickEntry(0);
    EXPECT_EQ(form->HEX->text(), "$1000");
    EXPECT_EQ(form->Edit->maskedText(), "3071");
    EXPECT_EQ(form->Label5->text(), "3071");
    EXPECT_EQ(form->selpos, kPosition);
    EXPECT_EQ(form->RTF->selStart(), kPosition);
    EXPECT_EQ(form->RTF->selLength(), 3071);
    EXPECT_EQ(songLengthColour(), QColor(0, 0, 0)) << "the change handling ran";
    EXPECT_TRUE(dialogs->errors.isEmpty());
}

// The label shows the difference whatever its sign or size, but the four-place field takes it only
// from 1 to 9999. Otherwise the field keeps its initial 3500, and that is what gets selected.
TEST_F(Selection, OnlyAPlausibleLengthBecomesTheSongLength) {
    struct Case {
        std::uint16_t w1, w2;
        QString label5, songLength;
    };
    const Case cases[] = {
        {0x2010, 0x2000, "-16", "3500"}, {0x2000, 0x2000, "0", "3500"},
        {0x0000, 9999, "9999", "9999"},  {0x0000, 10000, "10000", "3500"},
        {0x0000, 0x0001, "1", "   1"},
    };
    for (const auto& c : cases) {
        // A new window for each case brings the field back to 3500; otherwise a refused length
        // would leave the previous case's value there. The old window is destroyed before the new
        // one is built, and `dialogs` is pointed at the new window's fake.
        form = nullptr;
        form = std::make_unique<TForm1>(std::unique_ptr<Dialogs>(dialogs = new FakeDialogs));
        form->show();
        loadWords(c.w1, c.w2);
        clickEntry(0);
        EXPECT_EQ(form->Label5->text(), c.label5);
        EXPECT_EQ(form->Edit->maskedText(), c.songLength) << c.label5.toStdString();
        EXPECT_EQ(form->RTF->selLength(), c.songLength.trimmed().toInt());
    }
}

// For position 3 the words would start at offset -2. For 102 they would take offsets 97 to 100,
// one past the last byte of the 100-byte image.
TEST_F(Selection, PositionsWithoutWordsInsideTheImageDeriveNoLength) {
    loadImageBytes(std::vector<std::uint8_t>(100, 0x41));
    for (const char* p : {"3", "102", "99999"})
        form->List1->addEntry(p);
    struct Case {
        int row;
        QString hex;
        int selStart, selLength;
    };
    // The 3500 in the field is cut to what the text holds: 100 - 3 = 97 from position 3, and
    // nothing from a start clamped to 100.
    const Case cases[] = {{0, "$0003", 3, 97}, {1, "$0066", 100, 0}, {2, "$1869F", 100, 0}};
    for (const auto& c : cases) {
        // Filled beforehand so that the empty label proves the click cleared it.
        form->Label5->setText("before");
        clickEntry(c.row);
        EXPECT_EQ(form->HEX->text(), c.hex);
        EXPECT_EQ(form->Label5->text(), "");
        EXPECT_EQ(form->Edit->maskedText(), "3500");
        // Only the viewer's selection is clamped; `selpos` keeps the number as listed.
        EXPECT_EQ(form->selpos, form->List1->entry(c.row).toInt());
        EXPECT_EQ(form->RTF->selStart(), c.selStart) << "clamped to the text";
        EXPECT_EQ(form->RTF->selLength(), c.selLength);
    }
    EXPECT_TRUE(dialogs->errors.isEmpty());
}

TEST_F(Selection, TypedSongLengthIsCheckedAtOnce) {
    loadWords(0x3000, 0x3100);
    clickEntry(0);
    ASSERT_EQ(form->RTF->selLength(), 256);

    retype(form->Edit, "");
    EXPECT_EQ(form->Edit->maskedText(), "    ");
    EXPECT_EQ(songLengthColour(), QColor(255, 0, 0));
    EXPECT_EQ(form->RTF->selLength(), 256) << "a blank length keeps the selection";

    // Typed digits fill the field from the left, so the blanks trail.
    QTest::keyClicks(form->Edit, "35");
    EXPECT_EQ(form->Edit->maskedText(), "35  ");
    EXPECT_EQ(songLengthColour(), QColor(0, 0, 0));
    EXPECT_EQ(form->RTF->selLength(), 35);
    EXPECT_EQ(form->RTF->selStart(), kPosition);
}

// Steps stop at the ends of the field's range: 9995 + 10 gives 9999, and 5 - 10 gives 0.
TEST_F(Selection, PlusAndMinusStepTheSongLength) {
    struct Case {
        QString length, step;
        // A pointer to member lets the table name a button, and lets the second loop derive the
        // matching key from it.
        QPushButton* TForm1::*button;
        QString after;
    };
    const Case cases[] = {
        {"3500", "1", &TForm1::b_up, "3501"},  {"3500", "1", &TForm1::b_down, "3499"},
        {"3500", "10", &TForm1::b_up, "3510"}, {"9995", "10", &TForm1::b_up, "9999"},
        {"5", "10", &TForm1::b_down, "   0"},
    };
    for (const auto& c : cases) {
        form->Edit->setMaskedText(c.length);
        form->edit2->setMaskedText(c.step);
        click((*form).*c.button);
        EXPECT_EQ(form->Edit->maskedText(), c.after) << c.length.toStdString();
    }
    // Up and Down in the song length field do the same.
    for (const auto& c : cases) {
        form->Edit->setMaskedText(c.length);
        form->edit2->setMaskedText(c.step);
        form->Edit->setFocus();
        QTest::keyClick(form->Edit, c.button == &TForm1::b_up ? Qt::Key_Up : Qt::Key_Down);
        EXPECT_EQ(form->Edit->maskedText(), c.after) << c.length.toStdString() << " by key";
    }
    // The other fields take no step from the keys.
    form->edit2->setFocus();
    // The step field still holds 10 from the last case, so a step taken here would turn the 0 into
    // 10.
    QTest::keyClick(form->edit2, Qt::Key_Up);
    EXPECT_EQ(form->Edit->maskedText(), "   0");
    EXPECT_TRUE(dialogs->errors.isEmpty());
}

// Trailing blanks make the difference: the change handling accepts "35  ", but the step buttons
// refuse it and leave the field alone.
TEST_F(Selection, PlusRefusesWhatIsNoIntegerWithTheFieldsText) {
    retype(form->Edit, "35");
    EXPECT_EQ(songLengthColour(), QColor(0, 0, 0)) << "accepted by the change handling";
    click(form->b_up);
    click(form->b_down);
    EXPECT_EQ(dialogs->errors, (QStringList{"'35  ' is not a valid integer value",
                                            "'35  ' is not a valid integer value"}));
    EXPECT_EQ(form->Edit->maskedText(), "35  ");

    dialogs->errors.clear();
    // Text set by code is aligned right, and leading blanks are accepted, so the error that
    // follows can only come from the emptied step field.
    form->Edit->setMaskedText("100");
    retype(form->edit2, "");
    click(form->b_up);
    EXPECT_EQ(dialogs->errors, QStringList{"'' is not a valid integer value"});
    EXPECT_EQ(form->Edit->maskedText(), " 100");
}

// A real tune kept raw in memory with its 6-byte header in front, picked as CMC 2.1aTR: the
// header's words tell its length less one, and the pick proposes the module whole from its first
// byte.
TEST_F(Selection, RealTuneProposesItsOwnLength) {
    const auto dir = fixturesDir();
    if (!dir)
        GTEST_SKIP() << "no real tunes on this machine";
    const auto tune = readFile(*dir / "tunes" / "dangerouscity_music.cmc");
    ASSERT_GT(tune.size(), 6u);
    // Both header words are stored low byte first: the tune's first address, then its last.
    const int start = tune[2] | tune[3] << 8;
    const int end = tune[4] | tune[5] << 8;
    std::vector<std::uint8_t> image(0x4000, 0x00);
    const std::size_t at = 0x1234;
    std::copy(tune.begin(), tune.end(), image.begin() + static_cast<long>(at));
    loadImageBytes(image);
    click(form->cmc2);
    click(form->B_sear);
    // With the entry at `at + 7`, the words five to two bytes before it are header bytes 2 to 5,
    // the same ones read above.
    ASSERT_EQ(entries(), QStringList{QString::number(at + 7)});
    clickEntry(0);
    EXPECT_EQ(form->Label5->text(), QString::number(end - start));
    // The end address belongs to the tune, so the whole module is one byte longer than the
    // difference in the label.
    EXPECT_EQ(form->Edit->maskedText().trimmed(), QString::number(end - start + 1));
    // The pick starts one byte before the listed position, right after the 6-byte header: 0x123A
    // for the entry 0x123B.
    EXPECT_EQ(form->selpos, static_cast<std::int32_t>(at + 6));
}

} // namespace
} // namespace zebrin::test
