// A large image through the window: the window goes on handling events while the view text is
// built, and the bar moves on to its end there.
#include "WindowFixture.h"

#include <QProgressBar>
#include <QTimer>

namespace zebrin::test {
namespace {

using LargeLoad = WindowTest;

TEST_F(LargeLoad, TheWindowHandlesEventsWhileTheViewTextIsBuilt) {
    const std::size_t size = std::size_t{12} << 20;
    QList<int> values;
    QObject::connect(form->pbar, &QProgressBar::valueChanged, [&](int v) { values << v; });
    // Ticks during the load; one that finds the new image taken but its view text not yet made
    // ran inside the building.
    bool tickedWhileBuilding = false;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        tickedWhileBuilding |= form->isLoading() && form->loaded.size() == size &&
                               static_cast<std::size_t>(form->viewtext.size()) != size;
    });
    tick.start();
    loadImageBytes(patternBytes(size, 5));
    tick.stop();

    EXPECT_TRUE(tickedWhileBuilding);
    EXPECT_EQ(form->viewtext.size(), static_cast<qsizetype>(size));
    ASSERT_GE(values.size(), 3);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(std::adjacent_find(values.begin(), values.end()), values.end()) << "a value twice";
    // The read's values are those of every thousandth byte, up to 99; the building ends at 100.
    EXPECT_EQ(values.front(), 1);
    EXPECT_EQ(values.at(values.size() - 2), 99);
    EXPECT_EQ(values.back(), 100);
    EXPECT_FALSE(form->pbar->isVisible());
}

// A close asked for during a load is honoured where the load next handles events: the load ends
// there, leaving the window as it was, and the window closes.
TEST_F(LargeLoad, ACloseDuringALoadEndsItAndClosesTheWindow) {
    const std::size_t size = std::size_t{12} << 20;
    form->show();
    QTimer::singleShot(0, form.get(), [&] { form->close(); });
    loadImageBytes(patternBytes(size, 6));
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->isLoading());
    EXPECT_FALSE(form->pbar->isVisible());
    EXPECT_TRUE(form->loaded.empty()) << "nothing replaced: the load ended before its end";
    EXPECT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
}

} // namespace
} // namespace zebrin::test
