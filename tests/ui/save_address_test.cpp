// SAVE of a module that lies elsewhere than the address it was made for: the window asks which
// address to save it for, and the first save after a load proposes a name of the file and the
// tune's address.
#include "WindowFixture.h"

#include "ModuleMaker.h"

namespace zebrin::test {
namespace {

namespace fs = std::filesystem;

class SaveAddress : public WindowTest {
protected:
    // A file of no kind the window knows (64 KiB of memory and more bytes after it) with the
    // module at the offset of its address: the window skips the 64 bytes of a header, so the
    // module is listed 64 before its address.
    void loadRawImage(const std::string& name) {
        Bytes image = memoryWith({tune});
        image.resize(image.size() + 100, 0x00);
        writeFile(dir / name, image);
        load(dir / name);
    }

    void pickModule() {
        click(form->cmc1);
        click(form->B_sear);
        const int row = static_cast<int>(entries().indexOf(QString::number(kListed)));
        ASSERT_GE(row, 0) << entries().join(",").toStdString();
        scrollToEntry(row);
        clickEntry(row);
    }

    const PlacedTune tune{0x5000,
                          makeModule({kShortPattern, {note(3), pause(8), kEnd}}, {{0, 1}}, 0x5000)};
    const Bytes& module = tune.module;
    static constexpr std::int64_t kListed = 0x5000 - 64;
};

TEST_F(SaveAddress, AModuleMadeForAnotherAddressIsSavedForTheOneChosen) {
    loadRawImage("game.ram");
    pickModule();
    ASSERT_NO_FATAL_FAILURE();
    EXPECT_EQ(form->Edit->maskedText().trimmed().toLongLong(),
              static_cast<long long>(module.size()));

    const Bytes forHere = loadFile(0x4FC0, module);
    struct Case {
        const char* what;
        int answer;
        std::optional<Bytes> saved; // nothing: no file, and no save dialog
    };
    const Case cases[] = {
        {"for its own address", 0, tuneFile(tune)},
        {"for where it lies", 1, forHere},
        {"cancelled", 2, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs->questions.clear();
        dialogs->answers = {c.answer};
        const int dialogsBefore = dialogs->saveCalls;
        const fs::path target = dir / (std::string(c.what) + ".xex");
        dialogs->saveNames = {QString::fromStdString(target.string())};
        click(form->B_SAVE);
        ASSERT_EQ(dialogs->questions.size(), 1);
        EXPECT_EQ(dialogs->questions.constFirst(),
                  "This CMC module was made for $5000. Saved for $4FC0 it will not play.");
        EXPECT_EQ(dialogs->questionButtons.constFirst(),
                  QStringList({"Save for $5000", "Save for $4FC0", "Cancel"}));
        EXPECT_EQ(dialogs->saveCalls - dialogsBefore, c.saved ? 1 : 0);
        EXPECT_EQ(fs::exists(target), c.saved.has_value());
        if (c.saved && fs::exists(target)) {
            EXPECT_TRUE(readFile(target) == *c.saved);
        }
        EXPECT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
    }

    // The CMC 2.1aTR entry, one byte into the module, picks the module whole too: SAVE asks
    // the same, and never writes the module cut at its first byte.
    dialogs->questions.clear();
    click(form->cmc2);
    click(form->B_sear);
    const int row = static_cast<int>(entries().indexOf(QString::number(kListed + 1)));
    ASSERT_GE(row, 0);
    scrollToEntry(row);
    clickEntry(row);
    EXPECT_EQ(form->selpos, kListed);
    dialogs->answers = {0};
    dialogs->saveNames = {QString::fromStdString((dir / "from-one-on.xex").string())};
    click(form->B_SAVE);
    ASSERT_EQ(dialogs->questions.size(), 1);
    EXPECT_TRUE(readFile(dir / "from-one-on.xex") == tuneFile(tune));
}

// The tooltip tells the address the module was made for, from where the file says it lay.
TEST_F(SaveAddress, TheTooltipTellsTheModulesOwnAddress) {
    loadRawImage("game.ram");
    click(form->cmc1);
    click(form->B_sear);
    const int row = static_cast<int>(entries().indexOf(QString::number(kListed)));
    ASSERT_GE(row, 0);
    const QString tip =
        form->List1->model()->data(form->List1->model()->index(row, 0), Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.startsWith("CMC module made for $5000,")) << tip.toStdString();
    EXPECT_TRUE(tip.endsWith("; saved here as $4FC0")) << tip.toStdString();
}

TEST_F(SaveAddress, TheFirstSaveAfterALoadProposesTheFilesNameAndTheAddress) {
    loadRawImage("game.ram.gz.not"); // only a last ".gz" is taken off before the extension
    pickModule();
    ASSERT_NO_FATAL_FAILURE();
    dialogs->answers = {0, 0};
    dialogs->saveNames = {std::nullopt, std::nullopt};
    click(form->B_SAVE);
    click(form->B_SAVE);
    const QString folder = QString::fromStdString(dir.path().string());
    ASSERT_EQ(dialogs->saveProposals.size(), 2);
    EXPECT_EQ(dialogs->saveProposals[0], folder + "/game.ram.gz-5000.cmc");
    EXPECT_EQ(dialogs->saveProposals[1], "") << "afterwards the last name chosen";

    // A new load proposes again, for the address the user saves for.
    loadRawImage("state.a8s.gz");
    pickModule();
    ASSERT_NO_FATAL_FAILURE();
    dialogs->answers = {1};
    dialogs->saveNames = {std::nullopt};
    click(form->B_SAVE);
    ASSERT_EQ(dialogs->saveProposals.size(), 3);
    EXPECT_EQ(dialogs->saveProposals[2], folder + "/state-4FC0.cmc");
}

// The proposed name: the folder last saved to once there is one, the address once where the
// file's name holds it already, none for a stretch without a module.
TEST_F(SaveAddress, TheProposalFollowsTheLastFolderAndTheEntry) {
    loadRawImage("game-5000.bin");
    pickModule();
    ASSERT_NO_FATAL_FAILURE();
    fs::create_directories(dir / "tunes");
    dialogs->answers = {0};
    dialogs->saveNames = {QString::fromStdString((dir / "tunes" / "first.xex").string())};
    click(form->B_SAVE);
    ASSERT_TRUE(fs::exists(dir / "tunes" / "first.xex"));
    ASSERT_EQ(dialogs->saveProposals.size(), 1);
    const QString folder = QString::fromStdString(dir.path().string());
    EXPECT_EQ(dialogs->saveProposals[0], folder + "/game-5000.cmc");

    // After a new load, the folder saved to; a cancelled save chooses none.
    loadRawImage("other.bin");
    pickModule();
    ASSERT_NO_FATAL_FAILURE();
    dialogs->answers = {0};
    dialogs->saveNames = {std::nullopt};
    click(form->B_SAVE);
    ASSERT_EQ(dialogs->saveProposals.size(), 2);
    EXPECT_EQ(dialogs->saveProposals[1], folder + "/tunes/other-5000.cmc");

    // An entry where no module lies, added by hand: the file's name alone.
    loadRawImage("plain.bin");
    form->edit3->setMaskedText("100");
    click(form->b_add);
    ASSERT_EQ(entries(), QStringList{"100"});
    clickEntry(0);
    dialogs->saveNames = {std::nullopt};
    click(form->B_SAVE);
    ASSERT_EQ(dialogs->saveProposals.size(), 3);
    EXPECT_EQ(dialogs->saveProposals[2], folder + "/tunes/plain.cmc")
        << dialogs->saveProposals[2].toStdString();
}

// A proposal the user keeps is saved under the bytes it came from: a name not valid in the
// system's encoding (Latin-1's é) is not the name the dialog could show, and a name of the
// longest length is cut, as the scanner cuts it, with the address kept.
TEST_F(SaveAddress, AKeptProposalIsSavedUnderItsOwnBytes) {
    struct Case {
        std::string loaded, saved;
    };
    const Case cases[] = {
        {"caf\xe9.bin", "caf\xe9-5000.cmc"},
        {std::string(251, 'n') + ".bin", std::string(246, 'n') + "-5000.cmc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved.size());
        // Loaded by its bytes, as the system's open dialog gives a name it cannot show.
        Bytes image = memoryWith({tune});
        image.resize(image.size() + 100, 0x00);
        writeFile(dir / c.loaded, image);
        form->loadFile(dir / c.loaded);
        pickModule();
        ASSERT_NO_FATAL_FAILURE();
        dialogs->answers = {0};
        dialogs->saveNames = {FakeDialogs::kKeepProposal};
        click(form->B_SAVE);
        EXPECT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
        EXPECT_TRUE(fs::exists(dir / c.saved));
        if (fs::exists(dir / c.saved)) {
            EXPECT_TRUE(readFile(dir / c.saved) == tuneFile(tune));
        }
    }
}

} // namespace
} // namespace zebrin::test
