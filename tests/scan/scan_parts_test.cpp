// The scanner's parts in process: the search, reading a file that changes, the memory budget,
// the names it shows and the names it gives the tunes.
#include "TestFiles.h"
#include "common/Allocation.h"
#include "common/Error.h"
#include "export/TuneFiles.h"
#include "image/ViewText.h"
#include "scan/Extract.h"
#include "scan/ImageFile.h"
#include "scan/MemoryBudget.h"
#include "scan/NameText.h"
#include "scan/Scan.h"
#include "scan/ScanRun.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace zebrin::scan {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Every occurrence of "cmc " in the view text, found the slow plain way.
std::vector<Offset> everyOccurrence(std::span<const std::uint8_t> image) {
    const std::string text = buildViewText(image);
    std::vector<Offset> all;
    for (std::size_t at = text.find("cmc "); at != std::string::npos;
         at = text.find("cmc ", at + 1))
        all.push_back(static_cast<Offset>(at));
    return all;
}

TEST(FindSignatures, EveryOccurrenceInTheViewText) {
    struct Case {
        const char* what;
        Bytes image;
        std::vector<Offset> found;
    };
    const Bytes inverse = {0x00, 0xE3, 0xED, 0xE3, 0xA0, 0x00};
    const Case cases[] = {
        {"after c", bytesOf("ccmc "), {1}},
        {"after cm", bytesOf("cmcmc "), {2}},
        {"at the first byte", bytesOf("cmc x"), {0}},
        {"at the last bytes", bytesOf("xxcmc "), {2}},
        {"one byte short", bytesOf("xxcmc"), {}},
        {"in inverse video", inverse, {1}},
        {"one after another", bytesOf("cmc cmc "), {0, 4}},
        {"other bytes that read alike are none", {0x63, 0x6D, 0x63, 0x00}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(findSignatures(c.image), c.found);
        EXPECT_EQ(everyOccurrence(c.image), c.found);
    }
}

// A 40 MiB image, searched whole on one thread and in stretches on several, with signatures
// across every MiB boundary (where stretches are cut) and right after "c" and "cm".
TEST(FindSignatures, ManyThreadsFindWhatOneFinds) {
    Bytes image = test::patternBytes(std::size_t{40} << 20, 3);
    for (auto& b : image)
        b &= 0x5F; // no 'c', 'm' or ' ': only the signatures put there below
    const std::string_view kinds[] = {"cmc ", "ccmc ", "cmcmc "};
    std::size_t k = 0;
    for (std::size_t boundary = std::size_t{1} << 20; boundary < image.size();
         boundary += std::size_t{1} << 20)
        for (std::size_t back = 1; back <= 6; ++back, ++k) {
            const std::string_view s = kinds[k % 3];
            const std::size_t at = boundary - back + (back % 2 == 0 ? 64 : 0) + k % 7 * 4096;
            std::copy(s.begin(), s.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
        }
    const std::vector<Offset> expected = everyOccurrence(image);
    ASSERT_GT(expected.size(), 200u);
    EXPECT_EQ(findSignatures(image, 1), expected);
    EXPECT_EQ(findSignatures(image, 5), expected);

    // The same read from a file, each stretch read in by the thread that searches it.
    test::TempDir dir;
    test::writeFile(dir / "big.raw", image);
    const int fd = ::open((dir / "big.raw").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    MemoryBudget budget(std::uint64_t{1} << 30);
    for (const unsigned threads : {1u, 5u}) {
        MemoryBudget::Lease lease(budget, 0);
        const ImageFile file = readOpenedFile(fd, image.size(), Reading::Raw, threads, lease);
        EXPECT_EQ(file.signatures, expected) << threads;
        EXPECT_TRUE(std::equal(file.image.begin(), file.image.end(), image.begin()));
    }
    ::close(fd);
}

// A file whose size changes between its opening and its end is refused, plain or compressed.
TEST(ReadOpenedFile, AFileThatChangedSizeIsRefused) {
    test::TempDir dir;
    const Bytes plain = test::patternBytes(200'000, 5);
    test::writeFile(dir / "plain.sav", plain);
    test::writeFile(dir / "packed.sav", test::gzipped(plain));
    MemoryBudget budget(std::uint64_t{1} << 30);
    for (const char* name : {"plain.sav", "packed.sav"}) {
        const int fd = ::open((dir / name).c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        const auto size = std::filesystem::file_size(dir / name);
        for (const std::int64_t change : {-1, 1, -5000, 5000}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(change));
            MemoryBudget::Lease lease(budget, 0);
            const std::uint64_t sizeWhenOpened = size - change; // it has since changed by this
            EXPECT_EQ(test::errorText([&] {
                          (void)readOpenedFile(fd, sizeWhenOpened, Reading::Unpacked, 4, lease);
                      }),
                      "The file changed while it was being read");
        }
        MemoryBudget::Lease lease(budget, 0);
        EXPECT_EQ(readOpenedFile(fd, size, Reading::Unpacked, 1, lease).image.size(), plain.size())
            << "every byte, the first 64 too";
        ::close(fd);
    }
    EXPECT_EQ(budget.used(), 0u) << "every lease gave its memory back";
}

// A file whose image cannot be held is that file's error; the run goes on with the others.
TEST(ScanInputs, AFileThatCannotBeHeldIsReportedAndTheRestScanned) {
    test::TempDir dir;
    test::writeFile(dir / "first.raw", bytesOf("xcmc "));
    test::writeFile(dir / "second.raw", bytesOf("xcmc "));
    test::writeFile(dir / "third.raw", bytesOf("xcmc "));
    const std::vector<Input> inputs = listInputs(
        {(dir / "first.raw").string(), (dir / "second.raw").string(), (dir / "third.raw").string()},
        false);
    const int fd = ::open((dir / "rows").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    RunOptions options;
    options.kind = ImageKind::Raw;
    options.memory = std::uint64_t{1} << 30;
    std::ostringstream log;
    RunTotals totals;
    {
        ReportOutput out(fd);
        Report report(out, Format::Tabs, 0);
        const FailingAllocations failing(LargeBuffer::Image, 1);
        totals = scanInputs(inputs, options, report, log);
        report.end();
        EXPECT_EQ(failing.refused(), 2);
    }
    ::close(fd);
    EXPECT_EQ(totals.files, 3u);
    EXPECT_EQ(totals.notRead, 2u);
    EXPECT_EQ(log.str(),
              "zebrin-scan: " + inputs[1].shown + ": Not enough memory to load this file\n" +
                  "zebrin-scan: " + inputs[2].shown + ": Not enough memory to load this file\n");
    EXPECT_EQ(test::readFile(dir / "rows"),
              bytesOf(inputs[0].shown + "\t0\t$0000\tno\t-\t-\t-\t-\t-\t-\traw\t0\t-\t-\n"));
}

TEST(MemoryBudget, TheOldestJobNeverWaitsAndTheOthersWaitForMemory) {
    MemoryBudget budget(100);
    MemoryBudget::Lease oldest(budget, 0), second(budget, 1);
    oldest.hold(150); // past the budget: the oldest goes on
    EXPECT_EQ(budget.used(), 150u);
    std::thread waiting([&] { second.hold(60); });
    oldest.hold(30); // 90 free then: the second job goes on
    waiting.join();
    EXPECT_EQ(budget.used(), 90u);
    second.hold(10);
    EXPECT_EQ(budget.used(), 40u);

    // One that needs more than all of it goes on once it is the oldest.
    MemoryBudget::Lease third(budget, 2);
    std::thread large([&] { third.hold(500); });
    budget.setOldest(2);
    large.join();
    EXPECT_EQ(third.held(), 500u);
}

TEST(NameText, RowsAndTerminalsGetEscapes) {
    struct Case {
        std::string name, shown;
        std::size_t width;
    };
    const Case cases[] = {
        {"plain.sav", "plain.sav", 9},
        {"tab\there", "tab\\there", 9},
        {"new\nline", "new\\nline", 9},
        {"esc\033[31m", "esc\\033[31m", 11},
        {"back\\slash", "back\\\\slash", 11},
        {"bad\xff", "bad\\377", 7},
        {"c1\xc2\x9b", "c1\\302\\233", 10},
        {"zażółć", "zażółć", 6},
        {"日本", "日本", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(escapedName(c.name), c.shown);
        EXPECT_EQ(displayWidth(escapedName(c.name)), c.width);
    }
}

TEST(NameText, JsonNamesAreLossless) {
    EXPECT_EQ(jsonName("zażółć.sav"), "zażółć.sav");
    EXPECT_EQ(jsonName("a\xff"), (nlohmann::json{{"bytes", "Yf8="}}));
    for (const auto& [bytes, text] :
         {std::pair{"", ""}, std::pair{"f", "Zg=="}, std::pair{"fo", "Zm8="},
          std::pair{"foo", "Zm9v"}, std::pair{"foob", "Zm9vYg=="}})
        EXPECT_EQ(base64(bytes), text);
}

TEST(TuneNames, FromTheImageNameAndTheAddress) {
    struct Case {
        const char* image;
        const char* stem;
    };
    for (const Case& c :
         {Case{"dumps/game.sav", "game"}, Case{"game.sav.gz", "game"}, Case{"GAME.SAV.GZ", "GAME"},
          Case{"state.gz", "state"}, Case{"noext", "noext"}, Case{"-", "stdin"}}) {
        SCOPED_TRACE(c.image);
        EXPECT_EQ(scanStem(c.image), c.stem);
    }
    test::TempDir dir;
    Extractor extractor(dir / "made" / "here", false);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "made" / "here"));
    EXPECT_EQ(extractor.nameFor("city", AtariAddress(0x5000), std::nullopt).filename(),
              "city-5000.cmc");
    EXPECT_EQ(extractor.nameFor("city", AtariAddress(0x5000), std::nullopt).filename(),
              "city-5000-2.cmc");
    EXPECT_EQ(extractor.nameFor("city", AtariAddress(0xA000), 123).filename(), "city-A000-123.cmc");
    // A long stem is cut, never inside a character, so that the name fits.
    std::string stem(200, 'x');
    for (int i = 0; i < 40; ++i)
        stem += "ż";
    for (int n = 0; n < 3; ++n) {
        const std::string name =
            extractor.nameFor(stem, AtariAddress(0x8400), 65535).filename().string();
        EXPECT_LE(name.size(), kMaxNameBytes);
        EXPECT_TRUE(isUtf8(name)) << name;
        const std::string ending =
            "-8400-65535" + (n == 0 ? std::string() : '-' + std::to_string(n + 1)) + ".cmc";
        EXPECT_EQ(name.substr(name.size() - ending.size()), ending);
    }
}

} // namespace
} // namespace zebrin::scan
