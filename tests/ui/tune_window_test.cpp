// Real tunes through the window: a click on a listed position proposes the length that ends at
// the module's last byte, SAVE right after it writes the tune whole, and the list tells the
// entries that hold a tune from those that do not.
#include "WindowFixture.h"

#include <QRegularExpression>

#include <cstdio>
#include <random>

namespace zebrin::test {
namespace {

namespace fs = std::filesystem;

class TuneWindow : public WindowTest {
protected:
    void SetUp() override {
        const auto fixtures = fixturesDir();
        if (!fixtures)
            GTEST_SKIP() << "the real tunes are not here";
        tunes = *fixtures / "tunes";
        players = *fixtures / "players";
    }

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

    // The length the words 5 and 3 bytes before a position give.
    std::int64_t wordsLength(std::int64_t p) const {
        const Bytes& m = form->loaded;
        const auto word = [&](std::int64_t at) {
            return m[static_cast<std::size_t>(at)] | m[static_cast<std::size_t>(at) + 1] << 8;
        };
        return word(p - 3) - word(p - 5);
    }

    fs::path tunes, players;
};

constexpr const char* kTune = "millfork_echo.cmc"; // $A000-$AAA5

// In a memory dump nothing before a module tells its length: the module itself does.
TEST_F(TuneWindow, AClickProposesTheModuleAndSaveWritesItWhole) {
    const Bytes tuneFile = readFile(tunes / kTune);
    const std::size_t address = tuneFile[2] | tuneFile[3] << 8;
    const Bytes module(tuneFile.begin() + 6, tuneFile.end());
    Bytes memory = noise(0x10000, 3);
    std::copy(module.begin(), module.end(), memory.begin() + static_cast<long>(address));
    loadImageBytes(memory);

    struct Case {
        const char* what;
        QRadioButton* format;
        std::int64_t position;
        Bytes saved; // the file SAVE writes right after the click
    };
    Bytes withoutFirst = {0xFF, 0xFF, tuneFile[2], tuneFile[3], tuneFile[4], tuneFile[5]};
    withoutFirst[2] += 1; // one byte later, one byte fewer
    withoutFirst.insert(withoutFirst.end(), module.begin() + 1, module.end());
    const Case cases[] = {
        {"a CMC 2.0 entry: the module's first byte", form->cmc1, static_cast<std::int64_t>(address),
         tuneFile},
        {"a CMC 2.1aTR entry: one past it", form->cmc2, static_cast<std::int64_t>(address) + 1,
         withoutFirst},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pick(c.format, c.position);
        EXPECT_EQ(form->selpos, c.position);
        EXPECT_EQ(form->Edit->maskedText().trimmed().toLongLong(),
                  static_cast<long long>(c.saved.size() - 6));
        EXPECT_EQ(form->Label5->text(), QString::number(wordsLength(c.position)))
            << "the words' length is still shown";
        saveAs(dir / "tune.xex");
        EXPECT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
        EXPECT_TRUE(readFile(dir / "tune.xex") == c.saved) << "the tune's own bytes";

        // Saved where it was made for: the tooltip describes it and adds nothing.
        const QString tip = entryData(c.position, Qt::ToolTipRole).toString();
        EXPECT_TRUE(tip.startsWith(QString("CMC module made for $A000, %1 bytes, tempo %2, ")
                                       .arg(module.size())
                                       .arg(module[0x13])))
            << tip.toStdString();
        // A CMC 2.1aTR entry lies one byte into the module: the tooltip says which one saves it.
        const QString whole = c.format == form->cmc2 ? "; the CMC 2.0 entry saves it whole" : "";
        EXPECT_TRUE(QRegularExpression("^[^;]*, \\d+ patterns?, \\d+ songs?" +
                                       QRegularExpression::escape(whole) + "$")
                        .match(tip)
                        .hasMatch())
            << tip.toStdString();
        EXPECT_TRUE(dialogs->questions.isEmpty()) << "saved where it was made for: no question";
        EXPECT_FALSE(entryData(c.position, Qt::ForegroundRole).isValid())
            << "a tune is drawn as any entry";
    }
}

// A tune file kept raw in a larger image: its header lies before it, at an offset that is not
// its address. The module is proposed whole, where the words would give one byte less.
TEST_F(TuneWindow, ATuneFileLyingRawIsProposedWholeAndToldWhereItWillLoad) {
    const Bytes tuneFile = readFile(tunes / kTune);
    const Bytes module(tuneFile.begin() + 6, tuneFile.end());
    Bytes image = noise(0x20000, 5);
    const std::size_t at = 0x10000 + 0x3001; // the header; the module 6 bytes on
    std::copy(tuneFile.begin(), tuneFile.end(), image.begin() + static_cast<long>(at));
    loadImageBytes(image);
    const std::int64_t first = static_cast<std::int64_t>(at) + 6;

    // The header's words lie 5 and 3 bytes before the signature: a CMC 2.1aTR entry reads them,
    // and they give the module after its first byte, which is what is proposed there too.
    pick(form->cmc2, first + 1);
    EXPECT_EQ(form->Label5->text(), QString::number(module.size() - 1));
    EXPECT_EQ(form->Edit->maskedText().trimmed().toLongLong(),
              static_cast<long long>(module.size() - 1));

    pick(form->cmc1, first);
    EXPECT_EQ(form->Edit->maskedText().trimmed().toLongLong(),
              static_cast<long long>(module.size()));
    EXPECT_EQ(form->Label5->text(), QString::number(wordsLength(first)));
    // SAVE asks first, as the module was made for another address: saved for its own, the file
    // is the tune file itself.
    dialogs->answers.push_back(0);
    saveAs(dir / "tune.xex");
    ASSERT_EQ(dialogs->questions.size(), 1);
    EXPECT_TRUE(dialogs->questions.constFirst().startsWith("This CMC module was made for $A000."))
        << dialogs->questions.constFirst().toStdString();
    EXPECT_TRUE(readFile(dir / "tune.xex") == tuneFile);

    const QString tip = entryData(first, Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.startsWith("CMC module made for $A000, ")) << tip.toStdString();
    EXPECT_TRUE(tip.endsWith(QString("; saved here as $%1")
                                 .arg(first & 0xFFFF, 4, 16, QChar('0'))
                                 .toUpper()
                                 .replace("SAVED HERE AS", "saved here as")))
        << tip.toStdString();
}

// A tune file whose segment holds bytes after the module's last pattern: the file says how long
// the tune is, and that is what is proposed, on either entry.
TEST_F(TuneWindow, ARawTuneFileIsProposedAsLongAsItsHeaderSays) {
    Bytes tuneFile = readFile(tunes / kTune);
    const Bytes extra(40, 0x00);
    tuneFile.insert(tuneFile.end(), extra.begin(), extra.end());
    const std::size_t end = (tuneFile[4] | tuneFile[5] << 8) + extra.size();
    tuneFile[4] = static_cast<std::uint8_t>(end);
    tuneFile[5] = static_cast<std::uint8_t>(end >> 8);
    const auto segment = static_cast<long long>(tuneFile.size() - 6);
    Bytes image = noise(0x20000, 6);
    const std::size_t at = 0x10000 + 0x2001;
    std::copy(tuneFile.begin(), tuneFile.end(), image.begin() + static_cast<long>(at));
    loadImageBytes(image);
    const std::int64_t first = static_cast<std::int64_t>(at) + 6;

    pick(form->cmc2, first + 1);
    EXPECT_EQ(form->Edit->maskedText().trimmed().toLongLong(), segment - 1);
    pick(form->cmc1, first);
    EXPECT_EQ(form->Edit->maskedText().trimmed().toLongLong(), segment);
}

// The replay routine holds the signature in its text, and no module: the entry says whose text
// it is, or, once the routine is no longer one (its jump table broken), only that no module is
// there.
TEST_F(TuneWindow, AnEntryWithoutAModuleIsMutedAndSaysSo) {
    const Bytes player = readFile(players / "wudsn-jhv2002_devil-main-cmc-replay0500.prg");
    Bytes broken = player;
    broken[6 + 3] = 0xEA; // PLAYER+3 no longer jumps to song start
    struct Case {
        const Bytes& image;
        const char* tip;
    };
    const Case cases[] = {
        {player, "CMC replay routine at $0500"},
        {broken, "The \"cmc \" signature lies here, but no CMC module does"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tip);
        loadImageBytes(c.image);
        click(form->cmc1);
        click(form->B_sear);
        ASSERT_EQ(entries().size(), 1);
        const std::int64_t position = entries().constFirst().toLongLong();
        EXPECT_EQ(entryData(position, Qt::ToolTipRole).toString(), c.tip);
        const QVariant muted = entryData(position, Qt::ForegroundRole);
        ASSERT_TRUE(muted.isValid());
        EXPECT_EQ(muted.value<QBrush>().color(),
                  form->List1->palette().color(QPalette::Disabled, QPalette::Text));

        // Without a module the words before the position propose the length, as always.
        clickEntry(0);
        EXPECT_EQ(form->Label5->text(), QString::number(wordsLength(position)));
    }
}

} // namespace
} // namespace zebrin::test
