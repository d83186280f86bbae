// Bad inputs through the window: each gives a clear message and leaves the tool's state and every
// file as they were, without a crash or a hang.
#include "WindowFixture.h"

#include "common/Allocation.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace zebrin::test {
namespace {

namespace fs = std::filesystem;

// What the tool holds between actions, as the window shows it.
struct ToolState {
    Bytes loaded;
    QByteArray viewtext;
    QByteArray shown;
    QStringList entries;
    int selectedRow = -1;
    std::int32_t selpos = 0;
    QString songLength;
    bool searchEnabled = false;
    QString hex;
    QString label5;
    qint64 selStart = 0;
    qint64 selLength = 0;
};

// Every entry below a folder: its kind, its permissions and, for a small regular file, its bytes.
struct FileEntry {
    fs::file_type type = fs::file_type::none;
    fs::perms perms = fs::perms::none;
    std::uintmax_t size = 0;
    std::vector<std::uint8_t> bytes;
    bool operator==(const FileEntry&) const = default;
};
using FileTree = std::map<std::string, FileEntry>;

// Links are recorded, never followed: a loop of links is one of the bad inputs.
void addEntries(FileTree& tree, const fs::path& root, const fs::path& folder) {
    for (const auto& item : fs::directory_iterator(folder)) {
        const fs::file_status st = item.symlink_status();
        FileEntry e;
        e.type = st.type();
        e.perms = st.permissions();
        const bool readable = (st.permissions() & fs::perms::owner_read) != fs::perms::none;
        if (st.type() == fs::file_type::regular) {
            e.size = fs::file_size(item.path());
            // Sparse giants are compared by size; a pipe is never opened.
            if (e.size <= (1u << 20) && (readable || runningAsRoot()))
                e.bytes = readFile(item.path());
        }
        tree[item.path().lexically_relative(root).string()] = e;
        if (st.type() == fs::file_type::directory)
            addEntries(tree, root, item.path());
    }
}

FileTree snapshot(const fs::path& root) {
    FileTree tree;
    addEntries(tree, root, root);
    return tree;
}

void expectSameFiles(const FileTree& before, const FileTree& after) {
    std::vector<std::string> namesBefore, namesAfter;
    for (const auto& [name, e] : before)
        namesBefore.push_back(name);
    for (const auto& [name, e] : after)
        namesAfter.push_back(name);
    EXPECT_EQ(namesAfter, namesBefore);
    for (const auto& [name, e] : before) {
        const auto it = after.find(name);
        if (it != after.end()) {
            EXPECT_TRUE(it->second == e) << name << " changed";
        }
    }
}

// The message a file error of this code gives.
QString ioError(int code) {
    return QString("I/O error %1").arg(code);
}

class BadInput : public WindowTest {
protected:
    // A state worth keeping: an image with two tunes found, the second one picked.
    BadInput() {
        Bytes image = patternBytes(0x2000, 5);
        for (std::size_t i = 0; i < image.size(); ++i)
            if ((image[i] & 0x7F) == 'c')
                image[i] = 0x41;
        for (const std::size_t at : {0x0400u, 0x1200u}) {
            const std::uint8_t words[] = {0x00, 0x30, 0x40, 0x31, 0x00};
            std::copy(std::begin(words), std::end(words), image.begin() + at - 5);
            const char* signature = "cmc ";
            std::copy(signature, signature + 4, image.begin() + at);
        }
        loadImageBytes(image);
        click(form->cmc2);
        click(form->B_sear);
        clickEntry(1);
        EXPECT_EQ(entries(), (QStringList{"1024", "4608"}));
        EXPECT_EQ(form->selpos, 0x1200);
        EXPECT_EQ(form->Edit->maskedText(), " 320");
        EXPECT_TRUE(dialogs->errors.isEmpty());
    }

    ToolState state() const {
        const TForm1& f = *form;
        return {f.loaded,
                f.viewtext,
                f.RTF->text(),
                entries(),
                f.List1->firstSelected(),
                f.selpos,
                f.Edit->maskedText(),
                f.B_sear->isEnabled(),
                f.HEX->text(),
                f.Label5->text(),
                f.RTF->selStart(),
                f.RTF->selLength()};
    }

    void expectUnchanged(const ToolState& before) const {
        const ToolState now = state();
        EXPECT_TRUE(now.loaded == before.loaded) << "loaded changed";
        EXPECT_EQ(now.viewtext, before.viewtext);
        EXPECT_EQ(now.shown, before.shown);
        EXPECT_EQ(now.entries, before.entries);
        EXPECT_EQ(now.selectedRow, before.selectedRow);
        EXPECT_EQ(now.selpos, before.selpos);
        EXPECT_EQ(now.songLength, before.songLength);
        EXPECT_EQ(now.searchEnabled, before.searchEnabled);
        EXPECT_EQ(now.hex, before.hex);
        EXPECT_EQ(now.label5, before.label5);
        EXPECT_EQ(now.selStart, before.selStart);
        EXPECT_EQ(now.selLength, before.selLength);
        EXPECT_FALSE(form->pbar->isVisible());
        EXPECT_FALSE(form->isLoading());
    }

    void expectConsistent() const {
        ASSERT_EQ(form->loaded.size(), static_cast<std::size_t>(form->viewtext.size()));
        EXPECT_EQ(form->RTF->text(), form->viewtext);
        const qint64 shown = form->RTF->text().size();
        EXPECT_GE(form->RTF->selStart(), 0);
        EXPECT_GE(form->RTF->selLength(), 0);
        EXPECT_LE(form->RTF->selStart() + form->RTF->selLength(), shown);
    }

    // Runs `action` and expects exactly `error`, with the tool's state and every file unchanged.
    void expectRefused(const std::function<void()>& action, const QString& error) {
        const ToolState before = state();
        const FileTree files = snapshot(dir.path());
        dialogs->errors.clear();
        action();
        EXPECT_EQ(dialogs->errors, QStringList{error});
        expectUnchanged(before);
        expectSameFiles(files, snapshot(dir.path()));
    }

    void saveAs(const fs::path& file) {
        dialogs->saveNames.push_back(QString::fromStdString(file.string()));
        click(form->B_SAVE);
    }

    // expectRefused, in a child without the superuser's rights when permissions are the point.
    void expectRefusedWith(ChildRights rights, const std::function<void()>& action,
                           const QString& error) {
        if (rights == ChildRights::AsGiven)
            expectRefused(action, error);
        else
            expectInChild(dir.path(), rights, [&] { expectRefused(action, error); });
    }
};

struct BadFile {
    const char* what;
    // Makes the file and gives its name, or nothing when the case cannot be arranged here.
    std::function<std::optional<fs::path>(const fs::path& dir)> make;
    QString error;
    // Permissions bind root only in a child that gave up its rights.
    ChildRights rights = ChildRights::AsGiven;
};

TEST_F(BadInput, LoadOfWhatIsNoImageChangesNothing) {
    const BadFile cases[] = {
        {"a file without read permission",
         [](const fs::path& dir) -> std::optional<fs::path> {
             writeFile(dir / "secret.bin", patternBytes(500));
             fs::permissions(dir / "secret.bin", fs::perms::none);
             return dir / "secret.bin";
         },
         "File access denied", ChildRights::Unprivileged},
#ifndef _WIN32
        {"a pipe nobody writes to",
         [](const fs::path& dir) -> std::optional<fs::path> {
             EXPECT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
             return dir / "pipe";
         },
         "Not a regular file"},
        {"a device that never ends",
         [](const fs::path&) -> std::optional<fs::path> {
             if (!fs::exists("/dev/zero"))
                 return std::nullopt;
             return fs::path("/dev/zero");
         },
         "Not a regular file"},
        {"a link to a file that is gone",
         [](const fs::path& dir) -> std::optional<fs::path> {
             fs::create_symlink(dir / "gone.bin", dir / "dangling");
             return dir / "dangling";
         },
         "File not found"},
        {"links that lead to each other",
         [](const fs::path& dir) -> std::optional<fs::path> {
             fs::create_symlink(dir / "loop2", dir / "loop1");
             fs::create_symlink(dir / "loop1", dir / "loop2");
             return dir / "loop1";
         },
         ioError(ELOOP)},
        {"a socket",
         [](const fs::path& dir) -> std::optional<fs::path> {
             const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             const std::string path = (dir / "socket").string();
             if (listening < 0 || path.size() >= sizeof address.sun_path)
                 return std::nullopt;
             std::copy(path.begin(), path.end(), address.sun_path);
             const bool bound = ::bind(listening, reinterpret_cast<const sockaddr*>(&address),
                                       sizeof address) == 0;
             ::close(listening); // the name stays, as a socket nobody listens at
             EXPECT_TRUE(bound);
             return dir / "socket";
         },
         "Not a regular file"},
#endif
        {"a damaged compressed file",
         [](const fs::path& dir) -> std::optional<fs::path> {
             Bytes packed = gzipped(patternBytes(5000, 3));
             packed[packed.size() / 2] ^= 0x40;
             writeFile(dir / "state.gz", packed);
             return dir / "state.gz";
         },
         "The compressed file is damaged"},
        {"a name below a file",
         [](const fs::path& dir) -> std::optional<fs::path> { return dir / "image.bin" / "x"; },
         "Invalid filename"},
        {"a name too long for the file system",
         [](const fs::path& dir) -> std::optional<fs::path> { return dir / std::string(300, 'n'); },
         "Invalid filename"},
        {"an image over 2 GiB",
         [](const fs::path& dir) -> std::optional<fs::path> {
             // Sparse: it costs no disk space and is never read.
             { std::ofstream(dir / "huge.bin", std::ios::binary); }
             fs::resize_file(dir / "huge.bin", std::uintmax_t{3} << 30);
             return dir / "huge.bin";
         },
         "The file is too large to load as an image (at most 2 GiB)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<fs::path> file = c.make(dir.path());
        if (!file)
            continue;
        expectRefusedWith(
            c.rights, [&] { load(*file); }, c.error);
    }
}

// The file is cut short or grown at the loader's first progress report, once its first block has
// been read: the load is refused whichever way its length changed, and the tool keeps what it had.
// Rewritten with the same length, it loads as it is then.
TEST_F(BadInput, AFileWhoseLengthChangesWhileItIsRead) {
    constexpr std::size_t block = kReadBlockSize;
    constexpr std::size_t header = 64;
    const std::size_t imageSize = 3 * block;
    // Every file of the cases is a beginning of this one; the first is the file as it is opened.
    const Bytes longest = patternBytes(header + 5 * block + 123, 8);
    const QString changed = "The file changed while it was being read";
    struct Case {
        const char* what;
        std::size_t sizeAfter; // of the whole file
        QString error;         // empty: it loads
    };
    const Case cases[] = {
        {"emptied", 0, changed},
        {"cut short inside the first block", 100, changed},
        {"cut short inside the second block", header + block + 5000, changed},
        {"cut at the end of the second block", header + 2 * block, changed},
        {"cut by one byte", header + imageSize - 1, changed},
        {"grown by one byte", header + imageSize + 1, changed},
        {"grown by more than a block", longest.size(), changed},
        {"rewritten with the same length", header + imageSize, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto upTo = [&](std::size_t n) {
            return Bytes(longest.begin(), longest.begin() + static_cast<std::ptrdiff_t>(n));
        };
        writeFile(dir / "changing.bin", upTo(header + imageSize));
        const Bytes after = upTo(c.sizeAfter);
        bool rewritten = false;
        // The bar is set to 0 before the file is opened; the loader's first report is 1.
        const auto connection =
            QObject::connect(form->pbar, &QProgressBar::valueChanged, [&](int value) {
                EXPECT_LE(value, 100);
                if (rewritten || value == 0)
                    return;
                rewritten = true;
                writeFile(dir / "changing.bin", after);
            });
        const ToolState before = state();
        dialogs->errors.clear();
        load(dir / "changing.bin");
        QObject::disconnect(connection);
        EXPECT_TRUE(rewritten) << "no progress was reported";
        if (!c.error.isEmpty()) {
            EXPECT_EQ(dialogs->errors, QStringList{c.error});
            expectUnchanged(before);
        } else {
            EXPECT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
            EXPECT_TRUE(form->loaded ==
                        Bytes(longest.begin() + header,
                              longest.begin() + static_cast<std::ptrdiff_t>(header + imageSize)));
            EXPECT_TRUE(entries().isEmpty());
            EXPECT_FALSE(form->pbar->isVisible());
            expectConsistent();
        }
        EXPECT_TRUE(readFile(dir / "changing.bin") == after) << "loading wrote to the file";
    }
}

struct BadTarget {
    const char* what;
    std::function<std::optional<fs::path>(const fs::path& dir)> make;
    QString error;
    ChildRights rights = ChildRights::AsGiven;
};

TEST_F(BadInput, SaveWhereNoFileCanBeWrittenTouchesNothing) {
    writeFile(dir / "kept.xex", {1, 2, 3});
    const BadTarget cases[] = {
        {"into a missing folder",
         [](const fs::path& dir) -> std::optional<fs::path> { return dir / "missing" / "t.xex"; },
         "File not found"},
        {"onto a folder",
         [](const fs::path& dir) -> std::optional<fs::path> {
             fs::create_directory(dir / "folder");
             writeFile(dir / "folder" / "inside", {7});
             return dir / "folder";
         },
         "File access denied"},
        // In a folder that may be written to: only the file's own permission stands in the way.
        {"onto a read-only file",
         [](const fs::path& dir) -> std::optional<fs::path> {
             writeFile(dir / "locked.xex", {4, 5, 6});
             fs::permissions(dir / "locked.xex", fs::perms::owner_read);
             return dir / "locked.xex";
         },
         "File access denied", ChildRights::Unprivileged},
        // No write permission bits at all: kept also for root, who may write any file.
        {"onto a file without write permission bits, as whoever runs the tool",
         [](const fs::path& dir) -> std::optional<fs::path> {
             writeFile(dir / "shared.xex", {4, 5, 6});
             fs::permissions(dir / "shared.xex", fs::perms::owner_read | fs::perms::group_read |
                                                     fs::perms::others_read);
             return dir / "shared.xex";
         },
         "File access denied"},
        // The file itself may be written to: only the folder stands in the way of the new one.
        {"into a read-only folder",
         [](const fs::path& dir) -> std::optional<fs::path> {
             fs::create_directory(dir / "shut");
             writeFile(dir / "shut" / "old.xex", {8});
             fs::permissions(dir / "shut", fs::perms::owner_read | fs::perms::owner_exec);
             return dir / "shut" / "old.xex";
         },
         "File access denied", ChildRights::Unprivileged},
#ifndef _WIN32
        {"onto a pipe",
         [](const fs::path& dir) -> std::optional<fs::path> {
             EXPECT_EQ(::mkfifo((dir / "pipe.xex").c_str(), 0600), 0);
             return dir / "pipe.xex";
         },
         "File access denied"},
#endif
        {"below a file",
         [](const fs::path& dir) -> std::optional<fs::path> { return dir / "kept.xex" / "t.xex"; },
         "Invalid filename"},
        {"a name too long for the file system",
         [](const fs::path& dir) -> std::optional<fs::path> { return dir / std::string(300, 'n'); },
         "Invalid filename"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<fs::path> target = c.make(dir.path());
        if (!target)
            continue;
        expectRefusedWith(
            c.rights, [&] { saveAs(*target); }, c.error);
    }
}

// Names that look odd but name a file: SAVE writes exactly that file.
TEST_F(BadInput, SaveThroughOddNamesWritesTheFileTheyName) {
    clickEntry(1); // 4608: a stretch of 320 bytes
    const Bytes expected = [&] {
        Bytes file = {0xFF, 0xFF, 0x00, 0x12, 0x3F, 0x13};
        file.insert(file.end(), form->loaded.begin() + 0x1200, form->loaded.begin() + 0x1200 + 320);
        return file;
    }();
    struct Case {
        const char* what;
        std::function<fs::path(const fs::path& dir)> make; // the name given to SAVE
        fs::path written;                                  // below dir
    };
    const Case cases[] = {
        {"a name of 255 bytes",
         [](const fs::path& dir) { return dir / (std::string(251, 'n') + ".xex"); },
         std::string(251, 'n') + ".xex"},
#ifndef _WIN32
        {"a link to a file not there yet",
         [](const fs::path& dir) {
             fs::create_directory(dir / "tunes");
             fs::create_symlink("tunes/new.xex", dir / "link.xex");
             return dir / "link.xex";
         },
         fs::path("tunes") / "new.xex"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path name = c.make(dir.path());
        dialogs->errors.clear();
        saveAs(name);
        EXPECT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
        EXPECT_TRUE(readFile(dir / c.written) == expected);
        if (name != dir / c.written) {
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(name))) << "the link stays a link";
        }
    }
}

// A selection too large to copy: "Not enough memory", and the clipboard keeps what it held.
TEST_F(BadInput, CopyingASelectionTooLargeForMemory) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("kept");
    form->RTF->setSelStart(10);
    form->RTF->setSelLength(3000);
    form->RTF->setFocus();
    const ToolState before = state();
    {
        const FailingAllocations memory(LargeBuffer::Clipboard);
        QTest::keySequence(form->RTF, QKeySequence::Copy);
        EXPECT_EQ(memory.refused(), 1);
    }
    EXPECT_EQ(dialogs->errors, QStringList{"Not enough memory"});
    EXPECT_EQ(clipboard->text(), "kept");
    expectUnchanged(before);
    QTest::keySequence(form->RTF, QKeySequence::Copy);
    EXPECT_EQ(clipboard->text().size(), 3000);
}

// Positions no search lists, typed or added: the caption and the selection stay sane, nothing
// derives a length from outside the image, and SAVE refuses the stretch.
TEST_F(BadInput, PositionsFarOutsideTheImage) {
    struct Case {
        QString entry;
        QString hex;
    };
    const Case cases[] = {
        {"99999", "$1869F"},
        {"-1", "-$0001"},
        {"-2147483648", "-$80000000"},
        {"2147483647", "$7FFFFFFF"},
    };
    writeFile(dir / "kept.xex", {1, 2, 3});
    retype(form->edit3, "99999");
    click(form->b_add);
    ASSERT_EQ(entries().last(), "99999") << "typed and added";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        if (entries().last() != c.entry)
            form->List1->addEntry(c.entry);
        const int row = form->List1->count() - 1;
        scrollToEntry(row);
        form->Label5->setText("before");
        clickEntry(row);
        EXPECT_EQ(form->List1->firstSelected(), row);
        EXPECT_EQ(form->HEX->text(), c.hex);
        EXPECT_EQ(form->Label5->text(), "");
        EXPECT_EQ(form->selpos, c.entry.toInt());
        EXPECT_EQ(form->Edit->maskedText(), " 320") << "no length from outside the image";
        expectConsistent();
        EXPECT_EQ(form->RTF->selStart(), c.entry.toLongLong() < 0 ? 0 : form->RTF->text().size());

        const ToolState before = state();
        const FileTree files = snapshot(dir.path());
        dialogs->errors.clear();
        saveAs(dir / "kept.xex");
        EXPECT_EQ(dialogs->errors,
                  QStringList{"The selected stretch lies outside the loaded image"});
        expectUnchanged(before);
        expectSameFiles(files, snapshot(dir.path()));
    }
}

TEST_F(BadInput, SelectionAndSaveBeforeAnyLoad) {
    form = nullptr;
    form = std::make_unique<TForm1>(std::unique_ptr<Dialogs>(dialogs = new FakeDialogs));
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->List1->addEntry("5");
    clickEntry(0);
    EXPECT_EQ(form->HEX->text(), "$0005");
    EXPECT_EQ(form->Label5->text(), "");
    EXPECT_EQ(form->selpos, 5);
    EXPECT_EQ(form->RTF->selStart(), 3) << "clamped to the placeholder text";
    EXPECT_EQ(form->RTF->selLength(), 0);

    const FileTree files = snapshot(dir.path());
    saveAs(dir / "t.xex");
    EXPECT_EQ(dialogs->errors, QStringList{"The selected stretch lies outside the loaded image"});
    expectSameFiles(files, snapshot(dir.path()));
    EXPECT_TRUE(form->loaded.empty());
    EXPECT_FALSE(form->B_sear->isEnabled());
}

// Typed text of any kind: only the first four characters count and nothing crashes. A character
// that is typed but can occur in no view text finds nothing.
TEST_F(BadInput, CustomSignaturesOfOddCharacters) {
    std::vector<std::uint8_t> bytes(600, '.');
    const auto put = [&](std::size_t at, const std::string& s) {
        std::copy(s.begin(), s.end(), bytes.begin() + static_cast<long>(at));
    };
    put(100, "?mc ");
    put(200, "cmc ");
    put(300, "\x80"
             "abc");
    put(400, "__x_");
    loadImageBytes(bytes);
    click(form->cmc3);

    struct Case {
        const char* what;
        QString text;
        bool typed; // through the keyboard; control characters are set as a paste would
        QStringList found;
    };
    const QString twoHundred = "cmc " + QString(196, u'\u00E9');
    const Case cases[] = {
        {"Latin-1 letters beyond ASCII", QString::fromUtf8("cm\u00E7 "), true, {}},
        {"a letter beyond Latin-1, no '?'", QString::fromUtf8("\u0109mc "), true, {}},
        {"control characters", QString::fromLatin1("\t\n\x01\x02"), false, {}},
        {"a control character for the underscore it shows as",
         QString::fromLatin1("__x\x1b"),
         false,
         {}},
        {"a NUL among them", QString::fromLatin1("cm\0 ", 4), false, {}},
        {"code 0x80 as the euro sign", QString::fromUtf16(u"\u20ACabc"), true, {"300"}},
        {"U+0080 itself, which no view text holds", QString(QChar(0x80)) + "abc", false, {}},
        {"200 characters", twoHundred, false, {"200"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form->Edit1->clear();
        if (c.typed) {
            form->Edit1->setFocus();
            // Key by key with each key's text, as a keyboard of that language sends them.
            for (const QChar ch : c.text) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(form->Edit1, &press);
                QApplication::sendEvent(form->Edit1, &release);
            }
        } else {
            form->Edit1->setText(c.text);
        }
        ASSERT_EQ(form->Edit1->text(), c.text);
        click(form->B_sear);
        EXPECT_EQ(entries(), c.found);
        EXPECT_TRUE(dialogs->errors.isEmpty());
        expectConsistent();
    }
}

// The image, or the view text beside it, cannot be had in memory: the load ends in the message of
// that buffer and the tool keeps what it had. Nothing of the failure stays behind: the same file
// loads once the memory is there.
TEST_F(BadInput, AnImageTooLargeForMemoryGivesAMessage) {
    struct Case {
        const char* what;
        LargeBuffer buffer;
        QString error;
    };
    const Case cases[] = {
        {"the image", LargeBuffer::Image, "Not enough memory to load this file"},
        {"the view text", LargeBuffer::ViewText, "Not enough memory"},
        {"the viewer's rows", LargeBuffer::ViewerRows, "Not enough memory"},
    };
    const Bytes image = patternBytes(5000, 11);
    Bytes file(64 + image.size(), 0xEE);
    std::copy(image.begin(), image.end(), file.begin() + 64);
    writeFile(dir / "other.bin", file);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FailingAllocations memory(c.buffer);
        expectRefused([&] { load(dir / "other.bin"); }, c.error);
        EXPECT_EQ(memory.refused(), 1);
    }
    dialogs->errors.clear();
    load(dir / "other.bin");
    EXPECT_TRUE(dialogs->errors.isEmpty());
    EXPECT_TRUE(form->loaded == image);
    EXPECT_TRUE(entries().isEmpty());
    expectConsistent();
}

#ifndef _WIN32

// With the file size capped, the disk is full part-way through the new file: the old file of that
// name stays whole and nothing is left beside it.
TEST_F(BadInput, SaveOntoAFullDiskKeepsTheOldFile) {
    writeFile(dir / "kept.xex", {1, 2, 3});
    expectInChild(dir.path(), ChildRights::AsGiven, [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit cap{100, 100};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &cap), 0) << std::strerror(errno);
        expectRefused([&] { saveAs(dir / "kept.xex"); }, "Disk full");
    });
}

#endif

} // namespace
} // namespace zebrin::test
