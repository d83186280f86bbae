// The digit-place fields show every place at their laid-out size, whatever font stands in for
// the one the layout was drawn with.
#include "WindowFixture.h"

#include <QFontMetricsF>

namespace zebrin::test {
namespace {

class FieldRoom : public WindowTest {};

// Where the cursor is drawn, after a paint has scrolled the text to keep the cursor in view.
int cursorXAt(MaskEdit* field, int position) {
    field->setCursorPosition(position);
    field->grab();
    return field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
}

TEST_F(FieldRoom, EveryPlaceIsShownWithTheWidestTextTheFieldCanHold) {
    for (MaskEdit* field : {form->Edit, form->edit2, form->edit3, form->edfast}) {
        SCOPED_TRACE(std::to_string(field->places()) + " places");
        field->setFocus(); // empty places then show as '_'
        for (const QChar c : QStringLiteral("0123456789_")) {
            const QString full(field->places(), c);
            field->setText(full);
            ASSERT_EQ(field->text(), full);
            // With room for the whole text nothing scrolls: the cursor moves across the text's
            // whole width, and at either end it stays inside the field's frame.
            const int first = cursorXAt(field, 0);
            const int last = cursorXAt(field, field->places());
            const qreal width = QFontMetricsF(field->font()).horizontalAdvance(full);
            EXPECT_NEAR(last - first, width, 1.0) << "text '" << full.toStdString() << "'";
            EXPECT_GE(first, 0);
            EXPECT_LE(last, field->width() - 2);
        }
    }
    // The font stays readable: the fit is made with the margins before the font shrinks.
    EXPECT_GE(QFontInfo(form->Edit->font()).pixelSize(), 10);
}

} // namespace
} // namespace zebrin::test
