// Loading image files and building their view text.
#include "TestFiles.h"
#include "common/Error.h"
#include "common/FileError.h"
#include "image/ImageLoader.h"
#include "image/OpenedFile.h"
#include "image/ViewText.h"

#ifdef ZEBRIN_TEST_SCANNER
#include "scan/ImageFile.h"
#include "scan/MemoryBudget.h"
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace zebrin {
namespace {

using test::TempDir;
using test::writeFile;

TEST(ViewText, MapsEveryByteRange) {
    struct Case {
        std::uint8_t byte;
        char shown;
    };
    const Case cases[] = {
        {0x00, '_'},    {0x1F, '_'}, {0x20, ' '}, {0x41, 'A'}, {0x7F, '\x7F'},
        {0x80, '\x80'}, {0x81, '_'}, {0x9B, '_'}, {0x9F, '_'}, {0xA0, ' '},
        {0xC1, 'A'},    {0xE3, 'c'}, {0xFE, '~'}, {0xFF, '^'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(viewChar(c.byte), c.shown) << "byte " << int(c.byte);
    for (unsigned b = 0; b < 256; ++b) {
        const auto code = static_cast<unsigned char>(viewChar(static_cast<std::uint8_t>(b)));
        EXPECT_GE(code, 0x20u);
        EXPECT_LE(code, 0x80u);
    }
}

TEST(ViewText, BuildsOneCharacterPerByte) {
    const Bytes image{0x00, 0x41, 0x80, 0xC1, 0x9B, 0xFF, 0x7F, 0xA0};
    EXPECT_EQ(buildViewText(image), std::string("_A\x80"
                                                "A_^\x7F ",
                                                8));
    // Every byte value, at every place of a vector-sized stretch and in the tail after it.
    Bytes every(256 * 3 + 7);
    for (std::size_t i = 0; i < every.size(); ++i)
        every[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    const std::string text = buildViewText(every);
    ASSERT_EQ(text.size(), every.size());
    for (std::size_t i = 0; i < every.size(); ++i)
        ASSERT_EQ(text[i], viewChar(every[i])) << "at " << i << ", byte " << int(every[i]);
}

// A file of `size` bytes whose byte i is i mod 251, so every offset can be checked.
Bytes numbered(std::size_t size) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = static_cast<std::uint8_t>(i % 251);
    return b;
}

TEST(ImageLoader, SkipsTheHeaderOfFilesLongerThan64Bytes) {
    TempDir dir;
    struct Case {
        std::size_t fileSize;
        std::size_t imageSize;
        std::size_t firstFileByte;
    };
    const Case cases[] = {
        {1, 1, 0}, {64, 64, 0}, {65, 1, 64}, {999, 935, 64}, {3'000'064, 3'000'000, 64}};
    for (const auto& c : cases) {
        const auto file = numbered(c.fileSize);
        writeFile(dir / "image.bin", file);
        const Bytes image = loadImage(dir / "image.bin");
        ASSERT_EQ(image.size(), c.imageSize) << c.fileSize;
        EXPECT_TRUE(std::equal(image.begin(), image.end(), file.begin() + c.firstFileByte))
            << c.fileSize;
        EXPECT_TRUE(loadImage(dir / "image.bin", {}, HeaderRule::None) == file)
            << c.fileSize << ": every byte without the header rule";
    }
}

TEST(ImageLoader, ReportsProgressAtEveryThousandthImageByte) {
    TempDir dir;
    std::vector<int> values;
    const auto record = [&](int v) { values.push_back(v); };

    writeFile(dir / "small", numbered(999));
    loadImage(dir / "small", record);
    EXPECT_TRUE(values.empty()) << "a 999-byte file never sets the bar";

    // 4064 bytes: a header and 4000 image bytes; n / S * 100 at n = 1000 ... 4000.
    writeFile(dir / "few", numbered(4064));
    loadImage(dir / "few", record);
    EXPECT_EQ(values, (std::vector<int>{24, 49, 73, 98}));

    values.clear();
    writeFile(dir / "64k", numbered(65'600));
    loadImage(dir / "64k", record);
    ASSERT_EQ(values.size(), 65u);
    EXPECT_EQ(values.back(), 99) << "the last value is the one at image byte 65000";
}

TEST(ImageLoader, ProgressPercentCutsTowardsZero) {
    EXPECT_EQ(progressPercent(1000, 4064), 24);
    EXPECT_EQ(progressPercent(65'000, 65'600), 99);
    EXPECT_EQ(progressPercent(1000, 1000), 100);
    EXPECT_EQ(progressPercent(0, 0), 0);
    // A file that grows while it is read: the bar stops at its end, the conversion never overflows.
    EXPECT_EQ(progressPercent(5000, 4064), 100);
    EXPECT_EQ(progressPercent(2'147'483'647, 1), 100);
}

std::string loadError(const std::filesystem::path& path) {
    return test::errorText([&] { loadImage(path); });
}

TEST(ImageLoader, FailsWithTheFileErrorsText) {
    TempDir dir;
    writeFile(dir / "empty", {});
    std::filesystem::create_directory(dir / "folder");
    EXPECT_EQ(loadError(dir / "empty"), "Read beyond end of file");
    EXPECT_EQ(loadError(dir / "missing"), "File not found");
    EXPECT_EQ(loadError(dir / "folder"), "File access denied");
    EXPECT_EQ(loadError(dir / "empty" / "below-a-file"), "Invalid filename");

    writeFile(dir / "secret", numbered(100));
    std::filesystem::permissions(dir / "secret", std::filesystem::perms::none);
    // Root reads any file: the refusal is checked without its rights.
    test::expectInChild(dir.path(), test::ChildRights::Unprivileged,
                        [&] { EXPECT_EQ(loadError(dir / "secret"), "File access denied"); });
}

#ifndef _WIN32
// A socket at `path`, listened at until the descriptor returned is closed; -1 where none can be
// made there.
int listenAt(const std::filesystem::path& path) {
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    if (listening < 0 || name.size() >= sizeof address.sun_path) {
        if (listening >= 0)
            ::close(listening);
        return -1;
    }
    std::copy(name.begin(), name.end(), address.sun_path);
    if (::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(listening);
        return -1;
    }
    return listening;
}

// A pipe nobody writes to would block the open, a device like /dev/zero never ends; a socket is
// no file either. A folder is refused as the system refuses to read one.
TEST(ImageLoader, RefusesWhatIsNoRegularFileWithoutWaiting) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(loadError(dir / "pipe"), "Not a regular file");

    const int listening = listenAt(dir / "socket");
    ASSERT_GE(listening, 0);
    EXPECT_EQ(loadError(dir / "socket"), "Not a regular file");
    ::close(listening);
    EXPECT_EQ(loadError(dir / "socket"), "Not a regular file") << "nobody listening at it";

    for (const char* device : {"/dev/zero", "/dev/null"}) {
        if (std::filesystem::exists(device)) {
            EXPECT_EQ(loadError(device), "Not a regular file") << device;
        }
    }
}
#endif

TEST(ImageLoader, LoadsAReadOnlyFile) {
    TempDir dir;
    writeFile(dir / "ro", numbered(200));
    std::filesystem::permissions(dir / "ro", std::filesystem::perms::owner_read);
    EXPECT_EQ(loadImage(dir / "ro").size(), 136u);
}

TEST(OpenedFile, ReadsAtOffsetsAndInOrderUpToItsSizeWhenOpened) {
    TempDir dir;
    const Bytes bytes = numbered(5000);
    writeFile(dir / "image.bin", bytes);
    const OpenedFile file(dir / "image.bin");
    writeFile(dir / "image.bin", numbered(7000)); // the same file, grown since it was opened
    EXPECT_EQ(file.sizeWhenOpened(), 5000u);

    struct Case {
        std::uint64_t offset;
        std::size_t want;
        std::size_t got;
    };
    const Case cases[] = {{0, 100, 100}, {1234, 500, 500}, {6990, 100, 10}, {7000, 1, 0}};
    const Bytes grown = numbered(7000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        Bytes into(c.want, 0xEE);
        ASSERT_EQ(file.readAt(c.offset, into), c.got);
        EXPECT_TRUE(std::equal(into.begin(), into.begin() + static_cast<std::ptrdiff_t>(c.got),
                               grown.begin() + static_cast<std::ptrdiff_t>(c.offset)));
    }
    // Reads at offsets leave the stream at the start of the file.
    Bytes first(10);
    ASSERT_EQ(std::fread(first.data(), 1, first.size(), file.stream()), first.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), bytes.begin()));
}

#ifdef ZEBRIN_TEST_SCANNER
// The scanner's reader, in process.
std::string scanError(const std::filesystem::path& path) {
    scan::MemoryBudget budget(std::uint64_t{1} << 30);
    scan::MemoryBudget::Lease lease(budget, 0);
    return test::errorText(
        [&] { (void)scan::readImageFile(path, scan::Reading::Unpacked, 1, lease); });
}

// The window's loader and the scanner open a file the same way, and so say the same of one
// that they cannot read.
TEST(OpenedFile, TheWindowAndTheScannerSayTheSameOfWhatTheyCannotRead) {
    TempDir dir;
    writeFile(dir / "image.bin", numbered(100));
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    const int listening = listenAt(dir / "socket");
    ASSERT_GE(listening, 0);
    struct Case {
        const char* what;
        std::filesystem::path path;
        const char* error;
    };
    const Case cases[] = {
        {"a missing file", dir / "missing", "File not found"},
        {"a name below a file", dir / "image.bin" / "x", "Invalid filename"},
        {"a folder", dir / "folder", "File access denied"},
        {"a pipe nobody writes to", dir / "pipe", "Not a regular file"},
        {"a socket", dir / "socket", "Not a regular file"},
        {"a device", "/dev/zero", "Not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.path.parent_path() == "/dev" && !std::filesystem::exists(c.path))
            continue; // a system without the device
        EXPECT_EQ(loadError(c.path), c.error);
        EXPECT_EQ(scanError(c.path), c.error);
    }
    ::close(listening);

    // Root reads any file: the refusal is checked without its rights.
    writeFile(dir / "secret", numbered(100));
    std::filesystem::permissions(dir / "secret", std::filesystem::perms::none);
    test::expectInChild(dir.path(), test::ChildRights::Unprivileged, [&] {
        EXPECT_EQ(loadError(dir / "secret"), "File access denied");
        EXPECT_EQ(scanError(dir / "secret"), "File access denied");
    });
}
#endif

TEST(FileError, MapsSystemCodesToTheirTexts) {
    const auto text = [](std::errc e) { return fileErrorText(std::make_error_code(e)); };
    EXPECT_EQ(text(std::errc::no_such_file_or_directory), "File not found");
    EXPECT_EQ(text(std::errc::not_a_directory), "Invalid filename");
    EXPECT_EQ(text(std::errc::too_many_files_open), "Too many open files");
    EXPECT_EQ(text(std::errc::permission_denied), "File access denied");
    EXPECT_EQ(text(std::errc::no_space_on_device), "Disk full");
    EXPECT_EQ(text(std::errc::no_such_device_or_address), "File access denied");
    EXPECT_EQ(fileErrorText(std::error_code(EIO, std::generic_category())),
              "I/O error " + std::to_string(EIO));
}

} // namespace
} // namespace zebrin
