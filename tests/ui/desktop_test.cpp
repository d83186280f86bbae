// Keyboard shortcuts, dropped files and tooltips of the main window.
#include "WindowFixture.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace zebrin::test {
namespace {

class Desktop : public WindowTest {
protected:
    Desktop() { EXPECT_TRUE(QTest::qWaitForWindowActive(form.get())); }

    // Sends a drop of these files onto the middle of the window; true when the window took it.
    bool drop(const QStringList& files) {
        QList<QUrl> urls;
        for (const QString& f : files)
            urls << QUrl::fromLocalFile(f);
        return dropUrls(urls);
    }

    bool dropUrls(const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        const QPointF at(form->width() / 2.0, form->height() / 2.0);
        if (!dragEnters(urls))
            return false;
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(form.get(), &dropped);
        return dropped.isAccepted();
    }

    // Whether the window takes a drag of these URLs entering it.
    bool dragEnters(const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at(form->width() / 2, form->height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(form.get(), &enter);
        return enter.isAccepted();
    }

    // Runs `during` inside the next load, at its first progress step.
    void duringNextLoad(std::function<void()> during) {
        QTimer::singleShot(0, form.get(), [this, during] {
            EXPECT_TRUE(form->isLoading()) << "the load should still be running";
            during();
        });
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
    // The drop is answered before the file is read.
    EXPECT_TRUE(form->loaded.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(form->loaded.size(), 136u);
    EXPECT_TRUE(form->B_sear->isEnabled());
    EXPECT_TRUE(dialogs->errors.isEmpty());
    EXPECT_EQ(dialogs->openCalls, 0);

    ASSERT_TRUE(drop({QString::fromStdString((dir / "gone.bin").string())}));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs->errors, QStringList{"File not found"});
    EXPECT_EQ(form->loaded.size(), 136u);
}

#ifndef _WIN32
// A file name is bytes, and a file manager sends them percent-encoded, UTF-8 or not.
TEST_F(Desktop, ADroppedFileWhoseNameIsNotUtf8Loads) {
    const std::filesystem::path odd = dir / std::string("caf\xE9 tune.bin"); // Latin-1
    const Bytes file = patternBytes(164, 3);
    writeFile(odd, file);
    const QByteArray name = QByteArray::fromStdString(odd.string());
    ASSERT_FALSE(QString::fromUtf8(name).toUtf8() == name) << "the name must not be UTF-8";
    ASSERT_TRUE(dropUrls({QUrl::fromEncoded("file://" + name.toPercentEncoding("/"))}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
    EXPECT_TRUE(form->loaded == Bytes(file.begin() + 64, file.end()));
}
#endif

TEST_F(Desktop, SeveralDroppedFilesLoadTheFirstAndSaySo) {
    ASSERT_TRUE(drop({file("one.bin", 300), file("two.bin", 500)}));
    QCoreApplication::processEvents();
    EXPECT_EQ(form->loaded.size(), 236u);
    ASSERT_EQ(dialogs->infos.size(), 1);
    EXPECT_TRUE(dialogs->infos[0].contains("only the first"));
    EXPECT_TRUE(dialogs->infos[0].contains("one.bin"));
}

TEST_F(Desktop, OnlyLocalFilesDropAndNothingDropsDuringALoad) {
    EXPECT_FALSE(dragEnters({QUrl("https://example.org/image.bin")}));
    EXPECT_FALSE(dragEnters({}));

    const QString other = file("other.bin", 3064);
    EXPECT_TRUE(dragEnters({QUrl::fromLocalFile(other)}));
    duringNextLoad([&] {
        EXPECT_FALSE(dragEnters({QUrl::fromLocalFile(other)}));
        // Nor is a drop taken that arrives without its drag.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(other)});
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(form.get(), &dropped);
        EXPECT_FALSE(dropped.isAccepted());
    });
    load(dir / file("first.bin", 40064).toStdString());
    QCoreApplication::processEvents();
    EXPECT_EQ(form->loaded.size(), 40000u) << "the file dropped during the load was not loaded";
    EXPECT_TRUE(dialogs->errors.isEmpty());
}

// Loading lets paint events run; whatever else happens then must wait or be refused, since the
// state is half replaced.
TEST_F(Desktop, ALoadIsNotInterruptedByWhatHappensDuringIt) {
    const std::string second = file("second.bin", 3064).toStdString();
    // A load asked for inside a load is not started: the first goes on undisturbed.
    duringNextLoad([&] {
        form->loadFile(second);
        EXPECT_TRUE(form->loaded.empty());
        EXPECT_TRUE(form->isLoading());
        EXPECT_TRUE(form->pbar->isVisible());
    });
    load(dir / file("first.bin", 40064).toStdString());
    EXPECT_EQ(form->loaded.size(), 40000u);
    EXPECT_EQ(form->viewtext.size(), 40000);

    // A close asked for during a load ends the load where it next handles events, the window
    // as it was before it, and then closes the window.
    bool openDuringLoad = false;
    duringNextLoad([&] {
        form->close();
        openDuringLoad = form->isVisible();
    });
    load(dir / "second.bin");
    EXPECT_TRUE(openDuringLoad);
    EXPECT_EQ(form->loaded.size(), 40000u) << "the first file's, as before the load";
    EXPECT_FALSE(form->isVisible());
}

// A click or a key made while a file loads neither runs inside the load nor once it is over.
TEST_F(Desktop, InputDuringALoadIsDropped) {
    duringNextLoad([&] {
        const QPoint middle = form->B_SAVE->rect().center();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(
                form->B_SAVE, new QMouseEvent(type, middle, form->B_SAVE->mapToGlobal(middle),
                                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QCoreApplication::postEvent(form.get(),
                                        new QKeyEvent(type, Qt::Key_O, Qt::ControlModifier, "o"));
    });
    load(dir / file("image.bin", 40064).toStdString());
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs->saveCalls, 0);
    EXPECT_EQ(dialogs->openCalls, 1) << "only the LOAD that started the load";
    EXPECT_EQ(form->loaded.size(), 40000u);

    // Afterwards the window takes input again.
    click(form->B_SAVE);
    EXPECT_EQ(dialogs->saveCalls, 1);
}

TEST_F(Desktop, EnterPressesTheFocusedButton) {
    const std::pair<QPushButton*, int FakeDialogs::*> buttons[] = {
        {form->B_load, &FakeDialogs::openCalls},
        {form->B_SAVE, &FakeDialogs::saveCalls},
    };
    for (const auto& [button, calls] : buttons) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            const int before = (*dialogs).*calls;
            button->setFocus();
            QTest::keyClick(button, key);
            EXPECT_EQ((*dialogs).*calls, before + 1) << button->text().toStdString();
        }
    }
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
