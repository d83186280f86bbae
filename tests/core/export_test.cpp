/*
 * Tests turning a stretch of an image into a binary load file and putting bytes on disk so that a
 * target is either replaced whole or left as it was. The format tests build files in memory and
 * read them back through a small independent parser, so a fault in the writer cannot hide behind
 * the same fault in a reader. The writer tests work in a temporary folder, provoke an error or a
 * special target, then check the error text, the target's contents and the folder listing, which
 * shows a temporary file left behind. The last test joins the two ends by rebuilding fixture files
 * byte for byte from a memory picture.
 */
#include "common/Error.h"
#include "common/FileError.h"
#include "export/AtomicFile.h"
#include "export/BinaryLoad.h"
#include "image/AddressMap.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zebrin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// An Atari DOS binary load file of one segment, read the way a loader reads it.
struct Segment {
    unsigned start = 0;
    // Inclusive, the address of the last byte: a one-byte segment has end equal to start.
    unsigned end = 0;
    Bytes data;
};

// Accepts only a file made of the two marker bytes, one start and end pair and exactly the data
// they promise. Trailing bytes or a second segment make the size differ and give nullopt, so a
// successful result also proves that nothing follows the data.
std::optional<Segment> readSingleSegment(const Bytes& file) {
    // The size is tested first, as the header bytes are indexed here and below without any other
    // check.
    if (file.size() < 6 || file[0] != 0xFF || file[1] != 0xFF)
        return std::nullopt;
    Segment s;
    // Low byte first: 0x00 0x30 is read as 0x3000. The shift binds tighter than the or, so no
    // parentheses are needed.
    s.start = file[2] | file[3] << 8;
    s.end = file[4] | file[5] << 8;
    // The order test comes first because the subtraction is unsigned and would wrap for an end
    // below start. For 0x3000 to 0x30FF the data is 0xFF + 1 = 256 bytes and the file must have
    // 262.
    if (s.end < s.start || file.size() != 6 + (s.end - s.start + 1))
        return std::nullopt;
    s.data.assign(file.begin() + 6, file.end());
    return s;
}

// Checks that `file` loads exactly the stretch of `image` it was made from.
void expectLoadsBack(const Bytes& file, const Bytes& image, std::int64_t start,
                     std::int64_t length) {
    const auto segment = readSingleSegment(file);
    // ASSERT leaves only this helper, not the calling test, but it does keep the lines below from
    // using an empty optional.
    ASSERT_TRUE(segment) << "not a single-segment binary load file";
    // The start is an offset into the image, which may span several 64 KiB banks, while the file
    // holds an address within one: offset 0x18000 must appear as 0x8000.
    EXPECT_EQ(segment->start, start % 0x10000);
    EXPECT_EQ(segment->end, start % 0x10000 + length - 1);
    const auto from = image.begin() + start;
    // The form with two ends also compares the lengths, so missing or extra data fails instead of
    // being cut to the shorter range.
    EXPECT_TRUE(std::equal(segment->data.begin(), segment->data.end(), from, from + length));
}

using test::errorText;

// The file SAVE writes by default: the stretch for the address its start has in its bank.
Bytes savedFile(std::span<const std::uint8_t> image, std::int64_t start, std::int64_t length) {
    // The address is worked out before binaryLoadFile is entered, hence also for offsets outside
    // the image. The refusal cases below rely on such offsets still ending in the message about
    // the stretch.
    return binaryLoadFile(image, ImageOffset(start), length, addressInBank(ImageOffset(start)));
}

TEST(BinaryLoadFile, MarkerStartLastAddressAndTheRawBytes) {
    // Three banks, so that the cases can reach offsets whose bank address differs from the offset
    // itself.
    const Bytes image = test::patternBytes(0x30000);
    struct Case {
        std::int64_t start, length;
        Bytes header;
    };
    // Each header is the marker, the start and the last address, low bytes first. Start 0x3000
    // with length 256 ends at 0x30FF, written FF 30. The cases touch both limits of a bank: a
    // single byte at 0xFFFF, and a whole bank of 0x10000 bytes, which ends at 0xFFFF and not at
    // 0x10000.
    const std::vector<Case> cases = {
        {0x3000, 256, {0xFF, 0xFF, 0x00, 0x30, 0xFF, 0x30}},
        {0, 1, {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}},
        {0x1234, 1, {0xFF, 0xFF, 0x34, 0x12, 0x34, 0x12}},
        {0xFF00, 256, {0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF}},
        {0xFFFF, 1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0, 0x10000, {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF}},
        // Above 64 KiB the addresses are those within the bank.
        {0x18000, 0x100, {0xFF, 0xFF, 0x00, 0x80, 0xFF, 0x80}},
        {0x10000, 0x10000, {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF}},
        {0x2FFFF, 1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("start " + std::to_string(c.start) + " length " + std::to_string(c.length));
        const Bytes file = savedFile(image, c.start, c.length);
        // Must stop the case on failure, since the next line takes six bytes from the front
        // without looking at the size.
        ASSERT_EQ(file.size(), 6 + static_cast<std::size_t>(c.length));
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 6), c.header);
        expectLoadsBack(file, image, c.start, c.length);
    }
}

// The cases fix which of the three messages wins when more than one could apply: the length first,
// then the image's bounds, then the 64 KiB limit.
TEST(BinaryLoadFile, RefusesWhatItCannotWriteBeforeTouchingAFile) {
    const std::string tooShort = "Song length must be at least 1";
    const std::string outside = "The selected stretch lies outside the loaded image";
    const std::string tooHigh = "The selected stretch does not fit below address $FFFF";
    const Bytes small(0x100, 0xAA);
    const Bytes big(0x30000, 0xAA);
    struct Case {
        const Bytes* image;
        std::int64_t start, length;
        // A reference to one of the strings above, just as the image is a pointer to a local:
        // these must be declared before the table and outlive it.
        const std::string& message;
    };
    const Bytes none;
    // The small image has 0x100 bytes, so 0xFF with length 2 passes its end by one. The cases with
    // the largest 64-bit value would overflow if start and length were simply added, so the bounds
    // check has to manage without that sum. In the big image 0x18000 is address 0x8000, and 0x8001
    // bytes from there would end at 0x10000, one too high.
    const std::vector<Case> cases = {
        {&small, 0, 0, tooShort},
        {&small, 0, -5, tooShort},
        {&small, -1, 0, tooShort}, // the length is tested first
        {&small, -1, 1, outside},
        {&small, 0xFF, 2, outside},
        {&small, 0x100, 1, outside},
        {&small, 0, 0x101, outside},
        {&small, std::numeric_limits<std::int64_t>::max(), 1, outside},
        {&small, 1, std::numeric_limits<std::int64_t>::max(), outside},
        {&none, 0, 1, outside},
        {&big, 0xFFFF, 2, tooHigh},
        {&big, 0, 0x10001, tooHigh},
        {&big, 0x1FFFF, 2, tooHigh},
        {&big, 0x18000, 0x8001, tooHigh},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE("start " + std::to_string(c.start) + " length " + std::to_string(c.length));
        EXPECT_EQ(errorText([&] { (void)savedFile(*c.image, c.start, c.length); }), c.message);
        // The file's bytes are an argument, so building them throws before writeFileAtomically is
        // entered. That is why the folder must still be empty afterwards.
        EXPECT_EQ(errorText([&] {
                      writeFileAtomically(dir / "t.xex", savedFile(*c.image, c.start, c.length));
                  }),
                  c.message);
        EXPECT_TRUE(test::listFolder(dir.path()).empty());
    }
}

// A segment for an address of its own, as a module made for that address is saved.
TEST(BinaryLoadSegment, LoadsTheBytesAtTheAddressGiven) {
    const Bytes data = test::patternBytes(300, 6);
    const Bytes file = binaryLoadSegment(data, AtariAddress(0x8400));
    const auto segment = readSingleSegment(file);
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->start, 0x8400u);
    EXPECT_EQ(segment->end, 0x8400u + 299);
    EXPECT_EQ(segment->data, data);
    // 0xFF00 + 0x100 - 1 is 0xFFFF, the most that fits; the next check adds one byte and must be
    // refused.
    EXPECT_EQ(readSingleSegment(binaryLoadSegment(Bytes(0x100, 1), AtariAddress(0xFF00)))->end,
              0xFFFFu);
    EXPECT_EQ(errorText([&] { (void)binaryLoadSegment(Bytes(0x101, 1), AtariAddress(0xFF00)); }),
              "The selected stretch does not fit below address $FFFF");
    EXPECT_EQ(errorText([&] { (void)binaryLoadSegment({}, AtariAddress(0x2000)); }),
              "Song length must be at least 1");
}

TEST(WriteFileAtomically, KeepsAnExistingFileWhenAskedTo) {
    test::TempDir dir;
    test::writeFile(dir / "old.xex", {7});
    // With Existing::Keep a taken name is an error, not a silent skip, so the caller learns that
    // nothing was written.
    EXPECT_EQ(errorText([&] {
                  writeFileAtomically(dir / "old.xex", Bytes{1, 2}, Existing::Keep);
              }),
              fileErrorText(std::make_error_code(std::errc::file_exists)));
    EXPECT_EQ(test::readFile(dir / "old.xex"), Bytes{7});
    writeFileAtomically(dir / "new.xex", Bytes{3}, Existing::Keep);
    EXPECT_EQ(test::readFile(dir / "new.xex"), Bytes{3});
    EXPECT_EQ(test::listFolder(dir.path()), (std::vector<std::string>{"new.xex", "old.xex"}));
}

TEST(WriteBinaryLoad, CreatesOrReplacesTheFileAndLeavesNothingElse) {
    test::TempDir dir;
    const Bytes image = test::patternBytes(0x8000, 3);
    const fs::path target = dir / "tune.xex";

    writeFileAtomically(target, savedFile(image, 0x3000, 256));
    expectLoadsBack(test::readFile(target), image, 0x3000, 256);

    // A shorter file over a longer one: nothing of the old one may remain.
    writeFileAtomically(target, savedFile(image, 0x100, 10));
    const Bytes again = test::readFile(target);
    // Six header bytes and ten of data; the file it replaced had 262.
    EXPECT_EQ(again.size(), 16u);
    expectLoadsBack(again, image, 0x100, 10);
    EXPECT_EQ(test::listFolder(dir.path()), std::vector<std::string>{"tune.xex"});
}

TEST(WriteFileAtomically, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    test::TempDir dir;
    const fs::path target = dir / "tune.xex";
    const Bytes old = test::patternBytes(500, 9);
    const Bytes replacement = test::patternBytes(4000, 10);

    // Filled from inside the write step, the only moment at which the temporary file can be seen.
    std::vector<std::string> duringWrite;
    // Part of the bytes reach the temporary file, then the disk is full.
    const FileWriteStep diskFills = [&](std::span<const std::uint8_t> bytes,
                                        const FileChunkWriter& writeToFile) {
        // False means no error: the first 1000 of the 4000 bytes must really be written, so that
        // the failure reported below leaves a partly filled temporary file to clean up.
        EXPECT_FALSE(writeToFile(bytes.first(1000)));
        duringWrite = test::listFolder(dir.path());
        return std::make_error_code(std::errc::no_space_on_device);
    };

    // Run once without a target and once with one, as the two leave different things behind: an
    // empty folder, or the old file untouched.
    EXPECT_EQ(errorText([&] { writeFileAtomically(target, replacement, diskFills); }), "Disk full");
    EXPECT_TRUE(test::listFolder(dir.path()).empty()) << "no target existed, none may appear";

    test::writeFile(target, old);
    EXPECT_EQ(errorText([&] { writeFileAtomically(target, replacement, diskFills); }), "Disk full");
    EXPECT_EQ(test::readFile(target), old);
    EXPECT_EQ(test::listFolder(dir.path()), std::vector<std::string>{"tune.xex"});

    // The temporary file lay beside the target while it was written.
    ASSERT_EQ(duringWrite.size(), 2u);
    // Searching backwards from position 0 can match only at the front, so this tests for a prefix.
    // The dot sorts before the t of the target, which puts the temporary file first.
    EXPECT_EQ(duringWrite[0].rfind(".zebrin-", 0), 0u) << duringWrite[0];
}

TEST(WriteFileAtomically, RefusesAFolderAndAMissingFolder) {
    test::TempDir dir;
    const Bytes bytes = {1, 2, 3};
    fs::create_directory(dir / "sub");
    test::writeFile(dir / "sub" / "inside", bytes);

    // The folder has a file in it, so the listings show that neither the folder nor its contents
    // were moved away.
    EXPECT_EQ(errorText([&] { writeFileAtomically(dir / "sub", bytes); }), "File access denied");
    EXPECT_EQ(test::listFolder(dir.path()), std::vector<std::string>{"sub"});
    EXPECT_EQ(test::listFolder(dir / "sub"), std::vector<std::string>{"inside"});

    EXPECT_EQ(errorText([&] { writeFileAtomically(dir / "missing" / "t.xex", bytes); }),
              "File not found");
    // Here a regular file stands where a folder is needed, which is told apart from a folder that
    // does not exist.
    EXPECT_EQ(errorText([&] { writeFileAtomically(dir / "sub" / "inside" / "t.xex", bytes); }),
              "Invalid filename");
    EXPECT_EQ(errorText([&] { writeFileAtomically(fs::path(), bytes); }), "Invalid filename");
    EXPECT_EQ(test::listFolder(dir.path()), std::vector<std::string>{"sub"});
}

// The folder may be written to, so only the target's own permission stands in the way. A file
// with no write permission bits at all is kept also by root, who may write any file.
TEST(WriteFileAtomically, KeepsAReadOnlyTarget) {
    test::TempDir dir;
    const fs::path target = dir / "locked.xex";
    const Bytes old = {9, 9, 9};
    test::writeFile(target, old);
    const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(target, readOnly);
    // Shared by both runs below. It checks the permissions too, because a write that lifted them
    // for a moment and failed to restore them would leave the contents looking right.
    const auto expectKept = [&] {
        EXPECT_EQ(errorText([&] {
                      writeFileAtomically(target, Bytes{1, 2});
                  }),
                  "File access denied");
        EXPECT_EQ(test::readFile(target), old);
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, readOnly);
        EXPECT_EQ(test::listFolder(dir.path()), std::vector<std::string>{"locked.xex"});
    };
    {
        // The braces end this trace, so that it does not label failures of the second run.
        SCOPED_TRACE("as whoever runs the tests");
        expectKept();
    }
    SCOPED_TRACE("without root's rights");
    test::expectInChild(dir.path(), test::ChildRights::Unprivileged, expectKept);
}

// A name as long as the file system allows saves: the temporary file has a short name of its own.
TEST(WriteFileAtomically, SavesANameOfTheLongestLength) {
    test::TempDir dir;
    // 251 letters and the four of the extension make 255. A temporary name built by adding to this
    // one would be too long to create.
    const std::string name = std::string(251, 'n') + ".xex";
    ASSERT_EQ(name.size(), 255u);
    writeFileAtomically(dir / name, Bytes{1, 2, 3});
    EXPECT_EQ(test::readFile(dir / name), (Bytes{1, 2, 3}));
    // The second write covers replacing as well as creating under such a name.
    writeFileAtomically(dir / name, Bytes{4});
    EXPECT_EQ(test::readFile(dir / name), Bytes{4});
    EXPECT_EQ(test::listFolder(dir.path()), std::vector<std::string>{name});
}

#ifndef _WIN32
TEST(WriteFileAtomically, AReplacedFileKeepsItsPermissions) {
    test::TempDir dir;
    const fs::path target = dir / "tune.xex";
    test::writeFile(target, {1});
    // Mode 0640, set explicitly so that the result does not depend on the umask. A replacement is
    // a new file moved into place, so the old mode survives only if it is carried over.
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(target, mode);
    writeFileAtomically(target, Bytes{2, 3});
    EXPECT_EQ(test::readFile(target), (Bytes{2, 3}));
    EXPECT_EQ(fs::status(target).permissions(), mode);
}

// Only root may give a file to another owner, so only root can keep one that belongs to another.
TEST(WriteFileAtomically, AReplacedFileKeepsItsOwnerAndGroup) {
    if (!test::runningAsRoot())
        GTEST_SKIP() << "only root can make a file of another owner to replace";
    test::TempDir dir;
    const fs::path target = dir / "theirs.xex";
    test::writeFile(target, {1});
    // Any id other than root's own 0 serves here: a new file made by root would otherwise belong
    // to root, and the checks below would notice.
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    writeFileAtomically(target, Bytes{2});
    // The word struct is needed because a function of the same name hides the type.
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(test::readFile(target), Bytes{2});
}

// Saving through a link writes the file it names, also one that does not exist yet; the links
// stay links. A loop of links fails as opening it does.
TEST(WriteFileAtomically, LinksAreFollowedToTheFileTheyName) {
    test::TempDir dir;
    fs::create_directory(dir / "sub");
    test::writeFile(dir / "sub" / "tune.xex", {1});
    struct Case {
        const char* what;
        fs::path link;
        fs::path pointsTo; // as written in the link
        fs::path written;
    };
    // The order matters: the last case points to the link made by the one before it, which by then
    // names an existing file. The relative targets are resolved from the folder of the link, not
    // from the working directory.
    const Case cases[] = {
        {"to an existing file", dir / "absolute.xex", dir / "sub" / "tune.xex",
         dir / "sub" / "tune.xex"},
        {"relative to its own folder", dir / "sub" / "relative.xex", "tune.xex",
         dir / "sub" / "tune.xex"},
        {"to a file not there yet", dir / "dangling.xex", "sub/new.xex", dir / "sub" / "new.xex"},
        {"to a link", dir / "chain.xex", "dangling.xex", dir / "sub" / "new.xex"},
    };
    Bytes bytes = {10};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_symlink(c.pointsTo, c.link);
        // Each case writes a different value, 11 to 14, so a file left over from an earlier case
        // cannot pass for a fresh write.
        ++bytes[0];
        writeFileAtomically(c.link, bytes);
        // symlink_status looks at the link itself, where status would follow it and report the
        // file behind.
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(c.link)));
        EXPECT_EQ(fs::read_symlink(c.link), c.pointsTo);
        EXPECT_EQ(test::readFile(c.written), bytes);
    }
    EXPECT_EQ(test::listFolder(dir / "sub"),
              (std::vector<std::string>{"new.xex", "relative.xex", "tune.xex"}));

    fs::create_symlink("loop-b.xex", dir / "loop-a.xex");
    fs::create_symlink("loop-a.xex", dir / "loop-b.xex");
    EXPECT_EQ(errorText([&] { writeFileAtomically(dir / "loop-a.xex", Bytes{1}); }),
              fileErrorText(std::make_error_code(std::errc::too_many_symbolic_link_levels)));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "loop-a.xex")));
}
#endif

// A name the program made up: a link there is the entry replaced, and what it names is never
// written, nor created where it does not exist.
TEST(WriteFileAtomically, LinksCanBeReplacedAsEntries) {
    test::TempDir dir;
    fs::create_directory(dir / "out");
    fs::create_directory(dir / "elsewhere");
    test::writeFile(dir / "elsewhere" / "precious", {7});
    fs::create_symlink(dir / "elsewhere" / "precious", dir / "out" / "to-file.xex");
    fs::create_symlink(dir / "elsewhere" / "created", dir / "out" / "dangling.xex");
    for (const char* name : {"to-file.xex", "dangling.xex"}) {
        SCOPED_TRACE(name);
        // Under Links::Replace the link counts as the existing entry, so Existing::Keep refuses
        // even the dangling one, although no file lies behind it.
        EXPECT_EQ(errorText([&] {
                      writeFileAtomically(dir / "out" / name, Bytes{1}, Existing::Keep,
                                          Links::Replace);
                  }),
                  fileErrorText(std::make_error_code(std::errc::file_exists)));
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "out" / name))) << "kept";
        writeFileAtomically(dir / "out" / name, Bytes{2}, Existing::Replace, Links::Replace);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "out" / name)));
        EXPECT_EQ(test::readFile(dir / "out" / name), Bytes{2});
    }
    // The missing target of the dangling link must not have appeared here.
    EXPECT_EQ(test::listFolder(dir / "elsewhere"), std::vector<std::string>{"precious"});
    EXPECT_EQ(test::readFile(dir / "elsewhere" / "precious"), Bytes{7});
}

#ifndef _WIN32
// A name taken between the check and the move is kept as one taken before: the same error.
TEST(WriteFileAtomically, ANameTakenDuringTheWriteIsKept) {
    test::TempDir dir;
    const fs::path target = dir / "tune.xex";
    // Plays another program that takes the name while the bytes are being written. The target is
    // absent when the call starts, so an early check finds nothing and only the final move can
    // notice the clash.
    const FileWriteStep othersFirst = [&](std::span<const std::uint8_t> all,
                                          const FileChunkWriter& writeToFile) {
        test::writeFile(target, {9});
        return writeToFile(all);
    };
    EXPECT_THROW(writeFileAtomically(target, Bytes{1, 2}, othersFirst, Existing::Keep),
                 FileExistsError);
    // The other program's byte survives, and the listing shows that the temporary file is gone
    // although its write succeeded.
    EXPECT_EQ(test::readFile(target), Bytes{9});
    EXPECT_EQ(test::listFolder(dir.path()), std::vector<std::string>{"tune.xex"});
}

// Moving a file over a pipe (or a device node) would take away what it connects to.
TEST(WriteFileAtomically, RefusesAPipe) {
    test::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(errorText([&] {
                  writeFileAtomically(dir / "pipe", Bytes{1, 2});
              }),
              "File access denied");
    // The entry must still be a pipe, not a regular file that took its place.
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
    EXPECT_EQ(test::listFolder(dir.path()), std::vector<std::string>{"pipe"});
}
#endif

TEST(BinaryLoadFile, RebuildsEveryRealTuneFileFromItsModuleInMemory) {
    const auto dir = test::fixturesDir();
    if (!dir)
        GTEST_SKIP() << "no CMC fixtures on this machine";
    std::vector<fs::path> files;
    for (const char* sub : {"tunes", "players"})
        for (const auto& entry : fs::directory_iterator(*dir / sub))
            files.push_back(entry.path());

    int headered = 0;
    for (const auto& path : files) {
        const Bytes file = test::readFile(path);
        const auto segment = readSingleSegment(file);
        if (!segment)
            continue; // the bare module
        ++headered;
        // One full bank, with the data at its load address. Offset and address are then the same,
        // so savedFile derives the original header again. The end read from two bytes is at most
        // 0xFFFF, so the copy fits.
        Bytes memory(0x10000, 0x00);
        std::copy(segment->data.begin(), segment->data.end(), memory.begin() + segment->start);
        EXPECT_EQ(savedFile(memory, segment->start, segment->end - segment->start + 1), file)
            << path.filename();
    }
    // Exactly one fixture may lack a readable header. This catches a parser that rejects too much,
    // which would skip files without a failure, and it also means that adding another bare module
    // needs a change here.
    EXPECT_EQ(headered, static_cast<int>(files.size()) - 1) << "only the bare module has no header";
}

} // namespace
} // namespace zebrin
