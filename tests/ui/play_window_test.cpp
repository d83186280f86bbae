// PLAY through the real controls, offscreen, with an audio output that reads the stream itself:
// enabled where a replay routine is at hand, the samples of the SAP file SAVE would write, the
// actions that stop the sound, the song field, and no device. The images are made as a program
// playing its tune leaves memory: a routine at $0500 carrying its text, the tune at $5000.
#include "WindowFixture.h"

#include "FakeAudio.h"
#include "ModuleMaker.h"
#include "RoutineMaker.h"
#include "export/SapFile.h"
#include "play/SapRenderer.h"

#include <QIODevice>
#include <QProgressBar>

#include <algorithm>

namespace zebrin::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t kTuneAt = 0x5000, kRoutineAt = 0x0500;
// The routine of a file of its own lies elsewhere, so that the tooltip tells which one plays.
constexpr std::uint16_t kPlayerAt = 0x3000;
constexpr int kSongs = 2; // the song table's two songs, the first ended by a stop

QString hex(unsigned address) {
    return QString("$%1").arg(address, 4, 16, QChar('0')).toUpper();
}

class PlayWindow : public AudioWindowTest {
protected:
    void SetUp() override {
        tune.module[0x13] = 5; // a tempo of its own, which the routine sounds
        writeFile(state, dumpWith({tune, {kRoutineAt, routine.bytes}})); // placed as a tune is
        writeFile(tuneAlone, tuneFile(tune));
        writeFile(player, loadFile(kPlayerAt, routineWithText(kPlayerAt).bytes));
    }

    // Loads the memory dump (or `file`), searches and clicks the entry its tooltip tells is the
    // tune's; returns its position.
    std::int64_t pickTheTune() { return pickTheTuneIn(state); }
    std::int64_t pickTheTuneIn(const fs::path& file) {
        load(file);
        click(form->cmc1);
        click(form->B_sear);
        for (int row = 0; row < form->List1->count(); ++row) {
            if (toolTipOf(row).startsWith("CMC module made for " + hex(kTuneAt))) {
                clickEntry(row);
                return form->List1->position(row);
            }
        }
        ADD_FAILURE() << "no tune listed";
        return -1;
    }

    QString toolTipOf(int row) const {
        return form->List1->model()
            ->data(form->List1->model()->index(row, 0), Qt::ToolTipRole)
            .toString();
    }

    // The samples the audio output has been given so far, up to `frames` frames.
    std::vector<std::int16_t> heard(int frames) {
        std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * kChannels);
        const qint64 bytes = audio->source->read(reinterpret_cast<char*>(samples.data()),
                                                 static_cast<qint64>(samples.size() * 2));
        samples.resize(static_cast<std::size_t>(bytes / 2));
        return samples;
    }

    PlacedTune tune{kTuneAt, makeModule({kShortPattern, {note(3), pause(8), kEnd}, kShortPattern},
                                        {{0, 1}, {0x8F}, {2}}, kTuneAt)};
    const RoutineWithText routine = routineWithText(kRoutineAt);
    const fs::path state = dir / "game.sav", tuneAlone = dir / "tune.cmc",
                   player = dir / "player.obj";
};

TEST_F(PlayWindow, PlayIsEnabledWhereAReplayRoutineIsAtHand) {
    EXPECT_FALSE(form->B_play->isEnabled()) << "nothing loaded";
    EXPECT_EQ(form->B_play->text(), "PLAY");

    // Without a routine PLAY asks for a file that holds one.
    load(tuneAlone);
    EXPECT_TRUE(form->B_play->isEnabled());
    EXPECT_TRUE(form->B_play->toolTip().startsWith(
        "No CMC replay routine lies in this image: PLAY asks for a file that holds one"))
        << form->B_play->toolTip().toStdString();

    load(state);
    EXPECT_TRUE(form->B_play->isEnabled());
    EXPECT_TRUE(form->B_play->toolTip().contains("CMC replay routine at " + hex(kRoutineAt) +
                                                 " of this image"))
        << form->B_play->toolTip().toStdString();

    // A routine from another file plays the tunes of images without one; an image's own plays
    // its tunes still.
    form->usePlayerFrom(player);
    load(tuneAlone);
    EXPECT_TRUE(form->B_play->isEnabled());
    EXPECT_TRUE(form->B_play->toolTip().contains("at " + hex(kPlayerAt) + " of player.obj"))
        << form->B_play->toolTip().toStdString();
    load(state);
    EXPECT_TRUE(form->B_play->toolTip().contains("at " + hex(kRoutineAt) + " of this image"))
        << form->B_play->toolTip().toStdString();
    EXPECT_EQ(errorText([&] { form->usePlayerFrom(tuneAlone); }),
              "No CMC replay routine lies in tune.cmc");
    // As zebrin --player FILE gives it, once the window is up: told in the window.
    form->takePlayerFrom(tuneAlone);
    EXPECT_EQ(dialogs->errors, QStringList{"No CMC replay routine lies in tune.cmc"});
}

// PLAY of a tune in an image without a routine asks for a file that holds one: declined, nothing
// plays and nothing is said; a file without one is told; a file with one plays the tune, and
// goes on playing the tunes of other images for the session without asking again.
TEST_F(PlayWindow, WithoutARoutinePlayAsksForAFileThatHoldsOne) {
    const auto pickAlone = [&] {
        load(tuneAlone);
        click(form->cmc1);
        click(form->B_sear);
        ASSERT_EQ(form->List1->count(), 1);
        clickEntry(0);
    };
    pickAlone();
    ASSERT_NO_FATAL_FAILURE();
    const int asked = dialogs->openCalls;
    dialogs->openNames = {std::nullopt};
    click(form->B_play);
    EXPECT_EQ(dialogs->openCalls - asked, 1);
    EXPECT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
    EXPECT_EQ(form->B_play->text(), "PLAY");

    dialogs->openNames = {QString::fromStdString(tuneAlone.string())};
    click(form->B_play);
    EXPECT_EQ(dialogs->errors, QStringList{"No CMC replay routine lies in tune.cmc"});
    EXPECT_EQ(form->B_play->text(), "PLAY");
    dialogs->errors.clear();

    dialogs->openNames = {QString::fromStdString(player.string())};
    click(form->B_play);
    EXPECT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
    EXPECT_EQ(form->B_play->text(), "STOP");
    // The given routine's own bytes play the tune: it sounds.
    const std::vector<std::int16_t> samples = heard(kSampleRate / 10);
    EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [](std::int16_t v) { return v != 0; }))
        << "silence";
    EXPECT_TRUE(form->B_play->toolTip().contains("at " + hex(kPlayerAt) + " of player.obj"))
        << form->B_play->toolTip().toStdString();

    const int before = dialogs->openCalls;
    pickAlone();
    ASSERT_NO_FATAL_FAILURE();
    const int loads = dialogs->openCalls - before;
    click(form->B_play);
    EXPECT_EQ(dialogs->openCalls - before, loads) << "no question once a routine was had";
    EXPECT_EQ(form->B_play->text(), "STOP");
}

// A program file whose first segment is the replay routine, in the file's first 64 bytes: the
// file is shown whole, so the routine is found there and plays the tune after it.
TEST_F(PlayWindow, ARoutineAtAProgramFilesStartPlaysItsTune) {
    const Bytes routineFile = loadFile(kRoutineAt, makeReplayRoutine(kRoutineAt));
    const Bytes tuneSegment = loadFile(kTuneAt, tune.module);
    Bytes file = routineFile;
    file.insert(file.end(), tuneSegment.begin() + 2, tuneSegment.end()); // no second FF FF
    writeFile(dir / "game.xex", file);
    load(dir / "game.xex");
    EXPECT_TRUE(form->B_play->isEnabled());
    EXPECT_TRUE(form->B_play->toolTip().contains("CMC replay routine at " + hex(kRoutineAt) +
                                                 " of this image"))
        << form->B_play->toolTip().toStdString();
    click(form->cmc1);
    click(form->B_sear);
    const auto first = static_cast<std::int64_t>(routineFile.size()) + 4;
    ASSERT_EQ(entries(), QStringList{QString::number(first)});
    clickEntry(0);
    click(form->B_play);
    EXPECT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
    EXPECT_EQ(form->B_play->text(), "STOP");
}

// The sound is the SAP file that would be saved for the entry, rendered from its start.
TEST_F(PlayWindow, APickedTunePlaysTheSapFileOfItsEntry) {
    const std::int64_t position = pickTheTune();
    ASSERT_GE(position, 0);
    click(form->B_play);
    ASSERT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
    EXPECT_TRUE(form->isPlaying());
    EXPECT_EQ(form->B_play->text(), "STOP");
    ASSERT_NE(audio->source, nullptr);

    // The module at its address, played by the routine the dump holds.
    const Bytes sap = sapFile({AtariAddress(kTuneAt), tune.module},
                              {AtariAddress(kRoutineAt), routine.bytes}, kSongs);
    const int frames = kSampleRate / 10;
    const std::vector<std::int16_t> samples = heard(frames);
    ASSERT_EQ(samples.size(), std::size_t{frames} * kChannels);
    const std::vector<std::int16_t> expected = renderSap(sap, 1, frames);
    EXPECT_TRUE(samples == expected);
    EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [](auto s) { return s != 0; }))
        << "the routine sounds";
    // Rendered on while the device reads: more comes once the ring has room again.
    QTest::qWait(50);
    EXPECT_FALSE(heard(frames).empty());

    click(form->B_play);
    EXPECT_FALSE(form->isPlaying());
    EXPECT_EQ(form->B_play->text(), "PLAY");
    EXPECT_EQ(audio->source, nullptr);
}

TEST_F(PlayWindow, EachOtherActionStopsTheSound) {
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"a new pick", [&] { clickEntry(0); }}, // the routine's text, before the tune
        {"SEARCH", [&] { click(form->B_sear); }},
        {"DEL", [&] { click(form->b_del); }},
        {"LOAD", [&] { load(state); }},
        {"Ctrl+P", [&] { QTest::keyClick(form.get(), Qt::Key_P, Qt::ControlModifier); }},
        {"closing the window", [&] { form->close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form->show();
        const std::int64_t position = pickTheTune();
        ASSERT_GE(position, 0);
        ASSERT_NE(form->List1->position(0), position);
        QTest::keyClick(form.get(), Qt::Key_P, Qt::ControlModifier);
        ASSERT_TRUE(form->isPlaying()) << "Ctrl+P plays";
        const int stops = audio->stops;
        c.act();
        EXPECT_FALSE(form->isPlaying());
        EXPECT_EQ(audio->stops, stops + 1);
        EXPECT_EQ(form->B_play->text(), "PLAY");
    }
    EXPECT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
}

TEST_F(PlayWindow, TheSongFieldTakesTheTunesSongsOnly) {
    ASSERT_GE(pickTheTune(), 0);
    for (const QString& song : {QString("0"), QString::number(kSongs + 1), QString("")}) {
        retype(form->edsong, song);
        click(form->B_play);
        EXPECT_FALSE(form->isPlaying()) << song.toStdString();
    }
    EXPECT_EQ(dialogs->errors.size(), 3);
    EXPECT_EQ(dialogs->errors.constFirst(), QString("Song must be between 1 and %1").arg(kSongs));
    retype(form->edsong, QString::number(kSongs));
    click(form->B_play);
    EXPECT_TRUE(form->isPlaying());
}

// A tune from a SAP file plays the songs the file states: here three, where its module counts
// one.
TEST_F(PlayWindow, ASapFilesSongsPlayWhereItsModuleCountsFewer) {
    const PlacedTune oneSong{kTuneAt, makeModule({kShortPattern}, {{0}}, kTuneAt)};
    writeFile(dir / "music.sap", sapFileWith({"SONGS 3"}, oneSong, {kRoutineAt, routine.bytes}));
    ASSERT_GE(pickTheTuneIn(dir / "music.sap"), 0);
    retype(form->edsong, "3");
    click(form->B_play);
    EXPECT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
    EXPECT_TRUE(form->isPlaying());
    click(form->B_play);
    EXPECT_FALSE(form->isPlaying());

    retype(form->edsong, "4");
    click(form->B_play);
    EXPECT_FALSE(form->isPlaying());
    EXPECT_EQ(dialogs->errors.join(" | ").toStdString(), "Song must be between 1 and 3");
}

// The song field starts at the first song of the SAP file a tune came from, where it states one
// (DEFSONG, counted from 0), and at the module's first that sounds where it does not: here the
// second, the first ending at once.
TEST_F(PlayWindow, TheSongFieldStartsAtASapFilesFirstSong) {
    const PlacedTune silentFirst{kTuneAt, makeModule({kShortPattern}, {{0x8F}, {0}}, kTuneAt)};
    struct Case {
        std::vector<std::string> tags;
        std::string first;
    };
    const Case cases[] = {
        {{"SONGS 2"}, "2"},
        {{"SONGS 2", "DEFSONG 0"}, "1"},
        {{"SONGS 3", "DEFSONG 2"}, "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tags.back());
        writeFile(dir / "music.sap", sapFileWith(c.tags, silentFirst, {kRoutineAt, routine.bytes}));
        retype(form->edsong, "9");
        ASSERT_GE(pickTheTuneIn(dir / "music.sap"), 0);
        EXPECT_EQ(form->edsong->maskedText().trimmed().toStdString(), c.first);
    }
}

TEST_F(PlayWindow, WithoutASoundDeviceNothingButTheMessageHappens) {
    audio->device = false;
    ASSERT_GE(pickTheTune(), 0);
    const std::int32_t selected = form->selpos;
    const QStringList listed = entries();
    click(form->B_play);
    EXPECT_EQ(dialogs->errors, QStringList{"No sound output"});
    EXPECT_FALSE(form->isPlaying());
    EXPECT_EQ(form->B_play->text(), "PLAY");
    EXPECT_TRUE(form->B_play->isEnabled());
    EXPECT_EQ(form->selpos, selected);
    EXPECT_EQ(entries(), listed);
}

// The controls added to the window's layout take room no other control has, inside the window:
// PLAY, its song field, and the rate field with its caption.
TEST_F(PlayWindow, TheControlsLieInFreeRoom) {
    for (QWidget* added :
         {static_cast<QWidget*>(form->B_play), static_cast<QWidget*>(form->edsong),
          static_cast<QWidget*>(form->edfast), static_cast<QWidget*>(form->Label7)}) {
        EXPECT_TRUE(form->rect().contains(added->geometry()));
        for (QWidget* other : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other == added || other == static_cast<QWidget*>(form->pbar)) // over the viewer
                continue;
            EXPECT_FALSE(added->geometry().intersects(other->geometry()))
                << other->metaObject()->className() << " at " << other->x() << "," << other->y();
        }
    }
}

} // namespace
} // namespace zebrin::test
