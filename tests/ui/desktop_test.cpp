// Keyboard shortcuts, dropped files and tooltips of the main window.
#include "WindowFixture.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QSignalSpy>
#include <QUrl>

namespace zebrin::test {
namespace {

class Desktop : public WindowTest {
protected:
    Desktop() { EXPECT_TRUE(QTest::qWaitForWindowActive(form.get())); }

    // Sends a drop of these files onto the middle of the window.
    bool drop(const QStringList& files) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& f : files)
            urls << QUrl::fromLocalFile(f);
        data.setUrls(urls);
        const QPointF at(form->width() / 2.0, form->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(form.get(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(form.get(), &dropped);
        return true;
    }

    QString file(const char* name, std::size_t size) {
        writeFile(dir / name, patternBytes(size));
        return QString::fromStdString((dir / name).string());
    }
};

TEST_F(Desktop, ShortcutsRunTheirButtonsHandlers) {
    dialogs->openNames.push_back(file("a.bin", 164));
    QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(dialogs->openCalls, 1);
    EXPECT_EQ(form->loaded.size(), 100u);

    QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(dialogs->saveCalls, 1);

    std::vector<std::uint8_t> image(100, '.');
    std::copy_n("cmc ", 4, image.begin() + 50);
    loadImageBytes(image);
    QTest::keyClick(form.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(entries(), QStringList{"49"});

    form->List1->setFocus();
    QTest::keyClick(form->List1, Qt::Key_Down); // picks the entry
    QTest::keyClick(form->List1, Qt::Key_Delete);
    EXPECT_TRUE(entries().isEmpty());

    retype(form->edit3, "77");
    QTest::keyClick(form->edit3, Qt::Key_Return);
    EXPECT_EQ(entries(), QStringList{"77"});
    EXPECT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(";").toStdString();
}

TEST_F(Desktop, FindDoesNothingBeforeAnImageIsLoaded) {
    form->List1->addEntry("1");
    QTest::keyClick(form.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(entries(), QStringList{"1"});
}

TEST_F(Desktop, DroppedFileLoadsAsFromTheDialog) {
    ASSERT_TRUE(drop({file("dropped.bin", 200)}));
    EXPECT_EQ(form->loaded.size(), 136u);
    EXPECT_TRUE(form->B_sear->isEnabled());
    EXPECT_TRUE(dialogs->errors.isEmpty());
    EXPECT_EQ(dialogs->openCalls, 0);

    ASSERT_TRUE(drop({QString::fromStdString((dir / "gone.bin").string())}));
    EXPECT_EQ(dialogs->errors, QStringList{"File not found"});
    EXPECT_EQ(form->loaded.size(), 136u);
}

TEST_F(Desktop, SeveralDroppedFilesLoadTheFirstAndSaySo) {
    ASSERT_TRUE(drop({file("one.bin", 300), file("two.bin", 500)}));
    EXPECT_EQ(form->loaded.size(), 236u);
    ASSERT_EQ(dialogs->infos.size(), 1);
    EXPECT_TRUE(dialogs->infos[0].contains("only the first"));
    EXPECT_TRUE(dialogs->infos[0].contains("one.bin"));
}

TEST_F(Desktop, EveryControlSaysWhatItDoes) {
    for (QWidget* w : form->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<QLabel*>(w) && w != form->HEX && w != form->Label5)
            continue;
        if (w == form->pbar)
            continue;
        EXPECT_FALSE(w->toolTip().isEmpty()) << w->metaObject()->className();
    }
}

} // namespace
} // namespace zebrin::test
