#include "panel/panel_form.hpp"

#include "panel/call_overlay.hpp"
#include "panel/number_column.hpp"

#include "assets/assets.hpp"
#include "base/failure_report.hpp"
#include "controls/fonts.hpp"
#include "data/data_module.hpp"
#include "data/panel_columns.hpp"
#include "db/data_source.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTime>

#include <cmath>

namespace panel {
namespace {

constexpr QRgb kGray = qRgb(128, 128, 128);
constexpr QRgb kTeal = qRgb(0, 128, 128);
constexpr QRgb kListText = qRgb(0, 128, 192);
const QString kFormFace = QStringLiteral("MS Sans Serif");
const QString kPromotionFace = QStringLiteral("Comic Sans MS");

// value * numerator / denominator, rounded to the nearest whole number.
int mulDiv(int value, int numerator, int denominator) {
    return static_cast<int>(std::lround(double(value) * numerator / denominator));
}

}  // namespace

PanelForm::PanelForm(Layout layout, bool roomForNumber) {
    // The Windows faces the form names need their stand-ins before any
    // control measures a font.
    static const bool substitutesInstalled = (controls::installFontSubstitutes(), true);
    (void)substitutesInstalled;
    applyScale(layout, roomForNumber);
    setWindowTitle(QStringLiteral("REZEDUR VELMORANTE"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(kGray));
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(controls::windowsFont(kFormFace, formFontPixels_));
    // The outer frame of the restored window is 613 x 456 at (192, 114);
    // the client area is what a sizeable frame with a caption leaves of it.
    if (layout == Layout::fitScreen) {
        // The layout was fitted to the whole work area: a title bar and
        // borders would cut its edges off.
        setWindowFlag(Qt::FramelessWindowHint);
        if (QScreen* screen = QGuiApplication::primaryScreen())
            setGeometry(screen->availableGeometry());
    } else {
        move(scaled(192), scaled(114));
        resize(scaled(613) - 8, scaled(456) - 27);
    }
    createControls();
}

PanelForm::~PanelForm() = default;

void PanelForm::applyScale(Layout layout, bool roomForNumber) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (layout == Layout::fitScreen && screen) {
        // One factor for everything, the smaller of the two that fill the
        // work area's width and height, kept as a ratio of whole numbers so
        // that positions round exactly as in the design's own scaling.
        const QRect area = screen->availableGeometry();
        const bool widthDecides = qint64(area.width()) * kDesignArea.height() <=
                                  qint64(area.height()) * kDesignArea.width();
        scaleNumerator_ = widthDecides ? area.width() : area.height();
        scaleDenominator_ = widthDecides ? kDesignArea.width() : kDesignArea.height();
        if (scaleNumerator_ > 0) {
            fitted_ = true;
            formFontPixels_ = scaled(11);
            origin_ = QPoint((area.width() - scaled(kDesignArea.width())) / 2,
                             (area.height() - scaled(kDesignArea.height())) / 2);
            if (roomForNumber) {
                // Both side margins together, on the right.
                const QRect room(scaled(kDesignArea.width()), 0,
                                 area.width() - scaled(kDesignArea.width()), area.height());
                if (NumberColumn::digitHeightFor(room.size(), area.height()) > 0) {
                    origin_.setX(0);
                    numberRoom_ = room;
                }
            }
            return;
        }
        scaleNumerator_ = scaleDenominator_ = kDesignTextHeight;
    }
    // The form was laid out at 96 dots per inch with an 11 px form font of
    // text height 13. Elsewhere the font follows the density and everything
    // else follows the font's text height.
    double dpi = 96.0;
    if (screen) dpi = screen->logicalDotsPerInch();
    formFontPixels_ = static_cast<int>(std::lround(11.0 * dpi / 96.0));
    scaleNumerator_ = controls::textHeight(controls::windowsFont(kFormFace, formFontPixels_));
}

int PanelForm::scaled(int value) const { return mulDiv(value, scaleNumerator_, scaleDenominator_); }

QPoint PanelForm::scaledPos(int left, int top) const {
    return origin_ + QPoint(scaled(left), scaled(top));
}

QRect PanelForm::scaledRect(int left, int top, int width, int height) const {
    // Right and bottom edges are scaled as positions, so controls that
    // touch or overlap keep doing so.
    const int x = scaled(left);
    const int y = scaled(top);
    return QRect(origin_.x() + x, origin_.y() + y, scaled(left + width) - x,
                 scaled(top + height) - y);
}

QFont PanelForm::scaledFont(const QString& family, int pixelSize, bool bold) const {
    return controls::windowsFont(family, scaled(pixelSize), bold);
}

void PanelForm::createControls() {
    const QFont promotionFont = scaledFont(kPromotionFace, 32, true);
    auto promotionEdit = [&](const QRect& bounds, std::string field) {
        auto* edit = new controls::DataEdit(this);
        edit->setBorderless(true);
        edit->setFont(promotionFont);
        QPalette pal = edit->palette();
        pal.setColor(QPalette::Text, QColor::fromRgb(kTeal));
        pal.setColor(QPalette::Base, Qt::white);
        edit->setPalette(pal);
        edit->setGeometry(bounds);
        edit->setDataField(std::move(field));
        return edit;
    };
    auto hiddenEdit = [&](const QRect& bounds, std::string field) {
        auto* edit = new controls::DataEdit(this);
        edit->setGeometry(bounds);
        edit->setDataField(std::move(field));
        edit->setFocusPolicy(Qt::ClickFocus);
        edit->hide();
        return edit;
    };
    auto captionLabel = [&](int left, int top, const QString& caption) {
        auto* label = new controls::Label(this);
        label->setFont(scaledFont(kFormFace, 19, false));
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(pal);
        label->move(scaledPos(left, top));
        label->setCaption(caption);
        return label;
    };

    background_ = new controls::Image(this);
    background_->setGeometry(scaledRect(8, 7, 785, 532));
    background_->setPicture(assets::background());

    ticketCaption_ = captionLabel(25, 503, QStringLiteral("Senha:"));
    ticketLabel_ = captionLabel(96, 502, QStringLiteral("Senha:"));
    staleMark_ = captionLabel(25, 486, QString());
    staleMark_->setObjectName(QStringLiteral("staleMark"));
    staleMark_->setFont(scaledFont(kFormFace, 11, false));
    staleMark_->hide();

    productNavigator_ = new controls::DBNavigator(this);
    productNavigator_->setGeometry(scaledRect(508, 457, 240, 21));
    productNavigator_->hide();
    productNavigator_->onClick = [this](controls::NavigateButton) { loadPromotionPhoto(); };

    productEdit_ = promotionEdit(scaledRect(52, 51, 450, 46), data::columns::kName);
    photoPathEdit_ = hiddenEdit(scaledRect(212, 484, 337, 21), data::columns::kPhotoPath);
    promotionCodeEdit_ = hiddenEdit(scaledRect(704, 367, 33, 21), data::columns::kCode);

    photoFrame_ = new controls::PhotoFrame(this);
    photoFrame_->setGeometry(scaledRect(46, 177, 227, 175));
    photoFrame_->setFocusPolicy(Qt::NoFocus);
    photoFrame_->setJpegBytes(assets::placeholderJpeg());

    brandEdit_ = promotionEdit(scaledRect(496, 51, 257, 46), data::columns::kBrand);
    priceEdit_ = promotionEdit(scaledRect(57, 370, 190, 41), data::columns::kPrice);

    listGrid_ = new controls::DBGrid(this);
    listGrid_->setFont(scaledFont(kFormFace, 11, true));
    {
        const QFont dataFont = scaledFont(kFormFace, 13, true);
        const QFont titleFont = scaledFont(kFormFace, 11, true);
        const QColor dataColor = QColor::fromRgb(kListText);
        listGrid_->addColumn(data::columns::kName, QStringLiteral("PRODUTO"), scaled(176), dataFont,
                             dataColor, titleFont, Qt::black, Qt::white);
        listGrid_->addColumn(data::columns::kBrand, QStringLiteral("MARCA"), scaled(154), dataFont,
                             dataColor, titleFont, Qt::black, Qt::white);
        listGrid_->addColumn(data::columns::kPrice, QStringLiteral("VALOR"), scaled(57), dataFont,
                             dataColor, titleFont, Qt::black, Qt::white);
    }
    listGrid_->setFixedColor(QColor::fromRgb(controls::DBGrid::kCream));
    listGrid_->setDataColor(Qt::white);
    listGrid_->setGeometry(scaledRect(342, 191, 411, 257));
    if (fitted_) {
        // The 17-px title row and fifteen 16-px rows fill the grid exactly;
        // font heights do not grow in proportion, so the scaled rows are
        // set, rounded down to keep all fifteen.
        listGrid_->setFixedRowHeights(16 * scaleNumerator_ / scaleDenominator_,
                                      17 * scaleNumerator_ / scaleDenominator_);
        listGrid_->setIndicatorWidth(scaled(controls::DBGrid::kIndicatorWidth));
    }
    listGrid_->onDrawColumnCell = [this](controls::DBGrid&, const QRect&, int,
                                         const controls::DBGrid::Column&,
                                         controls::DBGrid::CellState) { hideGridScrollBars(); };

    lastListCodeEdit_ = new controls::Edit(this);
    lastListCodeEdit_->setGeometry(scaledRect(288, 120, 121, 21));
    lastListCodeEdit_->setText(QStringLiteral("Edit2"));

    listCodeEdit_ = new controls::DataEdit(this);
    listCodeEdit_->setGeometry(scaledRect(440, 120, 121, 21));
    listCodeEdit_->setDataField(data::columns::kCode);

    if (fitted_) {
        // Borders and margins grow with the rest; the 96-dpi layout keeps
        // the classic one-pixel rings.
        for (controls::Edit* edit : findChildren<controls::Edit*>())
            edit->setLayoutScale(scaleFactor());
    }

    setTabOrder(productEdit_, brandEdit_);
    setTabOrder(brandEdit_, priceEdit_);
    setTabOrder(priceEdit_, listGrid_);
    setTabOrder(listGrid_, lastListCodeEdit_);
    setTabOrder(lastListCodeEdit_, listCodeEdit_);

    // Both timers are created running; their ticks wait for the event loop.
    promotionTimer_ = new QTimer(this);
    promotionTimer_->setInterval(1000);
    connect(promotionTimer_, &QTimer::timeout, this, [this] {
        if (ticksMayRun()) runTick({promotionTimer_, "promotion"}, &PanelForm::stepPromotion);
    });
    promotionTimer_->start();
    listTimer_ = new QTimer(this);
    listTimer_->setInterval(1000);
    connect(listTimer_, &QTimer::timeout, this, [this] {
        if (ticksMayRun()) runTick({listTimer_, "list refresh"}, &PanelForm::stepList);
    });
    listTimer_->start();
}

void PanelForm::bindControls(const Sources& sources) {
    productNavigator_->setDataSource(&sources.products);
    for (controls::DataEdit* edit :
         {productEdit_, photoPathEdit_, promotionCodeEdit_, brandEdit_, priceEdit_})
        edit->setDataSource(&sources.promotion);
    listGrid_->setDataSource(&sources.list);
    listCodeEdit_->setDataSource(&sources.list);
}

void PanelForm::bindTo(data::DataModule& module) {
    bindControls({module.promotionSource(), module.listSource(), module.productSource()});
    module_ = &module;
}

TicketDisplay& PanelForm::createTicketDisplay(bool live, std::unique_ptr<TicketCall> call) {
    delete ticketDisplay_;
    ticketDisplay_ = new TicketDisplay(*this, live, std::move(call));
    return *ticketDisplay_;
}

NumberColumn* PanelForm::createNumberColumn() {
    if (numberRoom_.isEmpty()) return nullptr;
    delete numberColumn_;
    numberColumn_ = new NumberColumn(*this, numberRoom_, numberRoom_.height());
    numberColumn_->show();
    return numberColumn_;
}

CallOverlay& PanelForm::createCallOverlay(int seconds) {
    delete callOverlay_;
    callOverlay_ = new CallOverlay(*this, seconds);
    return *callOverlay_;
}

void PanelForm::ticketRead(TicketReading reading, bool worked) {
    const bool live = ticketDisplay_ && ticketDisplay_->live();
    if ((reading == TicketReading::live) != live) return;
    ticketStale_ = !worked;
    if (worked) {
        staleMark_->hide();
    } else if (!base::failuresAttended() && !staleMark_->isVisible()) {
        staleMark_->setCaption(QStringLiteral("desatualizada desde ") +
                               QTime::currentTime().toString(QStringLiteral("HH:mm")));
        staleMark_->show();
    }
    if (numberColumn_)
        numberColumn_->setStaleText(staleMark_->isVisible() ? staleMark_->caption() : QString());
}

bool PanelForm::ticksMayRun() const {
    constexpr qint64 kFocusGraceMs = 1000;
    return activated_ || (shownAt_.isValid() && shownAt_.elapsed() >= kFocusGraceMs);
}

void PanelForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shownAt_.isValid()) shownAt_.start();
}

void PanelForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The recorded codes are those of the first activation for the whole
    // run; coming back from a box or another program records nothing.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !activated_) {
        activated_ = true;
        base::guarded([this] { recordLastCodes(); });
    }
}

void PanelForm::hideGridScrollBars() {
    listGrid_->showScrollBar(Qt::Horizontal, false);
    listGrid_->showScrollBar(Qt::Vertical, false);
}

}  // namespace panel
