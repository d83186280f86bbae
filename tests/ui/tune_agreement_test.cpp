// The tooltip, the pick, SAVE's question, the saved file and PLAY's sound all tell of one module:
// the one at the address the loaded file says it lay at. The program file is made so that its own
// offsets give another module than its addresses do: a module placed 64 bytes early with its
// patterns 64 bytes apart reads as a module at either address.
#include "FakeAudio.h"
#include "ModuleMaker.h"
#include "RoutineMaker.h"
#include "WindowFixture.h"

#include "export/SapFile.h"
#include "play/SapRenderer.h"
#include "tune/CmcModule.h"

namespace zebrin::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kTuneAt = 0x4000;
constexpr std::uint16_t kRoutineAt = 0x2000;
constexpr std::int64_t kEarly = 64; // how far before its address a program file holds the tune

// Three patterns 64 bytes apart, the last unpadded: the module ends at its end byte.
Bytes spacedModule() {
    Bytes padded = kShortPattern;
    padded.resize(64, 0x00);
    Bytes module = makeModule({padded, padded, kShortPattern}, {{0, 1, 2}}, kTuneAt);
    module[0x13] = 9; // the tempo the routine plays as a tone
    return module;
}

// What lies after the module in memory: one more pattern, 64 bytes after its last one, where a
// module 64 bytes early would have it.
Bytes afterModule() {
    Bytes after(0x3C0 - 0x380 - kShortPattern.size(), 0x00);
    after.insert(after.end(), kShortPattern.begin(), kShortPattern.end());
    return after;
}

Bytes segment(std::uint16_t address, const Bytes& bytes, bool marker) {
    const auto last = static_cast<std::uint16_t>(address + bytes.size() - 1);
    Bytes out;
    if (marker)
        out = {0xFF, 0xFF};
    for (const std::uint16_t word : {address, last}) {
        out.push_back(static_cast<std::uint8_t>(word));
        out.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

class TuneAgreement : public AudioWindowTest {
protected:
    // The image as the window holds it shows the fault the map mends: read as memory from 0 on,
    // its offsets place the module 64 bytes early.
    void expectTheOffsetsMislead(std::int64_t first) {
        const auto unmapped = recogniseCmcModule(form->loaded, first);
        ASSERT_TRUE(unmapped);
        EXPECT_EQ(unmapped->address.value, first);
        EXPECT_NE(unmapped->address.value, kTuneAt);
    }

    QString toolTipOf(int row) const {
        return form->List1->model()
            ->data(form->List1->model()->index(row, 0), Qt::ToolTipRole)
            .toString();
    }

    // Searches, then checks each of the four readers of the tune at the module's first byte:
    // `module` is what the file holds of it.
    void expectOneAnswer(std::int64_t first, const Bytes& module) {
        const QString own = QString("$%1").arg(kTuneAt, 4, 16, QChar('0')).toUpper();
        const QString here = QString("$%1").arg(first, 4, 16, QChar('0')).toUpper();
        click(form->cmc1);
        click(form->B_sear);
        ASSERT_EQ(entries(), QStringList{QString::number(first)});

        // Where the position is the module's address, SAVE has nothing to ask.
        const bool elsewhere = first != kTuneAt;
        EXPECT_EQ(toolTipOf(0), QString("CMC module made for %1, %2 bytes, tempo 9, 3 patterns, "
                                        "1 song%3")
                                    .arg(own)
                                    .arg(module.size())
                                    .arg(elsewhere ? "; saved here as " + here : QString()));
        clickEntry(0);
        EXPECT_EQ(form->Edit->maskedText().trimmed(), QString::number(module.size()));

        // SAVE asks where it lies elsewhere, and by default saves the module for its own
        // address, byte for byte.
        dialogs->answers = {0};
        dialogs->saveNames.push_back(QString::fromStdString((dir / "tune.cmc").string()));
        click(form->B_SAVE);
        ASSERT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
        EXPECT_EQ(dialogs->questions,
                  elsewhere ? QStringList{QString("This CMC module was made for %1. Saved for %2 "
                                                  "it will not play.")
                                              .arg(own, here)}
                            : QStringList{});
        EXPECT_EQ(readFile(dir / "tune.cmc"), segment(kTuneAt, module, true));

        // PLAY sounds the SAP file of that module at that address, played by the image's routine.
        click(form->B_play);
        ASSERT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
        ASSERT_NE(audio->source, nullptr);
        const Bytes routine = makeReplayRoutine(kRoutineAt);
        const Bytes sap =
            sapFile({AtariAddress(kTuneAt), module}, {AtariAddress(kRoutineAt), routine}, 1);
        const int frames = kSampleRate / 10;
        std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * kChannels);
        const qint64 read = audio->source->read(reinterpret_cast<char*>(samples.data()),
                                                static_cast<qint64>(samples.size() * 2));
        ASSERT_EQ(read, static_cast<qint64>(samples.size() * 2));
        const std::vector<std::int16_t> expected = renderSap(sap, 1, frames);
        EXPECT_TRUE(samples == expected);
        EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [](auto s) { return s != 0; }))
            << "the routine sounds";
    }
};

// A bare 64 KiB RAM dump is shown whole: a position is the address, and every reader tells of
// the module there.
TEST_F(TuneAgreement, InABareRamDump) {
    Bytes memory(0x10000, 0x00);
    const Bytes module = spacedModule();
    const Bytes after = afterModule();
    const Bytes routine = makeReplayRoutine(kRoutineAt);
    std::copy(module.begin(), module.end(), memory.begin() + kTuneAt);
    std::copy(after.begin(), after.end(), memory.begin() + kTuneAt + module.size());
    std::copy(routine.begin(), routine.end(), memory.begin() + kRoutineAt);
    writeFile(dir / "memory.ram", memory);
    load(dir / "memory.ram");
    ASSERT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
    expectOneAnswer(kTuneAt, module);
}

// A program file, shown whole: a data segment, the tune's segment, the routine's. The tune's
// segment lies where its offset is 64 short of its address.
TEST_F(TuneAgreement, InAProgramFile) {
    const Bytes module = spacedModule();
    Bytes tune = module;
    const Bytes after = afterModule();
    tune.insert(tune.end(), after.begin(), after.end());
    // FF FF, the data segment's 4-byte header and data, the tune's 4-byte header: the tune's
    // first byte then lies at file offset $3FC0.
    const Bytes data(kTuneAt - kEarly - 2 - 4 - 4, 0x00);
    Bytes file = segment(0x8000, data, true);
    const Bytes tuneSegment = segment(kTuneAt, tune, false);
    file.insert(file.end(), tuneSegment.begin(), tuneSegment.end());
    const Bytes routineSegment = segment(kRoutineAt, makeReplayRoutine(kRoutineAt), false);
    file.insert(file.end(), routineSegment.begin(), routineSegment.end());
    ASSERT_EQ(file[kTuneAt - kEarly + 1], 0xE3) << "the signature's c at the module's second byte";
    writeFile(dir / "game.xex", file);
    load(dir / "game.xex");
    ASSERT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
    const std::int64_t first = kTuneAt - kEarly;
    expectTheOffsetsMislead(first);
    expectOneAnswer(first, tune); // the segment says the module is all of it
}

} // namespace
} // namespace zebrin::test
