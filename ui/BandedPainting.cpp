/*
 * Has the base style paint the whole scroll bar again for each band, with the clip letting only
 * that band's rows through; other controls are painted once.
 */
#include "ui/BandedPainting.h"

#include <QPainter>
#include <QStyleOptionComplex>

namespace zebrin {

BandedScrollBarStyle::BandedScrollBarStyle(QObject* parent) : QProxyStyle(nullptr) {
    setParent(parent);
}

void BandedScrollBarStyle::drawComplexControl(ComplexControl control,
                                              const QStyleOptionComplex* option, QPainter* painter,
                                              const QWidget* widget) const {
    if (control != CC_ScrollBar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QRect all = option->rect;
    for (int top = all.top(); top <= all.bottom(); top += kPaintBandRows) {
        painter->save();
        // Intersecting keeps the caller's own clip in force. A bar 150 rows high takes three
        // bands, starting at rows 0, 64 and 128.
        painter->setClipRect(QRect(all.left(), top, all.width(), kPaintBandRows),
                             Qt::IntersectClip);
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        painter->restore();
    }
}

} // namespace zebrin
