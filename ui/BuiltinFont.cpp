// Registration of the built-in font from the program's resources.
#include "ui/BuiltinFont.h"

#include <QFontDatabase>
#include <QStringList>

// The resource lives in a static library, so nothing pulls it in unless it is named here; the
// macro must stand outside any namespace.
static void initFontResource() {
    Q_INIT_RESOURCE(fonts);
}

namespace zebrin {

QString builtinFontFamily() {
    static QString family;
    if (!family.isEmpty())
        return family;
    initFontResource();
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/ZebrinAtari.ttf"));
    if (id < 0)
        return {};
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (!families.isEmpty())
        family = families.first();
    return family;
}

QFont builtinFont(int pixelSize) {
    QFont font(builtinFontFamily());
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace zebrin
