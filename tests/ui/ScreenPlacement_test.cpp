// Moving a window just enough to lie on the screen.
#include "ui/ScreenPlacement.h"

#include <gtest/gtest.h>

namespace zebrin {
namespace {

TEST(OnScreenPosition, MovesTheWindowJustEnoughToLieOnTheScreen) {
    const QSize window(1080, 1000); // the window at a scale factor of 2
    struct Case {
        QRect available;
        QPoint laidOut, expected;
    };
    const Case cases[] = {
        {{0, 0, 1920, 1200}, {214, 121}, {214, 121}},    // room enough: stays
        {{0, 0, 1280, 1024}, {428, 242}, {200, 24}},     // moved up and left just enough
        {{0, 0, 1280, 1024}, {-50, -20}, {0, 0}},        // off the top-left edge
        {{0, 30, 1280, 994}, {428, 242}, {200, 30}},     // a panel along the top
        {{1280, 0, 1920, 1080}, {214, 121}, {1280, 80}}, // a second screen to the right
        {{0, 0, 800, 600}, {214, 121}, {0, 0}},          // too small: the top-left stays on it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.available.width() << "x" << c.available.height()
                                        << " at " << c.laidOut.x() << "," << c.laidOut.y());
        EXPECT_EQ(onScreenPosition(QRect(c.laidOut, window), c.available), c.expected);
    }
    EXPECT_EQ(onScreenPosition(QRect({214, 121}, window), QRect()), QPoint(214, 121))
        << "no screen known";
}

} // namespace
} // namespace zebrin
