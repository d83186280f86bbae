// The window on tunes of the CMC family's members: the tooltip names the member and a rate of its
// own, SAVE proposes the member's extension, and the FASTPLAY field gives the rate where nothing
// in the image tells.
#include "WindowFixture.h"

#include "ModuleMaker.h"
#include "RoutineMaker.h"
#include "TestFiles.h"

namespace zebrin::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t kTuneAt = 0x5000, kRoutineAt = 0x2000;

const PlacedTune& plainTune() {
    static const PlacedTune tune{kTuneAt,
                                 makeModule({kShortPattern, kShortPattern}, {{0, 1}}, kTuneAt)};
    return tune;
}

// Both patterns hold 48 rows, then the end byte.
const PlacedTune& threeQuarterTune() {
    static const PlacedTune tune{
        kTuneAt, makeModule({{0x03, note(1), pause(47), kEnd}, {note(2), pause(47), kEnd}},
                            {{0, 1}}, kTuneAt)};
    return tune;
}

class VariantWindow : public WindowTest {
protected:
    // Loads `file`, searches and picks the tune's entry; its tooltip.
    QString pick(const fs::path& file) {
        load(file);
        click(form->cmc1);
        click(form->B_sear);
        for (int row = 0; row < form->List1->count(); ++row) {
            const QString tip = toolTipOf(row);
            if (tip.contains(" module made for ")) {
                clickEntry(row);
                return tip;
            }
        }
        ADD_FAILURE() << "no tune listed";
        return {};
    }

    QString toolTipOf(int row) const {
        return form->List1->model()
            ->data(form->List1->model()->index(row, 0), Qt::ToolTipRole)
            .toString();
    }

    QString pickedToolTip() const { return toolTipOf(form->List1->firstSelected()); }

    // The name SAVE proposes, for the module's own address where it asks, the dialog then
    // cancelled.
    std::string proposedName() {
        dialogs->answers = {0};
        const qsizetype before = dialogs->saveProposals.size();
        click(form->B_SAVE);
        if (dialogs->saveProposals.size() != before + 1)
            return "(none)";
        return fs::path(dialogs->saveProposals.back().toStdString()).filename().string();
    }
};

TEST_F(VariantWindow, ACm3TuneIsToldAndSavedAsOne) {
    writeFile(dir / "game.sav", dumpWith({threeQuarterTune()}));
    const QString tip = pick(dir / "game.sav");
    EXPECT_TRUE(tip.startsWith("CM3 module made for $5000, ")) << tip.toStdString();
    EXPECT_EQ(proposedName(), "game-5000.cm3");
}

TEST_F(VariantWindow, TheRateFieldGivesTheRateWhereNothingTells) {
    writeFile(dir / "game.sav",
              dumpWith({plainTune(), {kRoutineAt, makeReplayRoutine(kRoutineAt)}}));
    struct Case {
        const char* typed;
        const char* told; // how the tooltip starts
        bool rateTold;    // "; played every N scanlines"
        const char* name;
        bool accepted;
    };
    const Case cases[] = {
        {"", "CMC module made for $5000, ", false, "game-5000.cmc", true},
        {"156", "DMC module made for $5000, ", false, "game-5000.dmc", true},
        {"104", "CMC module made for $5000, ", true, "game-5000.cmc", true},
        {"312", "CMC module made for $5000, ", true, "game-5000.cmc", true},
        {"1", "CMC module made for $5000, ", true, "game-5000.cmc", true},
        {"0", "CMC module made for $5000, ", false, "game-5000.cmc", false},
        {"313", "CMC module made for $5000, ", false, "game-5000.cmc", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        form->edfast->setMaskedText(QString::fromLatin1(c.typed));
        EXPECT_EQ(form->edfast->textColor() == QColor(255, 0, 0), !c.accepted);
        const QString tip = pick(dir / "game.sav");
        EXPECT_TRUE(tip.startsWith(c.told)) << tip.toStdString();
        EXPECT_EQ(tip.contains(QStringLiteral("; played every %1 scanlines").arg(c.typed)),
                  c.rateTold)
            << tip.toStdString();
        EXPECT_EQ(proposedName(), c.name);
    }
    // Given after the pick, the rate holds for the tune picked.
    form->edfast->setMaskedText({});
    pick(dir / "game.sav");
    form->edfast->setMaskedText(QStringLiteral("156"));
    EXPECT_TRUE(pickedToolTip().startsWith("DMC module made for")) << pickedToolTip().toStdString();
    EXPECT_EQ(proposedName(), "game-5000.dmc");
}

// The loaded SAP file's tags reach the tune: its STEREO makes it CMS, its FASTPLAY stands against
// the field's.
TEST_F(VariantWindow, ASapFilesTagsTellItsTune) {
    const PlacedTune routine{kRoutineAt, makeReplayRoutine(kRoutineAt)};
    struct Case {
        std::vector<std::string> tags;
        const char* told;
        const char* name;
    };
    const Case cases[] = {
        {{"STEREO"}, "CMS module made for $5000, ", "music-5000.cms"},
        {{"FASTPLAY 156"}, "DMC module made for $5000, ", "music-5000.dmc"},
        {{"FASTPLAY 78"}, "CMC module made for $5000, ", "music-5000.cmc"},
    };
    form->edfast->setMaskedText(QStringLiteral("104"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tags.front());
        // Names long enough to put the module past the 64 bytes the window skips.
        std::vector<std::string> tags = {"AUTHOR \"Grzegorz Kwiatek (Greg)\"",
                                         "NAME \"Expression Hard\""};
        tags.insert(tags.end(), c.tags.begin(), c.tags.end());
        writeFile(dir / "music.sap", sapFileWith(tags, plainTune(), routine));
        const QString tip = pick(dir / "music.sap");
        EXPECT_TRUE(tip.startsWith(c.told)) << tip.toStdString();
        EXPECT_FALSE(tip.contains("104")) << tip.toStdString();
        EXPECT_EQ(tip.contains("; played every 78 scanlines"), c.tags.front() == "FASTPLAY 78")
            << tip.toStdString();
        EXPECT_EQ(proposedName(), c.name);
    }
}

// The archive's SAP files whose modules carry no signature (CMS's screen codes, texts a program
// overwrote, one split over segments): the window lists each, tells its member and address, and
// proposes its file name, as zebrin-scan names it.
TEST_F(VariantWindow, TheArchivesModulesWithoutASignatureAreListedAndNamed) {
    const auto family = fixturesDir("cmc-family");
    if (!family)
        GTEST_SKIP() << "the archive's SAP files of the CMC family (cmc-family/) are not here";
    struct Case {
        const char* file;
        const char* told;
        const char* name;
    };
    const Case cases[] = {
        {"asma__Composers__Pesout_Marek__Golden_Axe.sap", "CMS module made for $8000, ",
         "asma__Composers__Pesout_Marek__Golden_Axe-8000.cms"},
        {"asma__Composers__Bienias_Adam__Zdzisio_1.sap", "CMC module made for $0400, ",
         "asma__Composers__Bienias_Adam__Zdzisio_1-0400.cmc"},
        {"asma__Composers__Bryla_Krzysztof__Ray_of_Hope_Display_List.sap",
         "CMC module made for $7000, ",
         "asma__Composers__Bryla_Krzysztof__Ray_of_Hope_Display_List-7000.cmc"},
        // Split over three segments, up to its routine at PLAYER $45CD: $8CD bytes.
        {"asma__Composers__Galinski_Adrian__Midnight.sap", "CMC module made for $3D00, 2253 bytes",
         "asma__Composers__Galinski_Adrian__Midnight-3D00.cmc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString tip = pick(*family / "saps" / c.file);
        EXPECT_TRUE(tip.startsWith(c.told)) << tip.toStdString();
        EXPECT_EQ(proposedName(), c.name);
    }
}

} // namespace
} // namespace zebrin::test
