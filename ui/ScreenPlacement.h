// Where a window of a fixed size goes so that it lies on the screen.
#pragma once

#include <QPoint>
#include <QRect>

namespace zebrin {

// The top-left corner for `window` (its frame, where it stands now) moved just enough to lie
// inside `available`. A window larger than the screen keeps its top-left corner on the screen,
// so that its title bar can still be reached.
[[nodiscard]] QPoint onScreenPosition(const QRect& window, const QRect& available);

} // namespace zebrin
