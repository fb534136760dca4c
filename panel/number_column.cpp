#include "panel/number_column.hpp"

#include "panel/number_board.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace panel {
namespace {

// The widest number the column makes room for at full size; longer ones
// are drawn smaller.
const QString kWidest = QStringLiteral("8888");
// Of the room's width, what the text may take.
constexpr double kTextShare = 0.86;
// The digits at most this share of the screen's height.
constexpr double kMaxHeightShare = 0.2;

int minimumDigitHeight(int screenHeight) {
    return int(std::ceil(double(NumberColumn::kMinDigitHeightAt1080) * screenHeight / 1080.0));
}

}  // namespace

int NumberColumn::digitHeightFor(const QSize& room, int screenHeight) {
    if (room.width() <= 0 || room.height() < screenHeight / 2) return 0;
    const int least = minimumDigitHeight(screenHeight);
    // How tall the widest number's digits may be to fit the width.
    const QFont probe = board::digitFont(least);
    const double advance = QFontMetricsF(probe).horizontalAdvance(kWidest);
    const int fitting = int(std::floor(least * kTextShare * room.width() / advance));
    const int height = std::min(fitting, int(std::floor(kMaxHeightShare * screenHeight)));
    if (height < least) return 0;
    // Rounding in the face's sizes: what fits is checked as drawn.
    for (int h = height; h >= least; --h)
        if (QFontMetricsF(board::digitFont(h)).horizontalAdvance(kWidest) <=
            kTextShare * room.width())
            return h;
    return 0;
}

NumberColumn::NumberColumn(QWidget& form, const QRect& bounds, int screenHeight)
    : QWidget(&form), digitHeight_(digitHeightFor(bounds.size(), screenHeight)) {
    setObjectName(QStringLiteral("numberColumn"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(bounds);
}

void NumberColumn::setNumber(const QString& number, const QStringList& previous) {
    if (number == number_ && previous == previous_) return;
    number_ = number;
    previous_ = previous;
    update();
}

void NumberColumn::setStaleText(const QString& text) {
    if (text == stale_) return;
    stale_ = text;
    update();
}

void NumberColumn::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgb(board::kGround));
    painter.setPen(QColor::fromRgb(board::kInk));
    painter.setRenderHint(QPainter::TextAntialiasing);
    const int margin = int(std::lround(width() * (1 - kTextShare) / 2));
    const QRect area = rect().adjusted(margin, 0, -margin, 0);
    const int small = std::max(1, int(std::lround(digitHeight_ * 0.3)));
    std::vector<board::Line> lines{{QStringLiteral("Senha"), int(std::lround(digitHeight_ * 0.4))},
                                   {number_, digitHeight_}};
    // A narrow column: the mark and the earlier numbers made to fit it.
    if (!stale_.isEmpty()) lines.push_back({stale_, small});
    if (!previous_.isEmpty()) {
        lines.push_back({QStringLiteral("Anteriores:"), small});
        lines.push_back({previous_.join(u' '), small});
    }
    board::paintLines(painter, area, lines, 1.0);
}

}  // namespace panel
