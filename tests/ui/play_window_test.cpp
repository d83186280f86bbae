// PLAY through the real controls, offscreen, with an audio output that reads the stream itself:
// enabled where a replay routine is at hand, the samples of the SAP file SAVE would write, the
// actions that stop the sound, the song field, and no device.
#include "WindowFixture.h"

#include "FakeAudio.h"
#include "export/SapFile.h"
#include "play/SapRenderer.h"
#include "tune/CmcModule.h"

#include <QIODevice>
#include <QProgressBar>

namespace zebrin::test {
namespace {

namespace fs = std::filesystem;

class PlayWindow : public WindowTest {
protected:
    PlayWindow() {
        auto fake = std::make_unique<FakeDialogs>();
        dialogs = fake.get();
        form =
            std::make_unique<TForm1>(std::move(fake), nullptr, std::make_unique<FakeAudio>(audio));
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    void SetUp() override {
        const auto states = fixturesDir("atari800");
        const auto cmc = fixturesDir();
        if (!states || !cmc)
            GTEST_SKIP() << "no state files on this machine";
        state = *states / "dangerouscity_music.a8s";
        cmcDir = *cmc;
    }

    // Loads the state file, searches and clicks the entry its tooltip tells is the tune's;
    // returns its position.
    std::int64_t pickTheTune() {
        load(state);
        click(form->cmc1);
        click(form->B_sear);
        for (int row = 0; row < form->List1->count(); ++row) {
            if (toolTipOf(row).startsWith("CMC module made for $5000")) {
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

    // The tune the state file's program played: its tune file's module at $5000.
    [[nodiscard]] Bytes tuneFile() const {
        return readFile(cmcDir / "tunes" / "dangerouscity_music.cmc");
    }

    // The samples the audio output has been given so far, up to `frames` frames.
    std::vector<std::int16_t> heard(int frames) {
        std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * kChannels);
        const qint64 bytes = audio->source->read(reinterpret_cast<char*>(samples.data()),
                                                 static_cast<qint64>(samples.size() * 2));
        samples.resize(static_cast<std::size_t>(bytes / 2));
        return samples;
    }

    std::shared_ptr<AudioLog> audio = std::make_shared<AudioLog>();
    fs::path state, cmcDir;
};

TEST_F(PlayWindow, PlayIsEnabledWhereAReplayRoutineIsAtHand) {
    EXPECT_FALSE(form->B_play->isEnabled()) << "nothing loaded";
    EXPECT_EQ(form->B_play->text(), "PLAY");

    load(cmcDir / "tunes" / "millfork_echo.cmc"); // a tune alone
    EXPECT_FALSE(form->B_play->isEnabled());
    EXPECT_TRUE(form->B_play->toolTip().startsWith("No CMC replay routine lies in this image"))
        << form->B_play->toolTip().toStdString();

    load(state);
    EXPECT_TRUE(form->B_play->isEnabled());
    EXPECT_TRUE(form->B_play->toolTip().contains("CMC replay routine at $0500 of this image"));

    // A routine from another file plays the tunes of images without one.
    form->usePlayerFrom(cmcDir / "players" / "wudsn-jhv2002_devil-main-cmc-replay0500.prg");
    load(cmcDir / "tunes" / "millfork_echo.cmc");
    EXPECT_TRUE(form->B_play->isEnabled());
    EXPECT_TRUE(form->B_play->toolTip().contains(
        "at $0500 of wudsn-jhv2002_devil-main-cmc-replay0500.prg"));
    EXPECT_EQ(errorText([&] { form->usePlayerFrom(cmcDir / "tunes" / "millfork_echo.cmc"); }),
              "No CMC replay routine lies in millfork_echo.cmc");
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

    // The module as its own tune file holds it, at its address; the routine the program ran.
    const Bytes file = tuneFile();
    const auto songs = recogniseCmcModule(file, 6);
    const auto routines = findCmcReplayRoutines(form->loaded);
    ASSERT_TRUE(songs && routines.size() == 1);
    const auto routine = std::span<const std::uint8_t>(form->loaded)
                             .subspan(static_cast<std::size_t>(routines[0].first.value),
                                      static_cast<std::size_t>(routines[0].length));
    const Bytes sap = sapFile({AtariAddress(0x5000), std::span(file).subspan(6)},
                              {AtariAddress(0x0500), routine}, songs->songs);
    const int frames = kSampleRate / 10;
    const std::vector<std::int16_t> samples = heard(frames);
    ASSERT_EQ(samples.size(), std::size_t{frames} * kChannels);
    EXPECT_TRUE(samples == renderSap(sap, 1, frames));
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
        {"a new pick", [&] { clickEntry(0); }},
        {"SEARCH", [&] { click(form->B_sear); }},
        {"DEL", [&] { click(form->b_del); }},
        {"LOAD", [&] { load(state); }},
        {"Ctrl+P", [&] { QTest::keyClick(form.get(), Qt::Key_P, Qt::ControlModifier); }},
        {"closing the window", [&] { form->close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form->show();
        ASSERT_GE(pickTheTune(), 0);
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
    const auto module = recogniseCmcModule(tuneFile(), 6);
    ASSERT_TRUE(module);
    for (const QString& song : {QString("0"), QString::number(module->songs + 1), QString("")}) {
        retype(form->edsong, song);
        click(form->B_play);
        EXPECT_FALSE(form->isPlaying()) << song.toStdString();
    }
    EXPECT_EQ(dialogs->errors.size(), 3);
    EXPECT_EQ(dialogs->errors.constFirst(),
              QString("Song must be between 1 and %1").arg(module->songs));
    retype(form->edsong, QString::number(module->songs));
    click(form->B_play);
    EXPECT_TRUE(form->isPlaying());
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

// The two controls take room no other control has, inside the window.
TEST_F(PlayWindow, TheControlsLieInFreeRoom) {
    for (QWidget* added :
         {static_cast<QWidget*>(form->B_play), static_cast<QWidget*>(form->edsong)}) {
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
