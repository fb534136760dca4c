#include "controls/fonts.hpp"

#include <QFontMetrics>
#include <QStringList>

#include <cmath>
#include <map>

namespace controls {

void installFontSubstitutes() {
    // Qt tries the listed substitutes in order and uses the first one installed.
    QFont::insertSubstitutions("Comic Sans MS", {"Comic Neue", "Comic Sans", "DejaVu Sans"});
    QFont::insertSubstitutions("MS Sans Serif",
                               {"Liberation Sans", "Arial", "DejaVu Sans", "Sans Serif"});
    QFont::insertSubstitutions("Arial", {"Liberation Sans", "DejaVu Sans"});
}

QFont windowsFont(const QString& family, int pixelSize, bool bold) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

int textHeight(const QFont& font) {
    const int px = font.pixelSize();
    // A font sized in points reports a pixelSize of -1, so it falls through to the drawn face's
    // metrics.
    if (font.family() == QLatin1String("MS Sans Serif") && px > 0) {
        // The bitmap face's own sizes have the heights measured on it; any
        // other size is estimated at 1.25 times its pixel size.
        static const std::map<int, int> heights = {{8, 10},  {11, 13}, {13, 16}, {14, 16},
                                                   {16, 20}, {19, 24}, {24, 29}, {32, 37}};
        if (const auto it = heights.find(px); it != heights.end()) return it->second;
        // For example, 20 px is not in the table, so lround(25.0) gives 25.
        return static_cast<int>(std::lround(px * 1.25));
    }
    if (font.family() == QLatin1String("Comic Sans MS") && px > 0)
        return static_cast<int>(std::lround(px * 1.394));
    return QFontMetrics(font).height();
}

}  // namespace controls
