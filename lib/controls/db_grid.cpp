/*
 * Shows the rows of a db::Dataset as a scrollable grid and lets the keyboard, mouse and scroll
 * bars move the dataset's current row and the grid's current column. The nested Link receives the
 * dataset's notifications and forwards them to datasetChanged or a plain repaint. The view state
 * is topRow_, leftCol_ and currentCol_, kept valid by keepCurrentRowShown and
 * keepCurrentColumnShown; every column, option, size, font or style change goes through
 * changedLayout, which also fetches the rows now visible and refreshes the scroll bars. Painting
 * collects the first exception it meets and reports it once until the data changes. Mouse drags on
 * the title row resize or move columns through the small drag_ state machine.
 */
#include "controls/db_grid.hpp"

#include "base/failure_report.hpp"
#include "base/text.hpp"
#include "controls/fonts.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cstdlib>

namespace controls {
namespace {

// How close to a title boundary the mouse must be to grab it, and how
// narrow a column can be dragged, so that its boundary stays reachable.
constexpr int kBoundaryGrip = 2;
constexpr int kMinColumnWidth = 4;

// Draws one line of text in a cell; the oversized layout rectangle leaves the clip rectangle set
// below as the only boundary, so text is cut rather than elided or wrapped.
void drawCellText(QPainter& painter, const QRect& cell, const QString& text, const QFont& font,
                  const QColor& color) {
    if (text.isEmpty()) return;
    // save and restore keep this cell's clip, font and pen from leaking into the next cell.
    painter.save();
    painter.setClipRect(cell);
    painter.setFont(font);
    painter.setPen(color);
    // Text starts 2 px in from the cell's top-left corner; what does not fit
    // is cut at the cell's edges, so a tall font loses its bottom.
    painter.drawText(
        QRect(cell.left() + 2, cell.top() + 2, std::max(0, cell.width() - 2) + 4096, 4096),
        Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    painter.restore();
}

// The texts of all fields of a row: what identifies it again after the list
// has moved or been read afresh.
std::vector<std::string> rowTexts(const db::Dataset& dataset, int row) {
    std::vector<std::string> texts;
    // One entry per field, in field order; an exception from textAt goes straight to the caller
    // here.
    for (const auto& field : dataset.fields()) texts.push_back(field->textAt(row));
    return texts;
}

// A row outside the fetched range, or one whose texts cannot be read, counts as no match, so the
// search in deleteCurrentRow moves on. Two rows with equal texts in every field cannot be told
// apart: the first one checked wins.
bool rowMatches(const db::Dataset& dataset, int row, const std::vector<std::string>& texts) {
    if (row < 0 || row >= dataset.fetchedCount()) return false;
    try {
        return rowTexts(dataset, row) == texts;
    } catch (...) {
        return false;
    }
}

}  // namespace

// Forwards the dataset side's notifications to the grid; as a nested class it may touch the grid's
// private state directly.
class DBGrid::Link final : public db::DataLink {
public:
    explicit Link(DBGrid& grid) : grid_(grid) {}

    // Asks for as many buffered rows as the grid shows whole, and at least one even for a grid too
    // short to show any.
    int bufferCount() const override { return std::max(1, grid_.visibleRowCount()); }

    // A dataset that was opened or closed is shown again from its top.
    void activeChanged() override {
        grid_.topRow_ = 0;
        grid_.datasetChanged();
    }
    void scrolled() override { grid_.datasetChanged(); }
    void recordChanged(const db::Field*) override {
        // New record content clears the reported flag, so a paint failure on the new data is
        // reported again; only a repaint follows, with no rescroll.
        grid_.paintFailureReported_ = false;
        grid_.update();
    }
    void editingChanged() override { grid_.update(); }

private:
    // The grid owns this Link through link_, and the grid's destructor unlinks it first.
    DBGrid& grid_;
};

DBGrid::DBGrid(QWidget* parent)
    : QWidget(parent),
      link_(std::make_unique<Link>(*this)),
      vbar_(new QScrollBar(Qt::Vertical, this)),
      hbar_(new QScrollBar(Qt::Horizontal, this)) {
    setFocusPolicy(Qt::StrongFocus);
    // Mouse tracking lets mouseMoveEvent show the split cursor over a title boundary with no
    // button held.
    setMouseTracking(true);
    // Opaque painting is possible because paintCells fills the whole widget before drawing
    // anything.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Both bars start hidden; updateScrollBars decides whether they show.
    vbar_->hide();
    hbar_->hide();
    // Without focus of their own, the bars leave every key press with the grid.
    vbar_->setFocusPolicy(Qt::NoFocus);
    hbar_->setFocusPolicy(Qt::NoFocus);
    // actionTriggered arrives with sliderPosition already moved by the action; scrollBarAction
    // turns the action into a move of the dataset or column, then puts the slider back where that
    // ended up.
    connect(vbar_, &QScrollBar::actionTriggered, this,
            [this](int action) { scrollBarAction(Qt::Vertical, action); });
    connect(hbar_, &QScrollBar::actionTriggered, this,
            [this](int action) { scrollBarAction(Qt::Horizontal, action); });
}

DBGrid::~DBGrid() {
    // Unlink first: closing the dataset later must not reach a half-destroyed grid.
    link_->setDataSource(nullptr);
}

void DBGrid::setDataSource(db::DataSource* source) { link_->setDataSource(source); }

db::DataSource* DBGrid::dataSource() const noexcept { return link_->dataSource(); }

// Null whenever the link is not active, so every caller that touches rows checks it first.
db::Dataset* DBGrid::openDataset() const { return link_->active() ? link_->dataset() : nullptr; }

bool DBGrid::hasRows() const {
    db::Dataset* ds = openDataset();
    // Painting, paging, clicking and deleting all test this before they index rows, since an open
    // dataset may still have nothing fetched.
    return ds && !ds->isEmpty() && ds->fetchedCount() > 0;
}

// ---------------------------------------------------------------- columns

int DBGrid::addColumn(Column column) {
    columns_.push_back(std::move(column));
    changedLayout();
    // The new column is always the last, so its index is count minus one.
    return columnCount() - 1;
}

// Fills a Column from the arguments; background stays invalid, so its cells use the grid's data
// colour.
int DBGrid::addColumn(std::string fieldName, const QString& title, int width, const QFont& dataFont,
                      const QColor& dataColor, const QFont& titleFont, const QColor& titleColor,
                      const QColor& titleBackground) {
    Column column;
    column.fieldName = std::move(fieldName);
    column.title = title;
    column.width = width;
    column.font = dataFont;
    column.color = dataColor;
    column.titleFont = titleFont;
    column.titleColor = titleColor;
    column.titleBackground = titleBackground;
    return addColumn(std::move(column));
}

void DBGrid::setColumnWidth(int index, int width) {
    // at throws std::out_of_range for a bad index; a negative width is stored as 0, and an
    // unchanged width skips the relayout.
    auto& column = columns_.at(static_cast<std::size_t>(index));
    width = std::max(0, width);
    if (column.width == width) return;
    column.width = width;
    changedLayout();
}

void DBGrid::moveColumn(int from, int to) {
    const int count = columnCount();
    // Out-of-range or equal positions are ignored without any error.
    if (from < 0 || from >= count || to < 0 || to >= count || from == to) return;
    // Erase then insert, so to is a position in the final list: moving 1 to 3 in A B C D gives A C
    // D B, and a current column 2 (C) becomes 1.
    auto moved = std::move(columns_[static_cast<std::size_t>(from)]);
    columns_.erase(columns_.begin() + from);
    columns_.insert(columns_.begin() + to, std::move(moved));
    // The current column stays the same column wherever it now stands.
    if (currentCol_ == from)
        currentCol_ = to;
    else if (from < currentCol_ && currentCol_ <= to)
        --currentCol_;
    else if (to <= currentCol_ && currentCol_ < from)
        ++currentCol_;
    changedLayout();
}

void DBGrid::setOptions(Options options) {
    // Equal options return early without a relayout.
    if (options_ == options) return;
    options_ = options;
    changedLayout();
}

void DBGrid::setFixedColor(const QColor& color) {
    fixedColor_ = color;
    update();
}

void DBGrid::setFixedRowHeights(int dataRow, int titleRow) {
    // Negative values count as 0, which means follow the fonts; updateGeometry is needed because
    // sizeHint depends on both heights.
    fixedRowHeight_ = std::max(0, dataRow);
    fixedTitleHeight_ = std::max(0, titleRow);
    updateGeometry();
    update();
}

void DBGrid::setDataColor(const QColor& color) {
    dataColor_ = color;
    update();
}

// --------------------------------------------------------------- geometry

int DBGrid::rowHeight() const {
    // Example: a font whose textHeight is 13 gives 16-px rows unless a fixed height is set.
    return fixedRowHeight_ > 0 ? fixedRowHeight_ : textHeight(font()) + 3;
}

int DBGrid::titleHeight() const {
    // Zero means no title row at all: painting skips it and the mouse never finds a boundary.
    if (!(options_ & ShowTitles)) return 0;
    if (fixedTitleHeight_ > 0) return fixedTitleHeight_;
    int text = 0;
    for (const auto& column : columns_) text = std::max(text, textHeight(column.titleFont));
    // With no columns the grid's own font stands in; title fonts of heights 13 and 15 give a 19-px
    // title row.
    if (columns_.empty()) text = textHeight(font());
    return text + 4;
}

// Zero when the indicator is hidden, so columns then start at x = 0.
int DBGrid::indicatorWidth() const { return (options_ & ShowIndicator) ? indicatorWidth_ : 0; }

void DBGrid::setIndicatorWidth(int width) {
    // At least 1, which keeps the scale in paintIndicatorMark above zero.
    indicatorWidth_ = std::max(1, width);
    updateGeometry();
    update();
}

int DBGrid::visibleRowCount() const {
    // Integer division drops a partly shown last row: height 200, titles 19 and rows 16 give 181 /
    // 16 = 11; max(1, …) guards against dividing by zero.
    return std::max(0, (height() - titleHeight()) / std::max(1, rowHeight()));
}

// Counts only from leftCol_, so columns scrolled off to the left are skipped; for a dataCol before
// leftCol_ the result is the indicator's right edge.
int DBGrid::columnLeft(int dataCol) const {
    int x = indicatorWidth();
    for (int c = leftCol_; c < dataCol && c < columnCount(); ++c)
        x += columns_[static_cast<std::size_t>(c)].width;
    return x;
}

// Half-open per column; -1 over the indicator, past the last column, or for a column scrolled off
// to the left.
int DBGrid::columnAtX(int x) const {
    int left = indicatorWidth();
    for (int c = leftCol_; c < columnCount(); ++c) {
        const int right = left + columns_[static_cast<std::size_t>(c)].width;
        if (x >= left && x < right) return c;
        left = right;
    }
    return -1;
}

// Only inside the title row. Picks the column whose right edge is nearest and at most
// kBoundaryGrip px away, the earlier column on a tie: with edges at 75 and 139, x = 137 returns
// the second column.
int DBGrid::boundaryAt(const QPoint& pos) const {
    if (pos.y() < 0 || pos.y() >= titleHeight()) return -1;
    int best = -1;
    int bestDistance = kBoundaryGrip + 1;
    int right = indicatorWidth();
    for (int c = leftCol_; c < columnCount(); ++c) {
        right += columns_[static_cast<std::size_t>(c)].width;
        const int distance = std::abs(pos.x() - right);
        if (distance < bestDistance) {
            best = c;
            bestDistance = distance;
        }
    }
    return best;
}

QRect DBGrid::cellRect(int shownRow, int dataCol) const {
    // A column past the right edge still gets a rectangle, lying outside the widget.
    if (dataCol < leftCol_ || dataCol >= columnCount() || shownRow < 0) return {};
    return {columnLeft(dataCol), titleHeight() + shownRow * rowHeight(),
            columns_[static_cast<std::size_t>(dataCol)].width, rowHeight()};
}

QSize DBGrid::sizeHint() const {
    int width = indicatorWidth();
    for (const auto& column : columns_) width += column.width;
    // Room for every column and for ten data rows.
    return {width, titleHeight() + 10 * rowHeight()};
}

void DBGrid::setCurrentColumn(int index) {
    // Clamping makes Left on column 0 or Right on the last column a no-op; with no columns the
    // index becomes 0.
    index = std::clamp(index, 0, std::max(0, columnCount() - 1));
    if (index == currentCol_) return;
    currentCol_ = index;
    keepCurrentColumnShown();
    // The horizontal bar counts columns, not pixels.
    hbar_->setValue(currentCol_);
    update();
}

// ------------------------------------------------------- following the data

void DBGrid::datasetChanged() {
    paintFailureReported_ = false;
    update();
    // Placed before fetching so fetchTo reads the rows about to be shown, and again after, because
    // the fetch may reveal the end of the list and let the allFetched clamp pull topRow_ back.
    keepCurrentRowShown();
    fetchShownRows();
    keepCurrentRowShown();
    updateScrollBars();
}

void DBGrid::fetchShownRows() {
    // Fetches through the last shown row: topRow_ 40 with 11 rows shown fetches up to index 50.
    if (db::Dataset* ds = openDataset()) ds->fetchTo(topRow_ + std::max(1, visibleRowCount()) - 1);
}

void DBGrid::keepCurrentRowShown() {
    db::Dataset* ds = openDataset();
    // With no dataset or no current row, the view goes back to the top.
    if (!ds || ds->currentIndex() < 0) {
        topRow_ = 0;
        return;
    }
    // Example: 10 rows shown, top 0 and current 14 give top 5; with top 12, 18 rows and all
    // fetched, the clamp below gives top 8, so rows 8–17 fill the grid.
    const int rows = std::max(1, visibleRowCount());
    const int current = ds->currentIndex();
    if (current < topRow_)
        topRow_ = current;
    else if (current >= topRow_ + rows)
        topRow_ = current - rows + 1;
    // Near the end of a list read to its end, the rows fill the grid down to
    // its bottom rather than leave empty rows under the last one.
    if (ds->allFetched()) topRow_ = std::min(topRow_, ds->fetchedCount() - rows);
    // The clamp above goes negative when fewer rows exist than fit (4 rows in a 10-row grid gives
    // -6); this brings it back to 0.
    topRow_ = std::max(0, topRow_);
}

void DBGrid::keepCurrentColumnShown() {
    // Clamp first so leftCol_ stays a valid index for the current column list.
    leftCol_ = std::clamp(leftCol_, 0, std::max(0, columnCount() - 1));
    if (currentCol_ < leftCol_) leftCol_ = currentCol_;
    // Advances one column at a time until the current column's right edge fits the widget,
    // stopping at the current column itself even if it is wider than the grid.
    while (leftCol_ < currentCol_ &&
           columnLeft(currentCol_) + columns_[static_cast<std::size_t>(currentCol_)].width >
               width())
        ++leftCol_;
}

// Shared by every change of columns, options, size, font or style: clamp and show the current
// column and row, repaint, then fetch the newly visible rows and refresh the bars. The fetch and
// the second placement run inside base::guarded.
void DBGrid::changedLayout() {
    currentCol_ = std::clamp(currentCol_, 0, std::max(0, columnCount() - 1));
    keepCurrentColumnShown();
    keepCurrentRowShown();
    update();
    base::guarded([this] {
        fetchShownRows();
        keepCurrentRowShown();
    });
    updateScrollBars();
}

// ------------------------------------------------------------ scroll bars

void DBGrid::updateScrollBars() {
    db::Dataset* ds = openDataset();
    // Rows beyond the grid, or rows not read yet that may be there.
    const bool needVertical = ds && !(ds->allFetched() && ds->fetchedCount() <= visibleRowCount());
    int columnsWidth = indicatorWidth();
    for (const auto& column : columns_) columnsWidth += column.width;
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // When the vertical bar shows, it covers a strip on the right, so the columns must fit in less
    // width.
    const bool needHorizontal = columnsWidth > width() - (needVertical ? extent : 0);

    if (ds) {
        // While more rows may follow, the range reaches one past the last fetched row so the bar
        // can be pushed beyond what has been read: 50 fetched and not all gives 0–50.
        const int last = ds->fetchedCount() - 1 + (ds->allFetched() ? 0 : 1);
        vbar_->setRange(0, std::max(0, last));
        vbar_->setPageStep(std::max(1, visibleRowCount()));
        // The slider follows the current row, not topRow_; a current index of -1 shows as 0.
        vbar_->setValue(std::max(0, ds->currentIndex()));
    }
    hbar_->setRange(0, std::max(0, columnCount() - 1));
    hbar_->setValue(currentCol_);
    vbar_->setVisible(needVertical);
    hbar_->setVisible(needHorizontal);
    layoutScrollBars();
}

// Vertical bar on the right edge, horizontal on the bottom, each shortened by the other's extent
// when both show, so they do not overlap in the corner.
void DBGrid::layoutScrollBars() {
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const bool vertical = !vbar_->isHidden();
    const bool horizontal = !hbar_->isHidden();
    if (vertical)
        vbar_->setGeometry(width() - extent, 0, extent, height() - (horizontal ? extent : 0));
    if (horizontal)
        hbar_->setGeometry(0, height() - extent, width() - (vertical ? extent : 0), extent);
}

void DBGrid::showScrollBar(Qt::Orientation orientation, bool show) {
    QScrollBar* bar = orientation == Qt::Vertical ? vbar_ : hbar_;
    // Nothing to do when the bar is already in the requested state.
    if (bar->isHidden() != show) return;
    bar->setVisible(show);
    layoutScrollBars();
}

bool DBGrid::scrollBarVisible(Qt::Orientation orientation) const {
    return !(orientation == Qt::Vertical ? vbar_ : hbar_)->isHidden();
}

void DBGrid::scrollBarAction(Qt::Orientation orientation, int action) {
    base::guarded([&] {
        if (orientation == Qt::Horizontal) {
            // Single and page steps both move exactly one column; a drag or any other action sets
            // the column under the slider.
            switch (action) {
            case QAbstractSlider::SliderSingleStepAdd:
            case QAbstractSlider::SliderPageStepAdd: setCurrentColumn(currentCol_ + 1); break;
            case QAbstractSlider::SliderSingleStepSub:
            case QAbstractSlider::SliderPageStepSub: setCurrentColumn(currentCol_ - 1); break;
            default: setCurrentColumn(hbar_->sliderPosition()); break;
            }
            hbar_->setSliderPosition(currentCol_);
            return;
        }
        db::Dataset* ds = openDataset();
        if (!ds) return;
        switch (action) {
        // Vertical actions move the dataset's current row rather than scroll the view.
        case QAbstractSlider::SliderSingleStepAdd: ds->next(); break;
        case QAbstractSlider::SliderSingleStepSub: ds->prior(); break;
        case QAbstractSlider::SliderPageStepAdd: movePage(1); break;
        case QAbstractSlider::SliderPageStepSub: movePage(-1); break;
        case QAbstractSlider::SliderToMinimum: ds->first(); break;
        case QAbstractSlider::SliderToMaximum: ds->last(); break;
        case QAbstractSlider::SliderMove:
            // When moveTo returns false for the dragged position, the list goes to its last row
            // instead.
            if (!ds->moveTo(vbar_->sliderPosition())) ds->last();
            break;
        default: break;
        }
        // The bar shows where the list is, not where it was dragged to.
        if ((ds = openDataset())) vbar_->setSliderPosition(std::max(0, ds->currentIndex()));
    });
}

// ---------------------------------------------------------------- painting

void DBGrid::paintEvent(QPaintEvent*) {
    // Holds the first exception from any cell, the handler or the painter itself; the frame is
    // finished, and the failure reported afterwards.
    std::exception_ptr failure;
    try {
        QPainter painter(this);
        paintCells(painter, failure);
        if (drag_ == Drag::Move && dragTarget_ >= 0 && dragTarget_ < columnCount() &&
            dragTarget_ != dragColumn_) {
            // Where the dragged column will go: a bar on the edge it will take.
            const int edge = dragTarget_ < dragColumn_
                                 ? columnLeft(dragTarget_)
                                 : columnLeft(dragTarget_) +
                                       columns_[static_cast<std::size_t>(dragTarget_)].width;
            painter.fillRect(QRect(edge - 1, 0, 2, titleHeight()), palette().color(QPalette::Text));
        }
    } catch (...) {
        // A failure already caught inside paintCells is kept, since it came first.
        if (!failure) failure = std::current_exception();
    }
    if (failure && !paintFailureReported_) {
        paintFailureReported_ = true;
        // Handed on to base::reportFailureLater instead of leaving the paint event, and only once
        // until the data changes clears the flag.
        base::reportFailureLater(failure);
    }
}

void DBGrid::paintCells(QPainter& painter, std::exception_ptr& failure) {
    // The data colour fills everything first, so the area past the last column or row keeps it.
    painter.fillRect(rect(), dataColor_);
    const int titleH = titleHeight();
    const int rowH = rowHeight();
    const int indicatorW = indicatorWidth();
    const int right = width();

    if (titleH > 0) {
        if (indicatorW > 0) painter.fillRect(QRect(0, 0, indicatorW, titleH), fixedColor_);
        for (int c = leftCol_; c < columnCount(); ++c) {
            const Column& column = columns_[static_cast<std::size_t>(c)];
            const QRect cell(columnLeft(c), 0, column.width, titleH);
            // Columns are contiguous, so the first one starting past the right edge ends the row.
            if (cell.left() >= right) break;
            painter.fillRect(cell, column.titleBackground);
            drawCellText(painter, cell, column.title, column.titleFont, column.titleColor);
        }
    }

    db::Dataset* ds = openDataset();
    // Computed once here; after a cell handler runs, the dataset and rows are checked again below.
    const bool rows = hasRows();
    // A closed or empty list still shows one row of empty cells.
    const int shown = rows ? std::clamp(ds->fetchedCount() - topRow_, 0, visibleRowCount())
                           : std::min(1, visibleRowCount());
    const bool focused = hasFocus();
    const QColor highlight = palette().color(QPalette::Active, QPalette::Highlight);
    const QColor highlightText = palette().color(QPalette::Active, QPalette::HighlightedText);

    // With 30 rows fetched, topRow_ 25 and 11 rows fitting, shown is 5 and the rest of the grid
    // keeps the data colour.
    for (int r = 0; r < shown; ++r) {
        const int y = titleH + r * rowH;
        const int row = topRow_ + r;
        const bool currentRow = rows && row == ds->currentIndex();
        if (indicatorW > 0) {
            const QRect cell(0, y, indicatorW, rowH);
            painter.fillRect(cell, fixedColor_);
            // Only the current row gets a mark; its shape comes from the dataset's state.
            if (currentRow) paintIndicatorMark(painter, cell, ds->state());
        }
        // Index-based: a cell handler may change the columns under our feet.
        for (int c = leftCol_; c < columnCount(); ++c) {
            const QRect cell(columnLeft(c), y, columns_[static_cast<std::size_t>(c)].width, rowH);
            if (cell.left() >= right) break;
            const Column& column = columns_[static_cast<std::size_t>(c)];
            // An invalid column background means the grid's data colour.
            const QColor background = column.background.isValid() ? column.background : dataColor_;
            if (!rows) {
                painter.fillRect(cell, background);
                continue;
            }
            // The highlight needs the keyboard focus; without it the current cell looks like every
            // other cell.
            const bool selected = focused && currentRow && c == currentCol_;
            painter.fillRect(cell, selected ? highlight : background);
            try {
                const db::Field* field = ds->findField(column.fieldName);
                // A column whose field is not found draws no text, but still gets its background
                // and the handler call.
                if (field)
                    drawCellText(painter, cell, base::displayText(field->textAt(row)), column.font,
                                 selected ? highlightText : column.color);
            } catch (...) {
                // A failing read of one cell does not stop the rest being painted.
                if (!failure) failure = std::current_exception();
            }
            // Empty for every cell except the focused current cell.
            CellState state;
            if (selected) {
                state = Selected | Focused;
                painter.save();
                QPen pen(highlightText, 1, Qt::DotLine);
                pen.setCosmetic(true);
                painter.setPen(pen);
                painter.setBrush(Qt::NoBrush);
                // A cosmetic 1-px dotted frame, shrunk by one pixel so it stays inside the cell.
                painter.drawRect(cell.adjusted(0, 0, -1, -1));
                painter.restore();
            }
            if (onDrawColumnCell) {
                try {
                    onDrawColumnCell(*this, cell, c, column, state);
                } catch (...) {
                    if (!failure) failure = std::current_exception();
                }
                // The handler may have closed the list.
                if (!(ds = openDataset()) || !hasRows()) return;
            }
        }
    }
}

void DBGrid::paintIndicatorMark(QPainter& painter, const QRect& cell,
                                db::DatasetState state) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::black);
    // The marks are drawn for the 11-px column and grow with a wider one.
    painter.translate(cell.left() + cell.width() / 2, cell.top() + cell.height() / 2);
    if (indicatorWidth_ != kIndicatorWidth) {
        const double scale = double(indicatorWidth_) / kIndicatorWidth;
        painter.scale(scale, scale);
    }
    // Any state other than Edit and Insert draws the arrow.
    switch (state) {
    case db::DatasetState::Edit:
        // An I-beam: the row is being typed into.
        painter.drawLine(0, -4, 0, 4);
        painter.drawLine(-2, -5, -1, -5);
        painter.drawLine(1, -5, 2, -5);
        painter.drawLine(-2, 5, -1, 5);
        painter.drawLine(1, 5, 2, 5);
        break;
    case db::DatasetState::Insert:
        // A star: a new row not in the table yet.
        painter.drawLine(0, -3, 0, 3);
        painter.drawLine(-3, 0, 3, 0);
        painter.drawLine(-2, -2, 2, 2);
        painter.drawLine(-2, 2, 2, -2);
        break;
    default: {
        // An arrow pointing at the current row.
        const QPoint arrow[] = {{-2, -4}, {2, 0}, {-2, 4}};
        // Filled with the black brush, so the arrow is a solid triangle.
        painter.drawPolygon(arrow, 3);
        break;
    }
    }
    painter.restore();
}

// ---------------------------------------------------------------- keyboard

bool DBGrid::event(QEvent* event) {
    // Tab moves between cells and never on to the next control.
    if (event->type() == QEvent::KeyPress && (options_ & TabsMoveBetweenCells)) {
        // Caught here because QWidget::event uses a plain Tab or Backtab to move focus before
        // keyPressEvent would see it; with Ctrl or Alt held the key passes on unchanged.
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::event(event);
}

void DBGrid::keyPressEvent(QKeyEvent* event) {
    // An exception from a key's action is reported at once, and the key still counts as handled so
    // it does not pass up to the parent.
    try {
        handleKey(event);
    } catch (...) {
        event->accept();
        base::reportFailure(std::current_exception());
    }
}

void DBGrid::handleKey(QKeyEvent* event) {
    db::Dataset* ds = openDataset();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // Accepted up front; keys the grid does not use call ignore, which sends them on to the parent
    // widget.
    event->accept();
    switch (event->key()) {
    case Qt::Key_Up:
        if (ds) ds->prior();
        break;
    case Qt::Key_Down:
        // The last row stays the last: the grid never appends one.
        if (ds) ds->next();
        break;
    case Qt::Key_PageUp: movePage(-1); break;
    case Qt::Key_PageDown: movePage(1); break;
    case Qt::Key_Left: setCurrentColumn(currentCol_ - 1); break;
    case Qt::Key_Right: setCurrentColumn(currentCol_ + 1); break;
    case Qt::Key_Home:
        // Home and End without Ctrl move the column; with Ctrl, the first or last row.
        if (!ctrl)
            setCurrentColumn(0);
        else if (ds)
            ds->first();
        break;
    case Qt::Key_End:
        if (!ctrl)
            setCurrentColumn(columnCount() - 1);
        else if (ds)
            ds->last();
        break;
    case Qt::Key_Tab:
        if (ctrl || !(options_ & TabsMoveBetweenCells)) {
            event->ignore();
            break;
        }
        // Tab with Shift held goes backward, like Backtab.
        nextCell(!shift);
        break;
    case Qt::Key_Backtab:
        if (ctrl || !(options_ & TabsMoveBetweenCells)) {
            event->ignore();
            break;
        }
        nextCell(false);
        break;
    case Qt::Key_Delete:
        // Only Ctrl+Delete deletes; a plain Delete goes on to the parent.
        if (ctrl)
            deleteCurrentRow();
        else
            event->ignore();
        break;
    case Qt::Key_Insert:
        // Rows are never added from the grid.
        break;
    default: event->ignore(); break;
    }
}

// Example: 10 rows shown, top 20 and current 24; PageDown sets top 30 and moves to 34, keeping the
// row fourth from the top. If moveTo fails, the list goes to its last row and keepCurrentRowShown
// pulls top back.
void DBGrid::movePage(int direction) {
    db::Dataset* ds = openDataset();
    if (!ds || !hasRows()) return;
    const int page = std::max(1, visibleRowCount());
    const int current = ds->currentIndex();
    const int oldTop = topRow_;
    // The page turns with the current row: it keeps its place in the grid.
    topRow_ = std::max(0, topRow_ + direction * page);
    try {
        if (direction < 0) {
            const int target = std::max(0, current - page);
            // PageUp stops at row 0; a target equal to the current row skips the move.
            if (target != current) ds->moveTo(target);
        } else if (!ds->moveTo(current + page)) {
            ds->last();
        }
    } catch (...) {
        // If a move throws, topRow_ is restored and fitted around whatever row is current, and the
        // exception goes on to the caller.
        topRow_ = oldTop;
        keepCurrentRowShown();
        update();
        throw;
    }
    keepCurrentRowShown();
    update();
}

void DBGrid::nextCell(bool forward) {
    if (columns_.empty()) return;
    // Without rows, Tab only moves between columns.
    db::Dataset* ds = hasRows() ? openDataset() : nullptr;
    if (forward) {
        if (currentCol_ < columnCount() - 1) {
            setCurrentColumn(currentCol_ + 1);
        } else if (ds) {
            const int before = ds->currentIndex();
            ds->next();
            // Wraps to the first column only if the row really changed, so Tab on the last cell of
            // the last row leaves the column where it is.
            if (ds->currentIndex() != before) setCurrentColumn(0);
        }
    } else {
        if (currentCol_ > 0) {
            setCurrentColumn(currentCol_ - 1);
        } else if (ds) {
            const int before = ds->currentIndex();
            ds->prior();
            if (ds->currentIndex() != before) setCurrentColumn(columnCount() - 1);
        }
    }
}

void DBGrid::deleteCurrentRow() {
    db::Dataset* ds = openDataset();
    if (!ds || !hasRows()) return;
    const int index = ds->currentIndex();
    // The texts are taken before the question so the same row can be found again afterwards.
    const auto texts = rowTexts(*ds, index);
    if (options_ & ConfirmDelete) {
        // QPointer shows whether the grid itself was destroyed while the question was open.
        QPointer<DBGrid> self(this);
        const bool ok = askDelete(QStringLiteral("Delete record?"));
        if (!self || !ok) return;
        // The dataset is fetched again, since it may have been closed while the question was open.
        ds = openDataset();
        if (!ds || !hasRows()) return;
    }
    // The question runs a loop of its own in which timers go on moving and
    // re-reading the list; delete the row the user was asked about, and
    // nothing if it is not among the rows read any more.
    int at = -1;
    // Search order: the current row, then the row originally asked about, then every fetched row
    // from the top; the first match wins.
    if (rowMatches(*ds, ds->currentIndex(), texts))
        at = ds->currentIndex();
    else if (rowMatches(*ds, index, texts))
        at = index;
    else
        for (int row = 0; row < ds->fetchedCount() && at < 0; ++row)
            if (rowMatches(*ds, row, texts)) at = row;
    if (at < 0) return;
    // The match becomes current first, because remove acts on the current row.
    if (at != ds->currentIndex()) ds->moveTo(at);
    ds->remove();
}

bool DBGrid::askDelete(const QString& question) {
    // A confirm hook replaces the box entirely; in the box, Enter means OK and Escape means
    // Cancel.
    if (confirm) return confirm(question);
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), question,
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

// ------------------------------------------------------------------- mouse

void DBGrid::mousePressEvent(QMouseEvent* event) {
    // Only the left button is handled; other buttons get QWidget's default.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    base::guarded([&] {
        setFocus(Qt::MouseFocusReason);
        const QPoint pos = event->position().toPoint();
        // In the title row, a press near a boundary starts a resize anchored at that column's left
        // edge; elsewhere over a title it only arms a move, which starts once the mouse travels
        // the drag distance.
        if (pos.y() < titleHeight()) {
            if (const int boundary = boundaryAt(pos); boundary >= 0) {
                drag_ = Drag::Resize;
                dragColumn_ = boundary;
                dragOriginX_ = columnLeft(boundary);
            } else if (const int c = columnAtX(pos.x()); c >= 0) {
                drag_ = Drag::PendingMove;
                dragColumn_ = c;
                dragOriginX_ = pos.x();
            }
            return;
        }
        db::Dataset* ds = openDataset();
        if (!ds || !hasRows()) return;
        // Example: y = 60, titles 19 and rows 16 give shown row 41 / 16 = 2, dataset row topRow_ +
        // 2.
        const int shownRow = (pos.y() - titleHeight()) / std::max(1, rowHeight());
        const int row = topRow_ + shownRow;
        // Clicks in the partly shown bottom row or below the last fetched row do nothing.
        if (shownRow >= visibleRowCount() || row >= ds->fetchedCount()) return;
        ds->moveTo(row);
        // A click over the indicator moves the row but keeps the column.
        if (const int c = columnAtX(pos.x()); c >= 0) setCurrentColumn(c);
    });
}

void DBGrid::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    switch (drag_) {
    case Drag::Resize:
        // Width is x minus the column's left edge, at least 4: with the edge at 75 and x at 120
        // the column becomes 45 px wide, with a relayout on each move.
        setColumnWidth(dragColumn_, std::max(kMinColumnWidth, pos.x() - dragOriginX_));
        break;
    case Drag::PendingMove:
        if (std::abs(pos.x() - dragOriginX_) >= QApplication::startDragDistance()) {
            drag_ = Drag::Move;
            setCursor(Qt::SizeHorCursor);
        }
        break;
    case Drag::Move: {
        const int target = moveTarget(pos.x());
        // Repaints only when the target changes, not on every mouse move.
        if (target != dragTarget_) {
            dragTarget_ = target;
            update();
        }
        break;
    }
    case Drag::None:
        // With no drag, hovering only switches the cursor over title boundaries.
        if (boundaryAt(pos) >= 0)
            setCursor(Qt::SplitHCursor);
        else
            unsetCursor();
        break;
    }
}

void DBGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // A move ends on the column under the release point; a resize was applied during the drag, and
    // a move that never started changes nothing.
    if (drag_ == Drag::Move && columnCount() > 0)
        moveColumn(dragColumn_, moveTarget(event->position().toPoint().x()));
    const bool moving = drag_ == Drag::Move;
    drag_ = Drag::None;
    dragColumn_ = -1;
    dragTarget_ = -1;
    unsetCursor();
    // Repaint after a move so the target bar disappears.
    if (moving) update();
}

int DBGrid::moveTarget(int x) const {
    const int at = columnAtX(x);
    if (at >= 0) return at;
    // Left of the indicator's edge means the leftmost shown column, anywhere else outside the
    // columns the last one, so releasing past the last column moves the dragged column to the end.
    return x < indicatorWidth() ? leftCol_ : columnCount() - 1;
}

// ------------------------------------------------------------ other events

void DBGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Rendering a hidden grid resends its size each time; only a new size
    // is a change.
    if (size() == laidOutSize_) return;
    laidOutSize_ = size();
    // A new size changes how many rows fit and which columns are shown.
    changedLayout();
}

void DBGrid::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Font and style changes alter row heights, title heights and the scroll bar extent.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        changedLayout();
}

void DBGrid::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The current cell's highlight depends on focus, so gaining or losing it needs a repaint.
    update();
}

void DBGrid::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

}  // namespace controls
