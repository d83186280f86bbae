#include "ui/ScreenPlacement.h"

#include <algorithm>

namespace zebrin {

namespace {

// The start of a span of `length` that lies inside [first, first + room), moved as little as
// possible from `start`.
int placeSpan(int start, int length, int first, int room) {
    const int last = first + room - length; // the last start that keeps the span inside
    return std::max(first, std::min(start, last));
}

} // namespace

QPoint onScreenPosition(const QRect& window, const QRect& available) {
    if (available.isEmpty())
        return window.topLeft();
    return {placeSpan(window.x(), window.width(), available.x(), available.width()),
            placeSpan(window.y(), window.height(), available.y(), available.height())};
}

} // namespace zebrin
