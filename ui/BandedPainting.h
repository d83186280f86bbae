// Painting in bands of a few rows. Qt's raster engine hands any fill or copy of more than about
// 95 rows to its thread pool and waits for it; for areas the size of a viewer, waking the threads
// costs more than the pixels. Drawn a band at a time, the same pixels stay on this thread.
#pragma once

#include <QProxyStyle>

namespace zebrin {

inline constexpr int kPaintBandRows = 64;

// The application's style, with scroll bars drawn one band at a time.
class BandedScrollBarStyle : public QProxyStyle {
public:
    explicit BandedScrollBarStyle(QObject* parent);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
};

} // namespace zebrin
