// The program's own Atari-style 8x8 pixel font, built into the program as a resource.
#pragma once

#include <QFont>
#include <QString>

namespace zebrin {

// Registers the built-in font on first use (a QGuiApplication must exist) and returns its
// family, "Zebrin Atari"; empty when registration failed, in which case the next call tries again.
QString builtinFontFamily();

// The built-in font at a pixel size. Drawn without antialiasing or hinting, so at a whole multiple
// of 8 pixels every font pixel is a crisp square block of screen pixels.
QFont builtinFont(int pixelSize = 8);

} // namespace zebrin
