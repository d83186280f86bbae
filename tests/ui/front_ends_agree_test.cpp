// The window and zebrin-scan on the same files: the entries listed, the module each tells of (its
// address, length and member of the CMC family), the song length picked, the name a tune is saved
// under, and why a file cannot be read. Each is held to what the test placed too, so that both
// agreeing on a wrong answer fails.
#include "ModuleMaker.h"
#include "RoutineMaker.h"
#include "WindowFixture.h"
#include "scan/ScanProcess.h"

#include <QRegularExpression>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <map>
#include <optional>

namespace zebrin::test {
namespace {

namespace fs = std::filesystem;

// What the window skips of a file whose content tells nothing of where its bytes lay, or that is a
// dump after a header of this size; every such file here is longer than that.
constexpr std::int64_t kHeader = 64;

// A module as the test put it in a file: where its first byte lies (in the file unpacked), and
// the tune, whose address is the one it is made for.
struct Placed {
    std::int64_t offset = 0;
    PlacedTune tune;
};

struct Kind {
    const char* name;
    const char* stem; // what the file's name gives its tunes' names
    Bytes file;
    std::vector<Placed> tunes; // in file order
    // What its tunes are, as the tooltip names them, and their files' extension.
    std::string variant = "CMC";
    std::string extension = ".cmc";
    // The bytes the window skips: none where the file tells where each byte lay, a header's
    // where nothing does or a dump follows one.
    std::int64_t skipped = 0;
};

// Appends a binary load segment (start, end, bytes) without the FF FF marker; returns where its
// bytes start in the file.
std::int64_t addSegment(Bytes& file, std::uint16_t address, const Bytes& bytes) {
    test::addSegment(file, address, bytes, 0, bytes.size());
    return static_cast<std::int64_t>(file.size() - bytes.size());
}

// `head`, then a segment of each tune and one of the replay routine at `routineAt`.
Kind loadFileKind(const char* name, const char* stem, Bytes head, std::uint16_t routineAt) {
    Kind k{name, stem, std::move(head), {}};
    for (const PlacedTune& t : {firstTune(), secondTune()})
        k.tunes.push_back({addSegment(k.file, t.address, t.module), t});
    addSegment(k.file, routineAt, makeReplayRoutine(routineAt));
    return k;
}

// A program file: code at $2000 first, so that the tunes lie past the window's 64 bytes.
Kind programKind(const char* name, const char* stem) {
    Bytes head = {0xFF, 0xFF};
    Bytes code(0x180, 0xEA);
    code.back() = 0x60;
    addSegment(head, 0x2000, code);
    return loadFileKind(name, stem, std::move(head), 0x3000);
}

// `rate`: the FASTPLAY line, if any.
Kind sapKind(const char* name, const char* stem, const std::string& rate = {}) {
    const std::string text = "SAP\r\nAUTHOR \"<?>\"\r\nNAME \"<?>\"\r\nDATE \"<?>\"\r\nTYPE C\r\n" +
                             rate + "PLAYER 0500\r\nMUSIC " + hex4(firstTune().address) + "\r\n";
    Bytes head(text.begin(), text.end());
    head.insert(head.end(), {0xFF, 0xFF});
    return loadFileKind(name, stem, std::move(head), 0x0500);
}

// A tune whose patterns hold 48 rows each: CM3's.
const PlacedTune& threeQuarterTune() {
    static const PlacedTune tune{
        0x6000, makeModule({{note(1), pause(47), kEnd}, {0x02, note(2), pause(47), kEnd}}, {{0, 1}},
                           0x6000)};
    return tune;
}

// Another tune for $5000, shorter than the first, for a file that holds two for one address.
const PlacedTune& otherTuneFor5000() {
    static const PlacedTune tune{0x5000, makeModule({kShortPattern}, {{0}}, 0x5000)};
    return tune;
}

// Modules whose text carries no signature, found by their structure: one whose text a program
// overwrote, and a stereo CMS module.
const PlacedTune& overwrittenTune() {
    static const PlacedTune tune{
        0x6000, makeModule({kShortPattern, {note(3), kEnd}}, {{0, 1}}, 0x6000, {Text::EndBytes})};
    return tune;
}
const PlacedTune& stereoTune() {
    static const PlacedTune tune{0x7000, makeModule({kShortPattern, {note(3), kEnd}},
                                                    {{0, 1, 0xFF, 1, 0xFF, 0}}, 0x7000,
                                                    {Text::DoubleScmc, true})};
    return tune;
}

std::vector<Kind> kinds() {
    std::vector<Kind> all;
    // Its tune lies in its first 64 bytes: a tune file is shown whole, so both list it.
    all.push_back({"tune.cmc", "tune", tuneFile(secondTune()), {{6, secondTune()}}});
    all.push_back(programKind("game.xex", "game"));
    all.push_back(sapKind("music.sap", "music"));
    // Its FASTPLAY makes its tunes DMC.
    Kind doublePlay = sapKind("double.sap", "double", "FASTPLAY 156\r\n");
    doublePlay.variant = "DMC";
    doublePlay.extension = ".dmc";
    all.push_back(std::move(doublePlay));
    Kind waltz{
        "waltz.ram", "waltz", memoryWith({threeQuarterTune()}), {{0x6000, threeQuarterTune()}}};
    waltz.variant = "CM3";
    waltz.extension = ".cm3";
    all.push_back(std::move(waltz));
    all.push_back(
        {"rip.ram", "rip", memoryWith({overwrittenTune()}), {{0x6000, overwrittenTune()}}});
    Kind stereo{"stereo.ram", "stereo", memoryWith({stereoTune()}), {{0x7000, stereoTune()}}};
    stereo.variant = "CMS";
    stereo.extension = ".cms";
    all.push_back(std::move(stereo));
    all.push_back({"memory.ram",
                   "memory",
                   memoryWith({firstTune(), secondTune()}),
                   {{0x5000, firstTune()}, {0xA000, secondTune()}}});
    Kind state{"state.sav",
               "state",
               dumpWith({firstTune(), secondTune()}),
               {{kHeader + 0x5000, firstTune()}, {kHeader + 0xA000, secondTune()}}};
    state.skipped = kHeader;
    all.push_back(std::move(state));
    // Two banks, a tune for $5000 in each.
    Kind banks{"banks.sav", "banks", dumpWith({firstTune()}), {}};
    const Bytes second = memoryWith({otherTuneFor5000()}, 12);
    banks.file.insert(banks.file.end(), second.begin(), second.end());
    banks.tunes = {{kHeader + 0x5000, firstTune()}, {kHeader + 0x15000, otherTuneFor5000()}};
    banks.skipped = kHeader;
    all.push_back(std::move(banks));
    // Nothing tells where the bytes lay: the tunes lie far from their addresses.
    Kind raw{"data.bin", "data", memoryWith({}), {}};
    raw.file.resize(0x6000);
    raw.tunes = {{0x0800, firstTune()}, {0x3100, secondTune()}};
    for (const Placed& p : raw.tunes)
        std::copy(p.tune.module.begin(), p.tune.module.end(), raw.file.begin() + p.offset);
    raw.skipped = kHeader;
    all.push_back(std::move(raw));
    // As an emulator names its state files on some systems: the ending in capitals.
    Kind packed = programKind("DEMO.XEX.GZ", "DEMO");
    packed.file = gzipped(packed.file);
    all.push_back(std::move(packed));
    return all;
}

// The window's entry for a tune: its offset after the bytes the window skips, none inside them.
std::optional<std::int64_t> entryOf(const Placed& p, std::int64_t skipped) {
    if (p.offset < skipped)
        return std::nullopt;
    return p.offset - skipped;
}

// A row of `zebrin-scan --json --extract`.
struct ScanRow {
    std::optional<std::int64_t> position;
    std::int64_t offset = 0;
    bool module = false;
    std::int64_t address = -1, length = -1;
    std::string variant;
    std::string extracted; // the file name only
};

std::vector<ScanRow> rowsIn(const std::string& json) {
    std::vector<ScanRow> rows;
    for (const nlohmann::json& r : nlohmann::json::parse(json)) {
        ScanRow row;
        if (!r.at("position").is_null())
            row.position = r.at("position").get<std::int64_t>();
        row.offset = r.at("offset").get<std::int64_t>();
        if (const nlohmann::json& m = r.at("module"); !m.is_null()) {
            row.module = true;
            row.address = m.at("address").get<std::int64_t>();
            row.length = m.at("length").get<std::int64_t>();
            row.variant = m.at("variant").get<std::string>();
        }
        if (r.at("extracted").is_string())
            row.extracted = fs::path(r.at("extracted").get<std::string>()).filename().string();
        rows.push_back(row);
    }
    return rows;
}

// What the window shows of one entry.
struct Shown {
    std::int64_t address = -1, length = -1; // as the tooltip tells them
    QString variant;
    QString toolTip;
    QString songLength; // proposed on a click
    QString proposal;   // the file name SAVE proposes
};

class FrontEndsAgree : public WindowTest {
protected:
    void loadAndSearch(const fs::path& file) {
        load(file);
        click(form->cmc1);
        click(form->B_sear);
    }

    std::vector<std::int64_t> windowPositions() const {
        std::vector<std::int64_t> positions;
        for (const QString& e : entries())
            positions.push_back(e.toLongLong());
        return positions;
    }

    // The file is loaded again for each entry: SAVE proposes a name on its first save after a
    // load only.
    Shown shownAt(const fs::path& file, int row) {
        loadAndSearch(file);
        Shown s;
        s.toolTip = form->List1->model()
                        ->data(form->List1->model()->index(row, 0), Qt::ToolTipRole)
                        .toString();
        static const QRegularExpression told(
            R"(^(CMC|CM3|CMR|DMC|CMS) module made for \$([0-9A-F]{4}), (\d+) bytes, )");
        if (const QRegularExpressionMatch m = told.match(s.toolTip); m.hasMatch()) {
            s.variant = m.captured(1);
            s.address = m.captured(2).toLongLong(nullptr, 16);
            s.length = m.captured(3).toLongLong();
        }
        clickEntry(row);
        s.songLength = form->Edit->maskedText().trimmed();
        // Where SAVE asks, the tune is saved for its own address, as the scanner extracts it;
        // the save dialog is then cancelled.
        dialogs->answers = {0};
        const qsizetype before = dialogs->saveProposals.size();
        click(form->B_SAVE);
        if (dialogs->saveProposals.size() == before + 1)
            s.proposal = QString::fromStdString(
                fs::path(dialogs->saveProposals.back().toStdString()).filename().string());
        return s;
    }

    void expectAgreement(const Kind& kind) {
        const fs::path file = dir / kind.name;
        writeFile(file, kind.file);
        const fs::path out = dir / "out";
        fs::remove_all(out);
        const Outcome scan =
            runScan(dir.path(), {"--json", "--extract", out.string(), file.string()});
        ASSERT_EQ(scan.status, 0) << scan.err;
        const std::vector<ScanRow> rows = rowsIn(scan.out);

        std::map<std::uint16_t, int> perAddress;
        std::vector<std::int64_t> truePositions;
        for (const Placed& p : kind.tunes) {
            ++perAddress[p.tune.address];
            if (const auto position = entryOf(p, kind.skipped))
                truePositions.push_back(*position);
        }

        loadAndSearch(file);
        ASSERT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
        const std::vector<std::int64_t> listed = windowPositions();
        std::vector<std::int64_t> scanned;
        for (const ScanRow& r : rows)
            if (r.position)
                scanned.push_back(*r.position);
        EXPECT_EQ(listed, scanned) << scan.out;
        EXPECT_EQ(listed, truePositions);

        std::vector<const ScanRow*> tuneRows;
        for (const ScanRow& r : rows)
            if (r.module)
                tuneRows.push_back(&r);
        ASSERT_EQ(tuneRows.size(), kind.tunes.size()) << scan.out;
        for (std::size_t k = 0; k < kind.tunes.size(); ++k) {
            const Placed& placed = kind.tunes[k];
            const ScanRow& row = *tuneRows[k];
            const auto length = static_cast<std::int64_t>(placed.tune.module.size());
            SCOPED_TRACE("the tune at offset " + std::to_string(placed.offset));
            EXPECT_EQ(row.offset, placed.offset);
            EXPECT_EQ(row.address, placed.tune.address);
            EXPECT_EQ(row.length, length);

            const std::string name = std::string(kind.stem) + '-' + hex4(placed.tune.address);
            const bool shared = perAddress[placed.tune.address] > 1;
            const std::optional<std::int64_t> position = entryOf(placed, kind.skipped);
            EXPECT_EQ(row.position, position);
            // The scanner tells two tunes for one address apart by their entries.
            EXPECT_EQ(row.extracted,
                      name +
                          (shared ? '-' + std::to_string(position.value_or(placed.offset)) : "") +
                          kind.extension);
            EXPECT_EQ(QString::fromStdString(row.variant).toUpper().toStdString(), kind.variant);
            if (!position)
                continue; // the window lists no entry inside the header it skips

            const auto at = std::find(listed.begin(), listed.end(), *position);
            ASSERT_NE(at, listed.end()) << *position;
            const int entry = static_cast<int>(at - listed.begin());
            const Shown shown = shownAt(file, entry);
            EXPECT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
            EXPECT_EQ(shown.address, row.address) << shown.toolTip.toStdString();
            EXPECT_EQ(shown.address, placed.tune.address) << shown.toolTip.toStdString();
            EXPECT_EQ(shown.length, row.length) << shown.toolTip.toStdString();
            EXPECT_EQ(shown.length, length) << shown.toolTip.toStdString();
            EXPECT_EQ(shown.variant.toStdString(), kind.variant) << shown.toolTip.toStdString();
            EXPECT_EQ(shown.songLength, QString::number(row.length));
            EXPECT_EQ(shown.songLength, QString::number(length));
            if (shared)
                EXPECT_EQ(shown.proposal.toStdString(), name + kind.extension);
            else
                EXPECT_EQ(shown.proposal.toStdString(), row.extracted);
        }
    }

    // The window's error for `file` and the scanner's, after its name.
    void expectSameRefusal(const fs::path& file) {
        const Outcome scan = runScan(dir.path(), {file.string()});
        EXPECT_EQ(scan.status, 2) << scan.err;
        const std::string prefix = "zebrin-scan: " + file.string() + ": ";
        ASSERT_TRUE(scan.err.starts_with(prefix) && scan.err.ends_with("\n")) << scan.err;
        const std::string said =
            scan.err.substr(prefix.size(), scan.err.size() - prefix.size() - 1);
        EXPECT_FALSE(said.empty());

        dialogs->errors.clear();
        load(file);
        ASSERT_EQ(dialogs->errors.size(), 1) << dialogs->errors.join(" | ").toStdString();
        // The same text; the scanner may add how its options read such a file.
        const std::string shown = dialogs->errors.front().toStdString();
        EXPECT_TRUE(said == shown || said.starts_with(shown + " (")) << said << " / " << shown;
        EXPECT_EQ(form->List1->count(), 0);
    }
};

TEST_F(FrontEndsAgree, OnTheTunesOfEachKindOfFile) {
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        expectAgreement(kind);
    }
}

// A module the file holds in several segments (the bytes of a pattern its song does not play
// dropped): the window lists it at its first byte, selects its bytes in the file, headers and all,
// and saves it as memory held it, the dropped bytes zero; the scanner extracts the same file.
TEST_F(FrontEndsAgree, OnAModuleHeldInSeveralSegments) {
    constexpr std::uint16_t kAt = 0x4000;
    const Bytes module = makeModule({kShortPattern, kShortPattern, kShortPattern, kShortPattern},
                                    {{0, 1}, {3}}, kAt);
    const SplitTune split = splitTune(module, kAt);
    // A program's code first.
    Bytes file = {0xFF, 0xFF};
    const Bytes code(0x100, 0xEA);
    addSegment(file, 0x2000, code);
    const auto shift = static_cast<std::int64_t>(file.size()) - 2;
    file.insert(file.end(), split.file.begin() + 2, split.file.end());
    const std::int64_t first = 6 + shift;
    const Bytes saved = loadFile(kAt, split.held);
    const fs::path path = dir / "split.xex";
    writeFile(path, file);

    const fs::path out = dir / "out";
    const Outcome scan = runScan(dir.path(), {"--json", "--extract", out.string(), path.string()});
    ASSERT_EQ(scan.status, 0) << scan.err;
    const std::vector<ScanRow> rows = rowsIn(scan.out);
    ASSERT_EQ(rows.size(), 1u) << scan.out;
    EXPECT_EQ(rows[0].offset, first);
    EXPECT_EQ(rows[0].address, kAt);
    EXPECT_EQ(rows[0].length, static_cast<std::int64_t>(module.size()));
    EXPECT_TRUE(readFile(out / rows[0].extracted) == saved);

    loadAndSearch(path);
    ASSERT_EQ(entries(), QStringList{QString::number(first)});
    clickEntry(0);
    EXPECT_EQ(form->selpos, first);
    EXPECT_EQ(form->Edit->maskedText().trimmed().toLongLong(),
              split.lastInFile + shift - first + 1);
    // Saved for its own address where SAVE asks.
    dialogs->answers = {0};
    dialogs->saveNames.push_back(QString::fromStdString((dir / "saved.cmc").string()));
    click(form->B_SAVE);
    EXPECT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
    EXPECT_TRUE(readFile(dir / "saved.cmc") == saved);
}

// SAVE under a name ending in ".sap" writes the tune's SAP file, byte for byte the one
// zebrin-scan --sap extracts: played by the image's routine, or where the image has none by one
// from a file the user gives (the scanner's --player).
TEST_F(FrontEndsAgree, OnTheSapFileOfATune) {
    const Kind game = programKind("game.xex", "game");
    const PlacedTune& alone = secondTune();
    const fs::path player = dir / "player.obj";
    writeFile(player, loadFile(0x0500, makeReplayRoutine(0x0500)));
    struct Case {
        const char* name;
        Bytes file;
        std::vector<std::string> options;
        std::int64_t first;
        std::uint16_t address;
        bool asks; // for a routine
    };
    const Case cases[] = {
        {"game.xex",
         game.file,
         {},
         game.tunes.front().offset,
         game.tunes.front().tune.address,
         false},
        {"tune.cmc", tuneFile(alone), {"--player", player.string()}, 6, alone.address, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.name;
        writeFile(file, c.file);
        const fs::path out = dir / (std::string("saps-") + c.name);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--extract", out.string(), "--sap", file.string()});
        const Outcome scan = runScan(dir.path(), args);
        ASSERT_EQ(scan.status, 0) << scan.err;
        std::vector<fs::path> written;
        for (const auto& e : fs::directory_iterator(out))
            if (e.path().filename().string().find(hex4(c.address)) != std::string::npos)
                written.push_back(e.path());
        ASSERT_EQ(written.size(), 1u);

        loadAndSearch(file);
        const int row = static_cast<int>(entries().indexOf(QString::number(c.first)));
        ASSERT_GE(row, 0) << entries().join(",").toStdString();
        clickEntry(row);
        const int asked = dialogs->openCalls;
        if (c.asks)
            dialogs->openNames = {QString::fromStdString(player.string())};
        dialogs->answers = {0};
        const fs::path saved = dir / (std::string("window-") + c.name + ".sap");
        dialogs->saveNames = {QString::fromStdString(saved.string())};
        click(form->B_SAVE);
        EXPECT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
        EXPECT_EQ(dialogs->openCalls - asked, c.asks ? 1 : 0);
        EXPECT_TRUE(readFile(saved) == readFile(written.front()));
    }
}

TEST_F(FrontEndsAgree, OnWhyAFileCannotBeRead) {
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    for (const char* name : {"missing.xex", "folder", "pipe"}) {
        SCOPED_TRACE(name);
        expectSameRefusal(dir / name);
    }
}

} // namespace
} // namespace zebrin::test
