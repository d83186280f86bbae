// The real file dialogs: they start with the name last chosen and store nothing between runs.
#include "TestFiles.h"
#include "ui/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>

namespace zebrin::test {
namespace {

namespace fs = std::filesystem;

// The user's configuration folder, empty and the process's own. Set before main, so that no part
// of Qt has looked up the real one yet.
const fs::path& configHome() {
    static TempDir dir;
    return dir.path();
}
const bool kConfigHomeSet = ::setenv("XDG_CONFIG_HOME", configHome().c_str(), 1) == 0;

std::vector<std::string> filesBelow(const fs::path& dir) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        files.push_back(entry.path().string());
    return files;
}

// Answers the next file dialog: notes the name it starts with, then chooses `name`, or cancels
// when `name` is empty.
void answerNextFileDialog(const QString& name, QString* startedWith) {
    QTimer::singleShot(0, [=] {
        QFileDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                dialog = d;
        ASSERT_NE(dialog, nullptr) << "no file dialog is open";
        const QStringList selected = dialog->selectedFiles();
        *startedWith = selected.isEmpty() ? QString() : selected.constFirst();
        if (name.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(name);
        static_cast<QDialog*>(dialog)->accept(); // as the dialog's own button does
    });
}

TEST(FileDialogs, StartWithTheLastNameAndWriteNoSettings) {
    ASSERT_TRUE(kConfigHomeSet);
    TempDir dir;
    const QString image = QString::fromStdString((dir / "image.bin").string());
    const QString tune = QString::fromStdString((dir / "tune.xex").string());
    writeFile(dir / "image.bin", {1, 2, 3});
    {
        QtDialogs dialogs;
        QString startedWith;
        answerNextFileDialog(image, &startedWith);
        EXPECT_EQ(dialogs.openFileName(nullptr), image);

        answerNextFileDialog(tune, &startedWith);
        EXPECT_EQ(dialogs.saveFileName(nullptr, {}), tune);

        // Cancelled, each dialog keeps its own last name.
        answerNextFileDialog({}, &startedWith);
        EXPECT_EQ(dialogs.openFileName(nullptr), std::nullopt);
        EXPECT_EQ(startedWith, image);
        answerNextFileDialog({}, &startedWith);
        EXPECT_EQ(dialogs.openFileName(nullptr), std::nullopt);
        EXPECT_EQ(startedWith, image);
        answerNextFileDialog({}, &startedWith);
        EXPECT_EQ(dialogs.saveFileName(nullptr, {}), std::nullopt);
        EXPECT_EQ(startedWith, tune);

        // A name proposed is where the save dialog starts; the last name stays for later.
        const QString proposed = QString::fromStdString((dir / "image-5000.cmc").string());
        answerNextFileDialog({}, &startedWith);
        EXPECT_EQ(dialogs.saveFileName(nullptr, proposed), std::nullopt);
        EXPECT_EQ(startedWith, proposed);
        answerNextFileDialog({}, &startedWith);
        EXPECT_EQ(dialogs.saveFileName(nullptr, {}), std::nullopt);
        EXPECT_EQ(startedWith, tune);
    }
    EXPECT_EQ(filesBelow(configHome()), std::vector<std::string>{});
}

// Presses a key in the next message box, once it is open.
void pressInNextMessageBox(Qt::Key key) {
    QTimer::singleShot(0, [=] {
        QMessageBox* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                box = b;
        ASSERT_NE(box, nullptr) << "no message box is open";
        QTest::keyClick(box, key);
    });
}

// A question: Enter presses its first button, Escape its last.
TEST(MessageBoxes, AQuestionsFirstButtonIsTheDefaultAndEscapeItsLast) {
    QtDialogs dialogs;
    const QStringList buttons = {"Save for $5000", "Save for $4FC0", "Cancel"};
    pressInNextMessageBox(Qt::Key_Return);
    EXPECT_EQ(dialogs.ask(nullptr, "Which?", buttons), 0);
    pressInNextMessageBox(Qt::Key_Escape);
    EXPECT_EQ(dialogs.ask(nullptr, "Which?", buttons), 2);
}

} // namespace
} // namespace zebrin::test
