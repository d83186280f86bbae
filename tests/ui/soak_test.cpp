// A few thousand random actions through the real controls, from a fixed seed. After each one the
// image and its view text are those of the file last loaded, the viewer shows the view text, every
// message is one the tool gives, and every file SAVE wrote holds what it was asked to write (or
// what it held before). The expected values come from a model of the tool's rules written here,
// not from the tool's own code.
#include "WindowFixture.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>

#include <cstdio>
#include <deque>
#include <map>
#include <random>
#include <sstream>

namespace zebrin::test {
namespace {

namespace fs = std::filesystem;

constexpr int kActions = 3000;

// The character the view text holds for an image byte: bit 7 is dropped except in $80, control
// codes show as '_' and $FF as '^'.
char shownAs(std::uint8_t byte) {
    if (byte == 0xFF)
        return '^';
    if (byte == 0x80)
        return '\x80';
    const auto plain = static_cast<std::uint8_t>(byte & 0x7F);
    return plain < 0x20 ? '_' : static_cast<char>(plain);
}

QByteArray modelViewText(const Bytes& image) {
    QByteArray text;
    for (const std::uint8_t b : image)
        text += shownAs(b);
    return text;
}

// The positions SEARCH lists, from the image byte by byte: a four-state matcher whose mismatch
// returns to the start without testing that byte again; `offset` is added to each occurrence.
QStringList modelPositions(const Bytes& image, const QByteArray& signature, int offset) {
    QStringList found;
    if (signature.size() < 4)
        return found;
    int state = 0;
    qint64 start = 0;
    for (std::size_t i = 0; i < image.size(); ++i) {
        if (shownAs(image[i]) != signature[state]) {
            state = 0;
            continue;
        }
        if (state == 0)
            start = static_cast<qint64>(i);
        if (++state == 4) {
            found << QString::number(start + offset);
            state = 0;
        }
    }
    return found;
}

// "$" or "-$" and at least four upper-case hexadecimal digits of the magnitude.
std::string modelHex(std::int32_t position) {
    const long long magnitude = position < 0 ? -static_cast<long long>(position) : position;
    char text[32];
    std::snprintf(text, sizeof text, "%s$%04llX", position < 0 ? "-" : "", magnitude);
    return text;
}

// The song length SAVE takes: the four places without the blanks around them, a whole number.
std::optional<long long> modelSongLength(const QString& places) {
    static const QRegularExpression number("^[+-]?[0-9]+$");
    const QString text = places.trimmed();
    if (!number.match(text).hasMatch())
        return std::nullopt;
    return text.toLongLong();
}

// An image file, what loading it gives, and whether it loads at all.
struct ImageFile {
    fs::path path;
    std::optional<Bytes> image;
};

// An image of `size` bytes with "cmc " (plain or in inverse video) at each offset of `at`, after
// the two words of a tune: the first `length` bytes long, each further one 97 bytes longer.
Bytes withTunes(std::size_t size, std::uint32_t seed, const std::vector<std::size_t>& at,
                int length, bool inverse) {
    Bytes image = patternBytes(size, seed);
    for (const std::size_t p : at) {
        const std::size_t start = p, end = p + static_cast<std::size_t>(length);
        const std::uint8_t words[] = {std::uint8_t(start), std::uint8_t(start >> 8),
                                      std::uint8_t(end), std::uint8_t(end >> 8)};
        std::copy(std::begin(words), std::end(words), image.begin() + static_cast<long>(p) - 5);
        const std::uint8_t plain[] = {'c', 'm', 'c', ' '};
        for (std::size_t i = 0; i < 4; ++i)
            image[p + i] = inverse ? plain[i] | 0x80 : plain[i];
        length += 97;
    }
    return image;
}

class Soak : public WindowTest {
protected:
    Soak() : rng(20020608) {
        const auto add = [&](const char* name, const Bytes& image, bool header = true) {
            const std::size_t skipped = header ? 64 : 0;
            Bytes file(skipped + image.size(), 0xEE);
            std::copy(image.begin(), image.end(), file.begin() + static_cast<long>(skipped));
            writeFile(dir / name, file);
            // A file longer than 64 bytes starts with a header that is skipped.
            const auto skip = static_cast<long>(file.size() > 64 ? 64 : 0);
            images.push_back({dir / name, Bytes(file.begin() + skip, file.end())});
        };
        add("tunes.bin", withTunes(20000, 1, {300, 4000, 9000, 15000, 19990}, 120, false));
        add("inverse.bin", withTunes(6000, 2, {5, 100, 2000}, 700, true));
        add("small.bin", Bytes{'c', 'm', 'c', ' ', 1, 2, 3}, false);
        add("dots.bin", Bytes(65, '.'), false); // a one-byte image after its header
        writeFile(dir / "empty.bin", {});
        images.push_back({dir / "empty.bin", std::nullopt});
        images.push_back({dir / "missing.bin", std::nullopt});
        fs::create_directory(dir / "out");
    }

    template <typename T> T pick(const std::vector<T>& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
    }
    int upTo(int n) { return std::uniform_int_distribution<int>(0, n)(rng); }

    QString randomDigits(int places) {
        QString keys;
        for (int i = upTo(places); i > 0; --i)
            keys += upTo(4) == 0 ? QChar(u' ') : QChar(u'0' + upTo(9));
        return keys;
    }

    // One random action; its name goes into the trace of a failure.
    std::string act() {
        TForm1& f = *form;
        switch (upTo(15)) {
        case 0: {
            const ImageFile file = pick(images);
            if (upTo(8) == 0) {
                click(f.B_load); // cancelled
                return "load cancelled";
            }
            load(file.path);
            if (file.image) {
                image = *file.image;
                viewText = modelViewText(image);
                EXPECT_TRUE(entries().isEmpty());
                EXPECT_TRUE(f.B_sear->isEnabled());
                everLoaded = true;
            }
            // expectWhole checks that a failed load kept the image before it.
            return "load " + file.path.filename().string();
        }
        case 1: {
            QRadioButton* b = pick(std::vector<QRadioButton*>{f.cmc1, f.cmc2, f.cmc3});
            click(b);
            return "format " + b->text().toStdString();
        }
        case 2: {
            const QString text = pick(
                std::vector<QString>{"cmc ", "?mc ", "abcd", "", "c", "x_y_", "cmc cmc", "..."});
            f.Edit1->setFocus();
            f.Edit1->selectAll();
            QTest::keyClick(f.Edit1, Qt::Key_Delete);
            QTest::keyClicks(f.Edit1, text);
            return "signature '" + text.toStdString() + "'";
        }
        case 3:
        case 4: {
            click(f.B_sear);
            if (f.B_sear->isEnabled()) {
                // CMC 2.0 lists the byte before "cmc ", 2.1aTR the signature itself, Other... the
                // first four characters typed (the script types only ASCII).
                const QByteArray signature =
                    f.cmc3->isChecked() ? f.Edit1->text().toLatin1().left(4) : QByteArray("cmc ");
                const QStringList expected =
                    modelPositions(image, signature, f.cmc1->isChecked() ? -1 : 0);
                EXPECT_EQ(entries(), expected);
                searchesThatFound += !expected.isEmpty();
            }
            return "search";
        }
        case 5:
        case 6: {
            if (f.List1->count() == 0)
                return "no entry to click";
            const int row = upTo(f.List1->count() - 1);
            scrollToEntry(row);
            clickEntry(row);
            EXPECT_EQ(f.List1->firstSelected(), row);
            EXPECT_EQ(f.selpos, f.List1->entry(row).toInt());
            EXPECT_EQ(f.HEX->text().toStdString(), modelHex(f.selpos));
            return "click entry " + std::to_string(row);
        }
        case 7: {
            f.List1->setFocus();
            const Qt::Key key = pick(std::vector<Qt::Key>{Qt::Key_Up, Qt::Key_Down, Qt::Key_Home,
                                                          Qt::Key_End, Qt::Key_PageDown});
            QTest::keyClick(f.List1, key);
            return "list key " + std::to_string(key);
        }
        case 8: {
            MaskEdit* field = pick(std::vector<MaskEdit*>{f.Edit, f.Edit, f.edit2, f.edit3});
            if (upTo(2) == 0) {
                const QString keys = randomDigits(field->places());
                retype(field, keys);
                return "retype '" + keys.toStdString() + "'";
            }
            field->setFocus();
            const Qt::Key key = pick(std::vector<Qt::Key>{
                Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Left, Qt::Key_Right, Qt::Key_Home,
                Qt::Key_End, Qt::Key_Space, Qt::Key_5, Qt::Key_0, Qt::Key_A});
            QTest::keyClick(field, key);
            return "field key " + std::to_string(key);
        }
        case 9: {
            QPushButton* b = upTo(1) ? f.b_up : f.b_down;
            click(b);
            return b->text().toStdString();
        }
        case 10:
            click(f.b_add);
            return "add";
        case 11:
            click(f.b_del);
            return "del";
        case 12:
            return save();
        case 13: {
            f.RTF->setFocus();
            const Qt::Key key =
                pick(std::vector<Qt::Key>{Qt::Key_Left, Qt::Key_Right, Qt::Key_Down,
                                          Qt::Key_PageDown, Qt::Key_End, Qt::Key_Home});
            QTest::keyClick(f.RTF, key, upTo(1) ? Qt::ShiftModifier : Qt::NoModifier);
            return "viewer key " + std::to_string(key);
        }
        case 14: {
            const QPoint at(upTo(f.RTF->viewport()->width() - 1),
                            upTo(f.RTF->viewport()->height() - 1));
            QTest::mouseClick(f.RTF->viewport(), Qt::LeftButton,
                              upTo(1) ? Qt::ShiftModifier : Qt::NoModifier, at);
            return "viewer click";
        }
        default: {
            if (upTo(1)) {
                QFont font("DejaVu Sans Mono");
                font.setPixelSize(6 + upTo(12));
                dialogs->fonts.push_back(font);
            }
            click(f.B_FONT);
            return "font";
        }
        }
    }

    // SAVE under one of a few names, or cancelled. The file then holds exactly the stretch asked
    // for, or, when SAVE refused, what it held before; nothing else appears in the folder.
    std::string save() {
        TForm1& f = *form;
        if (upTo(6) == 0) {
            click(f.B_SAVE);
            return "save cancelled";
        }
        const std::string name = "tune" + std::to_string(upTo(2)) + ".xex";
        const fs::path target = dir / "out" / name;
        const int errorsBefore = static_cast<int>(dialogs->errors.size());
        dialogs->saveNames.push_back(QString::fromStdString(target.string()));
        click(f.B_SAVE);

        const std::optional<long long> length = modelSongLength(f.Edit->maskedText());
        const std::int64_t start = f.selpos, size = static_cast<std::int64_t>(image.size());
        const bool writable = length && *length >= 1 && start >= 0 && start <= size &&
                              *length <= size - start && start % 0x10000 + *length - 1 <= 0xFFFF;
        EXPECT_EQ(dialogs->errors.size() == errorsBefore, writable);
        if (writable) {
            // Addresses within the 64 KiB bank the stretch lies in.
            const std::int64_t end = start + *length - 1;
            Bytes expected{0xFF,
                           0xFF,
                           std::uint8_t(start),
                           std::uint8_t(start >> 8),
                           std::uint8_t(end),
                           std::uint8_t(end >> 8)};
            expected.insert(expected.end(), image.begin() + start, image.begin() + start + *length);
            saved[name] = expected;
            ++writes;
        }
        std::vector<std::string> names;
        for (const auto& [n, bytes] : saved) {
            names.push_back(n);
            EXPECT_TRUE(readFile(dir / "out" / n) == bytes) << n;
        }
        EXPECT_EQ(listFolder(dir / "out"), names);
        return "save " + name + (writable ? "" : " (refused)");
    }

    void expectWhole() {
        const TForm1& f = *form;
        ASSERT_TRUE(f.loaded == image) << "the image is not the one last loaded";
        ASSERT_TRUE(f.viewtext == viewText) << "the view text is not that of the image";
        EXPECT_EQ(f.RTF->text(), everLoaded ? viewText : QByteArray("RTF"));
        const qint64 shown = f.RTF->text().size();
        EXPECT_GE(f.RTF->selStart(), 0);
        EXPECT_GE(f.RTF->selLength(), 0);
        EXPECT_LE(f.RTF->selStart() + f.RTF->selLength(), shown);
        EXPECT_FALSE(f.pbar->isVisible());
        EXPECT_FALSE(f.isLoading());
        EXPECT_EQ(f.Edit->maskedText().size(), 4);
        static const QRegularExpression known(
            "^(File not found|Read beyond end of file|'.*' is not a valid integer value|"
            "List index out of bounds \\(\\d+\\)|Song length must be at least 1|"
            "The selected stretch lies outside the loaded image|"
            "The selected stretch does not fit below address \\$FFFF)$");
        for (; checkedErrors < dialogs->errors.size(); ++checkedErrors)
            EXPECT_TRUE(known.match(dialogs->errors[checkedErrors]).hasMatch())
                << dialogs->errors[checkedErrors].toStdString();
        EXPECT_TRUE(dialogs->infos.isEmpty());
    }

    std::mt19937 rng;
    std::vector<ImageFile> images;
    // The model: the image last loaded and its view text, the files SAVE wrote.
    Bytes image;
    QByteArray viewText;
    std::map<std::string, Bytes> saved;
    bool everLoaded = false;
    int writes = 0;
    int searchesThatFound = 0;
    qsizetype checkedErrors = 0;
};

TEST_F(Soak, ThousandsOfRandomActionsKeepTheStateWhole) {
    std::deque<std::string> recent;
    int done = 0;
    for (; done < kActions; ++done) {
        recent.push_back(act());
        if (recent.size() > 12)
            recent.pop_front();
        expectWhole();
        if (HasFailure()) {
            std::ostringstream trail;
            for (const auto& a : recent)
                trail << "\n  " << a;
            ADD_FAILURE() << "after action " << done << ", the last ones:" << trail.str();
            break;
        }
    }
    std::printf("%d actions: %d files written, %d searches that found tunes, %lld messages\n", done,
                writes, searchesThatFound, static_cast<long long>(dialogs->errors.size()));
    // The script reaches what it is there to check.
    EXPECT_TRUE(everLoaded) << "the script never loaded an image";
    EXPECT_GT(writes, 0) << "no SAVE wrote a file";
    EXPECT_GT(searchesThatFound, 0) << "no search found a tune";
}

} // namespace
} // namespace zebrin::test
