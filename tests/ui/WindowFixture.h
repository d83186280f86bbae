// A main window shown offscreen with scripted dialogs, and helpers that act as the user does.
#pragma once

#include "FakeDialogs.h"
#include "TestFiles.h"
#include "ui/MaskEdit.h"
#include "ui/PositionList.h"
#include "ui/TextViewer.h"
#include "ui/Unit1.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace zebrin::test {

class WindowTest : public ::testing::Test {
protected:
    // Without `audio`, the window's default sound output.
    explicit WindowTest(std::unique_ptr<AudioOutput> audio = nullptr) {
        auto fake = std::make_unique<FakeDialogs>();
        dialogs = fake.get();
        form = std::make_unique<TForm1>(std::move(fake), nullptr, std::move(audio));
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    // Near the left edge: a radio button takes clicks on its indicator and its text only.
    void click(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }

    // LOAD with the given file chosen in the open dialog.
    void load(const std::filesystem::path& file) {
        dialogs->openNames.push_back(QString::fromStdString(file.string()));
        click(form->B_load);
    }

    // Writes a file of a 64-byte header and `image`, and loads it.
    void loadImageBytes(const std::vector<std::uint8_t>& image) {
        std::vector<std::uint8_t> file(64 + image.size(), 0xEE);
        std::copy(image.begin(), image.end(), file.begin() + 64);
        writeFile(dir / "image.bin", file);
        load(dir / "image.bin");
    }

    // Selects the list entry at `row` with a mouse click, as the user does.
    void clickEntry(int row) {
        ASSERT_TRUE(row >= 0 && row < form->List1->count()) << row;
        const QRect r = form->List1->entryRect(row);
        QTest::mouseClick(form->List1->viewport(), Qt::LeftButton, {}, r.center());
    }

    // Scrolls the list until the entry at `row` is in view.
    void scrollToEntry(int row) { form->List1->scrollTo(form->List1->model()->index(row, 0)); }

    QStringList entries() const {
        QStringList list;
        for (int i = 0; i < form->List1->count(); ++i)
            list << form->List1->entry(i);
        return list;
    }

    // Types into a masked field after emptying it, as a user who selects all and types.
    void retype(MaskEdit* field, const QString& keys) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClick(field, Qt::Key_Home);
        QTest::keyClicks(field, keys);
    }

    TempDir dir;
    FakeDialogs* dialogs = nullptr;
    std::unique_ptr<TForm1> form;
};

} // namespace zebrin::test
