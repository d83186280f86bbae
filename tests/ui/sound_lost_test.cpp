// The sound output lost while a tune plays, through the real controls offscreen: the window says
// so, PLAY reads PLAY again, and the next PLAY starts the output afresh where it is back. Then
// what the real output takes for a loss: the sink's own stop with an error, not a stream that
// runs dry; the output played on gone from the list, or no longer the default one.
#include "WindowFixture.h"

#include "FakeAudio.h"
#include "ModuleMaker.h"
#include "play/SapRenderer.h"

#include <QIODevice>

#include <algorithm>
#include <functional>

namespace zebrin::test {
namespace {

constexpr std::uint16_t kTuneAt = 0x5000, kRoutineAt = 0x0500;

class SoundLost : public AudioWindowTest {
protected:
    void SetUp() override {
        const PlacedTune tune{kTuneAt,
                              makeModule({kShortPattern, {note(3), pause(8), kEnd}, kShortPattern},
                                         {{0, 1}, {0x8F}, {2}}, kTuneAt)};
        writeFile(dir / "game.sav",
                  dumpWith({tune, {kRoutineAt, routineWithText(kRoutineAt).bytes}}));
        load(dir / "game.sav");
        click(form->cmc1);
        click(form->B_sear);
        const QString address =
            "CMC module made for " + QString("$%1").arg(kTuneAt, 4, 16, QChar('0')).toUpper();
        for (int row = 0; row < form->List1->count(); ++row) {
            const QString tip = form->List1->model()
                                    ->data(form->List1->model()->index(row, 0), Qt::ToolTipRole)
                                    .toString();
            if (tip.startsWith(address)) {
                clickEntry(row);
                return;
            }
        }
        FAIL() << "no tune listed";
    }

    // Whether the output has a stream that sounds: some of its first samples are not silence.
    bool sounding() const {
        if (!audio->source)
            return false;
        std::vector<std::int16_t> samples(kSampleRate / 10 * kChannels);
        const qint64 bytes = audio->source->read(reinterpret_cast<char*>(samples.data()),
                                                 static_cast<qint64>(samples.size() * 2));
        return bytes > 0 &&
               std::any_of(samples.begin(), samples.begin() + bytes / 2, [](auto s) { return s; });
    }
};

// Lost while it plays, then played again by each way of pressing PLAY.
TEST_F(SoundLost, TheWindowSaysSoAndTheNextPlayStartsTheOutputAgain) {
    struct Case {
        const char* what;
        std::function<void()> play;
    };
    const Case cases[] = {
        {"PLAY clicked", [&] { click(form->B_play); }},
        {"Ctrl+P", [&] { QTest::keyClick(form.get(), Qt::Key_P, Qt::ControlModifier); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs->errors.clear();
        c.play();
        ASSERT_TRUE(form->isPlaying());
        ASSERT_EQ(form->B_play->text(), "STOP");
        const int starts = audio->starts;

        audio->loseDevice();
        EXPECT_EQ(dialogs->errors, QStringList{"Sound output lost"});
        EXPECT_FALSE(form->isPlaying());
        EXPECT_EQ(form->B_play->text(), "PLAY");
        EXPECT_TRUE(form->B_play->isEnabled());
        EXPECT_EQ(audio->source, nullptr);

        c.play();
        EXPECT_EQ(audio->starts, starts + 1) << "the output asked for again";
        EXPECT_TRUE(form->isPlaying());
        EXPECT_EQ(form->B_play->text(), "STOP");
        EXPECT_TRUE(sounding()) << "a fresh stream of the song";
        EXPECT_EQ(dialogs->errors, QStringList{"Sound output lost"}) << "told once";

        c.play(); // STOP, for the next case
        EXPECT_FALSE(form->isPlaying());
    }
}

// Where the output has not come back, the next PLAY says there is none, as without a device.
TEST_F(SoundLost, WithTheOutputStillGoneTheNextPlaySaysThereIsNone) {
    click(form->B_play);
    ASSERT_TRUE(form->isPlaying());
    audio->device = false;
    audio->loseDevice();
    click(form->B_play);
    EXPECT_EQ(dialogs->errors, (QStringList{"Sound output lost", "No sound output"}));
    EXPECT_FALSE(form->isPlaying());
    EXPECT_EQ(form->B_play->text(), "PLAY");
}

// A loss while nothing plays says nothing and leaves PLAY as it is.
TEST_F(SoundLost, NothingIsLostWhileNothingPlays) {
    click(form->B_play);
    click(form->B_play); // STOP
    audio->loseDevice();
    EXPECT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
    EXPECT_EQ(form->B_play->text(), "PLAY");
    click(form->B_play);
    EXPECT_TRUE(form->isPlaying());
}

TEST(SinkLost, OnlyTheSinksOwnStopWithAnErrorIsALoss) {
    struct Case {
        QAudio::State state;
        QAudio::Error error;
        bool lost;
    };
    const Case cases[] = {
        {QAudio::StoppedState, QAudio::FatalError, true}, // the sound server ended
        {QAudio::StoppedState, QAudio::IOError, true},
        {QAudio::StoppedState, QAudio::OpenError, true},
        {QAudio::StoppedState, QAudio::UnderrunError, true},
        {QAudio::StoppedState, QAudio::NoError, false},    // stopped by the window
        {QAudio::IdleState, QAudio::UnderrunError, false}, // the stream ran dry for a moment
        {QAudio::IdleState, QAudio::NoError, false},
        {QAudio::ActiveState, QAudio::NoError, false},
        {QAudio::SuspendedState, QAudio::NoError, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sinkLost(c.state, c.error), c.lost) << c.state << " " << c.error;
}

TEST(OutputGone, TheOutputPlayedOnIsGoneWhenUnlistedOrNoLongerTheDefault) {
    struct Case {
        const char* what;
        QByteArray defaultNow;
        QList<QByteArray> listed;
        bool gone;
    };
    const Case cases[] = {
        {"another output added", "speakers", {"speakers", "headphones"}, false},
        {"another output removed", "speakers", {"speakers"}, false},
        {"the default is another one now", "headphones", {"speakers", "headphones"}, true},
        {"unplugged, another the default", "headphones", {"headphones"}, true},
        {"no output left", "", {}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outputGone("speakers", c.defaultNow, c.listed), c.gone) << c.what;
}

} // namespace
} // namespace zebrin::test
