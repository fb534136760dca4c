#pragma once
// The Windows faces the panel was laid out with are not on a Linux box.
// Stand-ins are registered under the old names, and text heights are taken
// as the old faces had them, so row heights, label sizes and scaling hold
// whatever face is drawn.

#include <QFont>

namespace controls {

// Registers the stand-in faces ("Comic Sans MS" -> Comic Neue, "MS Sans
// Serif" -> Liberation Sans ...). Call once, after the application exists.
void installFontSubstitutes();

// A font by its Windows name, pixel height and weight.
QFont windowsFont(const QString& family, int pixelSize, bool bold = false);

// The text height (ascent plus descent, the "tmHeight") the named Windows
// face had at this pixel size: as measured for MS Sans Serif's own sizes,
// estimated from the pixel size for its other sizes and for Comic Sans MS;
// for any other face, the drawn face's.
int textHeight(const QFont& font);

}  // namespace controls
