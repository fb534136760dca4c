#include "panel/U_Painel.hpp"

#include "base/text.hpp"

#include "assets/assets.hpp"
#include "base/failure_report.hpp"
#include "controls/fonts.hpp"
#include "db/data_source.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cctype>
#include <cmath>

TfrmPainel* frmPainel = nullptr;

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

TfrmPainel::TfrmPainel(QWidget* parent, Layout layout) : QWidget(parent) {
    // The Windows faces the form names need their stand-ins before any
    // control measures a font.
    static const bool substitutesInstalled = (controls::installFontSubstitutes(), true);
    (void)substitutesInstalled;
    applyScale(layout);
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

TfrmPainel::~TfrmPainel() = default;

void TfrmPainel::applyScale(Layout layout) {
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

int TfrmPainel::scaled(int value) const { return mulDiv(value, scaleNumerator_, scaleDenominator_); }

QPoint TfrmPainel::scaledPos(int left, int top) const {
    return origin_ + QPoint(scaled(left), scaled(top));
}

QRect TfrmPainel::scaledRect(int left, int top, int width, int height) const {
    // Right and bottom edges are scaled as positions, so controls that
    // touch or overlap keep doing so.
    const int x = scaled(left);
    const int y = scaled(top);
    return QRect(origin_.x() + x, origin_.y() + y, scaled(left + width) - x,
                 scaled(top + height) - y);
}

QFont TfrmPainel::scaledFont(const QString& family, int pixelSize, bool bold) const {
    return controls::windowsFont(family, scaled(pixelSize), bold);
}

void TfrmPainel::expect(std::string reference, std::function<void(db::DataSource*)> bind) {
    const auto dot = reference.find('.');
    pending_.push_back(
        {reference.substr(0, dot), reference.substr(dot + 1), std::move(bind)});
}

void TfrmPainel::createControls() {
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

    Image1 = new controls::Image(this);
    Image1->setGeometry(scaledRect(8, 7, 785, 532));
    Image1->setPicture(assets::background());

    Label1 = captionLabel(25, 503, QStringLiteral("Senha:"));
    Label2 = captionLabel(96, 502, QStringLiteral("Senha:"));

    DBNavigator1 = new controls::DBNavigator(this);
    DBNavigator1->setGeometry(scaledRect(508, 457, 240, 21));
    DBNavigator1->hide();
    DBNavigator1->onClick = [this](controls::NavigateButton button) { DBNavigator1Click(button); };
    expect("DM_dados.ds_produto", [this](db::DataSource* s) { DBNavigator1->setDataSource(s); });

    DBEdit1 = promotionEdit(scaledRect(52, 51, 450, 46), "MEM_NOME");
    expect("DM_dados.ds_promocao", [this](db::DataSource* s) { DBEdit1->setDataSource(s); });

    DBEdit4 = hiddenEdit(scaledRect(212, 484, 337, 21), "MEM_FOTO");
    expect("DM_dados.ds_promocao", [this](db::DataSource* s) { DBEdit4->setDataSource(s); });

    Edit1 = new controls::Edit(this);
    Edit1->setGeometry(scaledRect(736, 367, 33, 21));
    Edit1->setFocusPolicy(Qt::ClickFocus);
    Edit1->hide();

    DBEdit5 = hiddenEdit(scaledRect(704, 367, 33, 21), "MEM_CODIGO");
    expect("DM_dados.ds_promocao", [this](db::DataSource* s) { DBEdit5->setDataSource(s); });

    QRImage1 = new controls::PhotoFrame(this);
    QRImage1->setGeometry(scaledRect(46, 177, 227, 175));
    QRImage1->setFocusPolicy(Qt::NoFocus);
    QRImage1->setJpegBytes(assets::placeholderJpeg());

    DBEdit2 = promotionEdit(scaledRect(496, 51, 257, 46), "MEM_ENDERECO");
    expect("DM_dados.ds_promocao", [this](db::DataSource* s) { DBEdit2->setDataSource(s); });

    DBEdit3 = promotionEdit(scaledRect(57, 370, 190, 41), "MEM_CIDADE");
    expect("DM_dados.ds_promocao", [this](db::DataSource* s) { DBEdit3->setDataSource(s); });

    DBGrid1 = new controls::DBGrid(this);
    DBGrid1->setFont(scaledFont(kFormFace, 11, true));
    {
        const QFont dataFont = scaledFont(kFormFace, 13, true);
        const QFont titleFont = scaledFont(kFormFace, 11, true);
        const QColor dataColor = QColor::fromRgb(kListText);
        DBGrid1->addColumn("MEM_NOME", QStringLiteral("PRODUTO"), scaled(176), dataFont,
                           dataColor, titleFont, Qt::black, Qt::white);
        DBGrid1->addColumn("MEM_ENDERECO", QStringLiteral("MARCA"), scaled(154), dataFont,
                           dataColor, titleFont, Qt::black, Qt::white);
        DBGrid1->addColumn("MEM_CIDADE", QStringLiteral("VALOR"), scaled(57), dataFont,
                           dataColor, titleFont, Qt::black, Qt::white);
    }
    DBGrid1->setFixedColor(QColor::fromRgb(controls::DBGrid::kCream));
    DBGrid1->setDataColor(Qt::white);
    DBGrid1->setGeometry(scaledRect(342, 191, 411, 257));
    if (fitted_) {
        // The 17-px title row and fifteen 16-px rows fill the grid exactly;
        // font heights do not grow in proportion, so the scaled rows are
        // set, rounded down to keep all fifteen.
        DBGrid1->setFixedRowHeights(16 * scaleNumerator_ / scaleDenominator_,
                                    17 * scaleNumerator_ / scaleDenominator_);
    }
    DBGrid1->onDrawColumnCell = [this](controls::DBGrid& sender, const QRect& rect, int dataCol,
                                       const controls::DBGrid::Column& column,
                                       controls::DBGrid::CellState state) {
        DBGrid1DrawColumnCell(sender, rect, dataCol, column, state);
    };
    expect("DM_dados.dsquadro", [this](db::DataSource* s) { DBGrid1->setDataSource(s); });

    Edit2 = new controls::Edit(this);
    Edit2->setGeometry(scaledRect(288, 120, 121, 21));
    Edit2->setText(QStringLiteral("Edit2"));

    DBEdit7 = new controls::DataEdit(this);
    DBEdit7->setGeometry(scaledRect(440, 120, 121, 21));
    DBEdit7->setDataField("MEM_CODIGO");
    expect("DM_dados.dsquadro", [this](db::DataSource* s) { DBEdit7->setDataSource(s); });

    setTabOrder(DBEdit1, DBEdit2);
    setTabOrder(DBEdit2, DBEdit3);
    setTabOrder(DBEdit3, DBGrid1);
    setTabOrder(DBGrid1, Edit2);
    setTabOrder(Edit2, DBEdit7);

    // Both timers are created running; their ticks wait for the event loop.
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] {
        if (ticksMayRun()) base::guardedTick({Timer1, "promotion"}, [this] { Timer1Timer(); });
    });
    Timer1->start();
    Timer3 = new QTimer(this);
    Timer3->setInterval(1000);
    connect(Timer3, &QTimer::timeout, this, [this] {
        if (ticksMayRun()) base::guardedTick({Timer3, "list refresh"}, [this] { Timer3Timer(); });
    });
    Timer3->start();
}

void TfrmPainel::resolvePendingReferences(
    std::string_view moduleName, const std::function<db::DataSource*(std::string_view)>& find) {
    for (auto it = pending_.begin(); it != pending_.end();) {
        db::DataSource* source = nullptr;
        if (base::sameName(it->moduleName, moduleName)) source = find(it->componentName);
        if (source) {
            it->bind(source);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
}

std::vector<std::string> TfrmPainel::pendingReferences() const {
    std::vector<std::string> names;
    for (const auto& reference : pending_)
        names.push_back(reference.moduleName + "." + reference.componentName);
    return names;
}

bool TfrmPainel::ticksMayRun() const {
    constexpr qint64 kFocusGraceMs = 1000;
    return activated_ || (shownAt_.isValid() && shownAt_.elapsed() >= kFocusGraceMs);
}

void TfrmPainel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shownAt_.isValid()) shownAt_.start();
}

void TfrmPainel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The recorded codes are those of the first activation for the whole
    // run; coming back from a box or another program records nothing.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !activated_) {
        activated_ = true;
        base::guarded([this] { FormActivate(); });
    }
}

void TfrmPainel::DBGrid1DrawColumnCell(controls::DBGrid&, const QRect&, int,
                                       const controls::DBGrid::Column&,
                                       controls::DBGrid::CellState) {
    DBGrid1->showScrollBar(Qt::Horizontal, false);
    DBGrid1->showScrollBar(Qt::Vertical, false);
}
