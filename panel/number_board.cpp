/*
 * Sizes and draws the large-number boards. digitFont finds the font size whose digit ink matches a
 * height, and Line::font shrinks that height when the text is too wide. paintLines first measures
 * every non-empty line to total the stack's height, then draws each one centred in a second pass
 * over the same lines.
 */
#include "panel/number_board.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace panel::board {
namespace {

const QString kDigits = QStringLiteral("0123456789");

QFont boldFace(int pixelSize) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setBold(true);
    font.setPixelSize(std::max(1, pixelSize));
    return font;
}

int inkHeight(const QFont& font) {
    return int(std::lround(QFontMetricsF(font).tightBoundingRect(kDigits).height()));
}

}  // namespace

QFont digitFont(int digitHeight) {
    digitHeight = std::max(1, digitHeight);
    // The face's digits are about 0.72 of its pixel size; measured, then
    // corrected by a pixel at a time.
    int size = int(std::lround(digitHeight / 0.72));
    QFont font = boldFace(size);
    const double measured = QFontMetricsF(font).tightBoundingRect(kDigits).height();
    // For example, asked 72, the guess is lround(72/0.72)=100; if the measured ink is 75, scaling
    // gives 96.
    if (measured > 0) size = std::max(1, int(std::lround(size * digitHeight / measured)));
    // The loops then settle on the smallest size whose ink still reaches digitHeight.
    font = boldFace(size);
    while (inkHeight(font) < digitHeight) font = boldFace(++size);
    while (size > 1 && inkHeight(boldFace(size - 1)) >= digitHeight) font = boldFace(--size);
    return font;
}

QString previousText(const QStringList& previous) {
    if (previous.isEmpty()) return {};
    return QStringLiteral("Anteriores: ") + previous.join(u' ');
}

QFont Line::font(int width) const {
    QFont font = digitFont(digitHeight);
    const double advance = QFontMetricsF(font).horizontalAdvance(text);
    // Text that is too wide scales its height by width/advance: 100 px digits with a 600 px
    // advance in a 480 px width give 80.
    if (advance <= width || advance <= 0) return font;
    return digitFont(int(std::floor(digitHeight * width / advance)));
}

void paintLines(QPainter& painter, const QRect& area, const std::vector<Line>& lines,
                double gapRatio) {
    struct Placed {
        QFont font;
        QRectF ink;
    };
    std::vector<Placed> placed;
    double total = 0;
    // The gap is taken from the first line even when that line is empty and skipped.
    const double gap = lines.empty() ? 0 : lines.front().digitHeight * gapRatio;
    for (const Line& line : lines) {
        if (line.text.isEmpty()) continue;
        const QFont font = line.font(area.width());
        // The ink of the whole text, accents and all.
        const QRectF ink = QFontMetricsF(font).tightBoundingRect(line.text);
        if (!placed.empty()) total += gap;
        total += ink.height();
        placed.push_back({font, ink});
    }
    // total counts one gap fewer than there are drawn lines, so the stack is centred exactly.
    double top = area.top() + (area.height() - total) / 2;
    std::size_t i = 0;
    for (const Line& line : lines) {
        if (line.text.isEmpty()) continue;
        // placed has one entry per non-empty line; skipping the same lines keeps i in step.
        const Placed& p = placed[i++];
        painter.setFont(p.font);
        const double advance = QFontMetricsF(p.font).horizontalAdvance(line.text);
        const double x = area.left() + (area.width() - advance) / 2;
        // The ink's top lies ink.top() above the baseline (a negative offset).
        const double baseline = std::round(top - p.ink.top());
        painter.drawText(QPointF(std::round(x), baseline), line.text);
        top += p.ink.height() + gap;
    }
}

}  // namespace panel::board
