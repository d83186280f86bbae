// Tunes through the window: a click on a listed position proposes the length that ends at the
// module's last byte, SAVE right after it writes the tune whole, and the list tells the entries
// that hold a tune from those that do not.
#include "WindowFixture.h"

#include "ModuleMaker.h"

#include <random>

namespace zebrin::test {
namespace {

namespace fs = std::filesystem;

QString hex(std::int64_t address) {
    return QString("$%1").arg(address, 4, 16, QChar('0')).toUpper();
}

// Four patterns of other lengths, two songs (the first ended by a stop), a tempo of its own.
constexpr std::uint16_t kTuneAt = 0xA000;
constexpr int kTempo = 7;
const QString kCounts = "4 patterns, 2 songs";

PlacedTune madeTune() {
    PlacedTune tune{kTuneAt, makeModule({{0x01, note(7), pause(2), note(9), pause(20), kEnd},
                                         kShortPattern,
                                         {note(12), note(14), pause(6), kEnd},
                                         kShortPattern},
                                        {{0, 1, 2}, {0x8F}, {3}}, kTuneAt)};
    tune.module[0x13] = kTempo;
    return tune;
}

class TuneWindow : public WindowTest {
protected:
    // Random bytes that hold no signature of their own.
    static Bytes noise(std::size_t size, unsigned seed) {
        Bytes bytes(size);
        std::mt19937 random(seed);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random() % 0x60);
        return bytes;
    }

    void saveAs(const fs::path& file) {
        dialogs->saveNames.push_back(QString::fromStdString(file.string()));
        click(form->B_SAVE);
    }

    // Searches in the format of `button` and clicks the entry of `position`.
    void pick(QRadioButton* button, std::int64_t position) {
        click(button);
        click(form->B_sear);
        const int row = static_cast<int>(entries().indexOf(QString::number(position)));
        ASSERT_GE(row, 0) << position << " not listed: " << entries().join(",").toStdString();
        scrollToEntry(row);
        clickEntry(row);
    }

    QVariant entryData(std::int64_t position, int role) const {
        const int row = static_cast<int>(entries().indexOf(QString::number(position)));
        return form->List1->model()->data(form->List1->model()->index(row, 0), role);
    }

    // The length the words 5 and 3 bytes before a position of `image` give.
    static std::int64_t wordsLength(const Bytes& image, std::int64_t p) {
        const auto word = [&](std::int64_t at) {
            return image[static_cast<std::size_t>(at)] | image[static_cast<std::size_t>(at) + 1]
                                                             << 8;
        };
        return word(p - 3) - word(p - 5);
    }

    const PlacedTune tune = madeTune();
};

// In a memory dump nothing before a module tells its length: the module itself does.
TEST_F(TuneWindow, AClickProposesTheModuleAndSaveWritesItWhole) {
    const Bytes& module = tune.module;
    const Bytes memory = memoryWith({tune}, 3);
    loadImageBytes(memory);

    struct Case {
        const char* what;
        QRadioButton* format;
        std::int64_t position;
        Bytes saved; // the file SAVE writes right after the click
    };
    const Case cases[] = {
        {"a CMC 2.0 entry: the module's first byte", form->cmc1, kTuneAt, tuneFile(tune)},
        // One byte into the module, the pick still selects it whole: saved from there, the
        // module would play as another tune.
        {"a CMC 2.1aTR entry: one past it", form->cmc2, kTuneAt + 1, tuneFile(tune)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pick(c.format, c.position);
        EXPECT_EQ(form->selpos, kTuneAt) << "the module's first byte";
        EXPECT_EQ(form->RTF->selStart(), kTuneAt);
        EXPECT_EQ(form->Edit->maskedText().trimmed().toLongLong(),
                  static_cast<long long>(c.saved.size() - 6));
        EXPECT_EQ(form->Label5->text(), QString::number(wordsLength(memory, c.position)))
            << "the words' length is still shown";
        saveAs(dir / "tune.xex");
        EXPECT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
        EXPECT_TRUE(readFile(dir / "tune.xex") == c.saved) << "the tune's own bytes";

        // Saved where it was made for: the tooltip describes it and adds nothing.
        EXPECT_EQ(entryData(c.position, Qt::ToolTipRole).toString(),
                  QString("CMC module made for %1, %2 bytes, tempo %3, %4")
                      .arg(hex(kTuneAt))
                      .arg(module.size())
                      .arg(kTempo)
                      .arg(kCounts));
        EXPECT_TRUE(dialogs->questions.isEmpty()) << "saved where it was made for: no question";
        EXPECT_FALSE(entryData(c.position, Qt::ForegroundRole).isValid())
            << "a tune is drawn as any entry";
    }
}

// A tune file kept raw in a larger image: its header lies before it, at an offset that is not
// its address. The module is proposed whole, where the words would give one byte less.
TEST_F(TuneWindow, ATuneFileLyingRawIsProposedWholeAndToldWhereItWillLoad) {
    const Bytes file = tuneFile(tune);
    const Bytes& module = tune.module;
    Bytes image = noise(0x20000, 5);
    const std::size_t at = 0x10000 + 0x3001; // the header; the module 6 bytes on
    std::copy(file.begin(), file.end(), image.begin() + static_cast<long>(at));
    loadImageBytes(image);
    const std::int64_t first = static_cast<std::int64_t>(at) + 6;

    // The header's words lie 5 and 3 bytes before the signature: a CMC 2.1aTR entry reads them,
    // and they give the module after its first byte; the pick proposes the module whole.
    pick(form->cmc2, first + 1);
    EXPECT_EQ(form->Label5->text(), QString::number(module.size() - 1));
    EXPECT_EQ(form->Edit->maskedText().trimmed().toLongLong(),
              static_cast<long long>(module.size()));
    EXPECT_EQ(form->selpos, first);

    pick(form->cmc1, first);
    EXPECT_EQ(form->Edit->maskedText().trimmed().toLongLong(),
              static_cast<long long>(module.size()));
    EXPECT_EQ(form->Label5->text(), QString::number(wordsLength(image, first)));
    // SAVE asks first, as the module was made for another address: saved for its own, the file
    // is the tune file itself.
    dialogs->answers.push_back(0);
    saveAs(dir / "tune.xex");
    ASSERT_EQ(dialogs->questions.size(), 1);
    EXPECT_TRUE(dialogs->questions.constFirst().startsWith("This CMC module was made for " +
                                                           hex(kTuneAt) + "."))
        << dialogs->questions.constFirst().toStdString();
    EXPECT_TRUE(readFile(dir / "tune.xex") == file);

    // Where it lies: the offset within its 64 KiB bank.
    const QString tip = entryData(first, Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.startsWith("CMC module made for " + hex(kTuneAt) + ", ")) << tip.toStdString();
    EXPECT_TRUE(tip.endsWith("; saved here as " + hex(first & 0xFFFF))) << tip.toStdString();
}

// A program file archived short: its tune's last pattern is not all there. The tooltip says so
// before anyone saves the broken rip.
TEST_F(TuneWindow, AnIncompleteTuneIsToldSo) {
    const Bytes code(100, 0xEA);
    Bytes file = loadFile(0x2000, code);
    const Bytes cut(tune.module.begin(), tune.module.end() - 2);
    const Bytes segment = loadFile(kTuneAt, cut);
    file.insert(file.end(), segment.begin() + 2, segment.end()); // no second FF FF
    writeFile(dir / "short.xex", file);
    load(dir / "short.xex");
    click(form->cmc1);
    click(form->B_sear);
    ASSERT_EQ(form->List1->count(), 1);
    const QString tip = entryData(form->List1->position(0), Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.startsWith(
        QString("CMC module made for %1, %2 bytes").arg(hex(kTuneAt)).arg(cut.size())))
        << tip.toStdString();
    EXPECT_TRUE(tip.contains("; incomplete: the song plays pattern 3, not all here"))
        << tip.toStdString();
}

// A tune file whose segment holds bytes after the module's last pattern: the file says how long
// the tune is, and that is what is proposed, on either entry, from the module's first byte.
TEST_F(TuneWindow, ARawTuneFileIsProposedAsLongAsItsHeaderSays) {
    Bytes segment = tune.module;
    segment.resize(segment.size() + 40, 0x00);
    const Bytes file = loadFile(kTuneAt, segment);
    Bytes image = noise(0x20000, 6);
    const std::size_t at = 0x10000 + 0x2001;
    std::copy(file.begin(), file.end(), image.begin() + static_cast<long>(at));
    loadImageBytes(image);
    const std::int64_t first = static_cast<std::int64_t>(at) + 6;
    const auto length = static_cast<long long>(segment.size());

    pick(form->cmc2, first + 1);
    EXPECT_EQ(form->Edit->maskedText().trimmed().toLongLong(), length);
    EXPECT_EQ(form->selpos, first);
    pick(form->cmc1, first);
    EXPECT_EQ(form->Edit->maskedText().trimmed().toLongLong(), length);
}

// The replay routine holds the signature in its text, and no module: the entry says whose text
// it is, or, once the routine is no longer one (its jump table broken), only that no module is
// there.
TEST_F(TuneWindow, AnEntryWithoutAModuleIsMutedAndSaysSo) {
    constexpr std::uint16_t kRoutineAt = 0x0500;
    const RoutineWithText routine = routineWithText(kRoutineAt);
    const Bytes player = loadFile(kRoutineAt, routine.bytes); // the routine's program file
    Bytes broken = player;
    broken[6 + 3] = 0xEA; // PLAYER+3 no longer jumps to song start
    const auto position = static_cast<std::int64_t>(6 + routine.text);
    struct Case {
        const Bytes& image;
        QString tip;
    };
    const Case cases[] = {
        {player, "CMC replay routine at " + hex(kRoutineAt)},
        {broken, "The \"cmc \" signature lies here, but no CMC module does"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tip.toStdString());
        loadImageBytes(c.image);
        click(form->cmc1);
        click(form->B_sear);
        ASSERT_EQ(entries(), QStringList{QString::number(position)});
        EXPECT_EQ(entryData(position, Qt::ToolTipRole).toString(), c.tip);
        const QVariant muted = entryData(position, Qt::ForegroundRole);
        ASSERT_TRUE(muted.isValid());
        EXPECT_EQ(muted.value<QBrush>().color(),
                  form->List1->palette().color(QPalette::Disabled, QPalette::Text));

        // Without a module the words before the position propose the length, as always.
        clickEntry(0);
        EXPECT_EQ(form->Label5->text(), QString::number(wordsLength(c.image, position)));
    }
}

// A module whose text holds no signature is listed by both CMC formats at its first byte, found by
// its structure; its tooltip tells the text it has, or that it was overwritten, and a pick
// selects it whole.
TEST_F(TuneWindow, AModuleWithoutASignatureIsListedAndToldByItsText) {
    struct Case {
        Text text;
        QString told;
    };
    const Case cases[] = {
        {Text::EndBytes, "; text overwritten"},
        {Text::Zeros, "; text overwritten"},
        {Text::CmcPlus, "; text \"CMC+ datafile\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told.toStdString());
        const PlacedTune t{
            kTuneAt, makeModule({kShortPattern, {note(5), kEnd}}, {{0, 1}}, kTuneAt, {c.text})};
        Bytes image = noise(0x10000, 9);
        std::copy(t.module.begin(), t.module.end(), image.begin() + kTuneAt);
        loadImageBytes(image);
        for (QRadioButton* format : {form->cmc1, form->cmc2}) {
            pick(format, kTuneAt);
            EXPECT_EQ(entries(), QStringList{QString::number(kTuneAt)});
            const QString tip = entryData(kTuneAt, Qt::ToolTipRole).toString();
            EXPECT_TRUE(tip.startsWith(
                QString("CMC module made for %1, %2 bytes").arg(hex(kTuneAt)).arg(t.module.size())))
                << tip.toStdString();
            EXPECT_TRUE(tip.contains(c.told)) << tip.toStdString();
            EXPECT_EQ(form->selpos, kTuneAt);
            EXPECT_EQ(form->Edit->maskedText().trimmed().toLongLong(),
                      static_cast<long long>(t.module.size()));
        }
    }
}

// A pick tells each song's length in the song field's tooltip, and puts the first song that
// sounds in the field: here the first ends at once, the second plays a row and stops, the third
// plays a row and comes back at the editor's $EF in the last row. A row is 64 rows at tempo 6:
// 384 frames of 312 scanlines of 114 cycles of the PAL clock's 1,773,447 a second.
TEST_F(TuneWindow, APickTellsTheSongsLengthsAndStartsAtOneThatSounds) {
    const PlacedTune songs{
        kTuneAt, makeModule({kShortPattern, kShortPattern}, {{0xEF}, {0}, {0x8F}, {1}}, kTuneAt)};
    writeFile(dir / "memory.sav", dumpWith({songs}));
    load(dir / "memory.sav");
    retype(form->edsong, "1");
    pick(form->cmc1, kTuneAt);
    EXPECT_EQ(form->edsong->maskedText().trimmed(), "2");
    const QStringList tip = form->edsong->toolTip().split('\n');
    ASSERT_EQ(tip.size(), 4) << tip.join('|').toStdString();
    EXPECT_EQ(tip[1], "Song 1: 00:00, then again from where it loops");
    EXPECT_EQ(tip[2], "Song 2: 00:07.701");
    EXPECT_EQ(tip[3], "Song 3: 00:07.701, then again from where it loops");
}

} // namespace
} // namespace zebrin::test
