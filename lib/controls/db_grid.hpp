#pragma once
// A data-aware grid: a title row, an indicator column marking the current
// row, and one column per field, showing the rows of a dataset around its
// current row. It is painted cell by cell, so that a hook can run after each
// data cell, and it follows every move, open and close of its dataset at once.
//
// The grid never edits a cell and never appends a row; the only change it
// can make to its data is deleting the current row (Ctrl+Delete, confirmed).

#include "db/data_source.hpp"

#include <QColor>
#include <QFlags>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QScrollBar;

namespace controls {

class DBGrid : public QWidget {
    Q_OBJECT

public:
    struct Column {
        std::string fieldName;  // matched against the dataset's fields, any letter case
        QString title;
        int width = 64;
        QFont font;  // data text
        QColor color = Qt::black;
        QFont titleFont;
        QColor titleColor = Qt::black;
        QColor titleBackground = Qt::white;
        QColor background;  // invalid: the grid's data colour
    };

    // How a data cell was drawn: the current cell is both while the grid has
    // the keyboard focus, any other cell neither.
    enum CellStateFlag {
        Selected = 0x1,
        Focused = 0x2,
    };
    Q_DECLARE_FLAGS(CellState, CellStateFlag)

    enum Option {
        ShowTitles = 0x1,
        ShowIndicator = 0x2,
        TabsMoveBetweenCells = 0x4,  // Tab and Shift+Tab stay inside the grid
        ConfirmDelete = 0x8,
    };
    Q_DECLARE_FLAGS(Options, Option)

    static constexpr int kIndicatorWidth = 11;
    static constexpr QRgb kCream = qRgb(255, 251, 240);

    // Raised after a data cell has been drawn. A handler may throw; the
    // failure is reported once control is back in the event loop.
    using DrawColumnCellHandler = std::function<void(DBGrid& sender, const QRect& rect, int dataCol,
                                                     const Column& column, CellState state)>;
    DrawColumnCellHandler onDrawColumnCell;

    // Asks the user before a row is deleted; true to go ahead. Defaults to a
    // question box with OK and Cancel captioned with the application's name.
    std::function<bool(const QString& question)> confirm;

    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;

    void setDataSource(db::DataSource* source);
    db::DataSource* dataSource() const noexcept;

    // Columns, left to right. The index of a column is its position.
    int addColumn(Column column);
    int addColumn(std::string fieldName, const QString& title, int width, const QFont& dataFont,
                  const QColor& dataColor, const QFont& titleFont, const QColor& titleColor,
                  const QColor& titleBackground);
    int columnCount() const noexcept { return static_cast<int>(columns_.size()); }
    const Column& column(int index) const { return columns_.at(static_cast<std::size_t>(index)); }
    void setColumnWidth(int index, int width);
    // Takes the column at from out and puts it in at position to.
    void moveColumn(int from, int to);

    Options options() const noexcept { return options_; }
    void setOptions(Options options);
    // Indicator column and the cell above it.
    QColor fixedColor() const { return fixedColor_; }
    void setFixedColor(const QColor& color);
    // Data cells and whatever lies outside the cells.
    QColor dataColor() const { return dataColor_; }
    void setDataColor(const QColor& color);

    // Geometry, from the fonts: data rows follow the grid's own font, the
    // title row the largest of the columns' title fonts.
    int rowHeight() const;
    int titleHeight() const;
    // Fixed heights in place of those the fonts give (0: follow the fonts
    // again), for a grid scaled with the rest of a layout: font heights do
    // not grow in proportion, and the grid must keep the rows it showed.
    void setFixedRowHeights(int dataRow, int titleRow);
    int indicatorWidth() const;
    // The indicator column's width when shown (kIndicatorWidth by default),
    // for a grid scaled with the rest of a layout; its marks grow with it.
    void setIndicatorWidth(int width);
    // Whole data rows that fit between the titles and the bottom edge. The
    // scroll bars lie over the cells and take nothing away from them.
    int visibleRowCount() const;
    // The dataset row shown in the first data row, and the current column.
    int topRow() const noexcept { return topRow_; }
    int leftColumn() const noexcept { return leftCol_; }
    int currentColumn() const noexcept { return currentCol_; }
    void setCurrentColumn(int index);
    // Where a column's cell lies in a shown data row (0 = below the titles);
    // an empty rectangle for a column scrolled out of view.
    QRect cellRect(int shownRow, int dataCol) const;

    // The grid shows its scroll bars when the rows or columns do not fit;
    // this hides or shows one until the grid's next own decision.
    void showScrollBar(Qt::Orientation orientation, bool show);
    bool scrollBarVisible(Qt::Orientation orientation) const;

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    class Link;
    enum class Drag { None, Resize, PendingMove, Move };

    db::Dataset* openDataset() const;
    bool hasRows() const;
    int columnLeft(int dataCol) const;
    int columnAtX(int x) const;
    int boundaryAt(const QPoint& pos) const;
    int moveTarget(int x) const;

    void datasetChanged();
    void fetchShownRows();
    void keepCurrentRowShown();
    void keepCurrentColumnShown();
    void updateScrollBars();
    void layoutScrollBars();
    void changedLayout();
    void scrollBarAction(Qt::Orientation orientation, int action);

    void handleKey(QKeyEvent* event);
    void movePage(int direction);
    void nextCell(bool forward);
    void deleteCurrentRow();
    bool askDelete(const QString& question);

    void paintCells(QPainter& painter, std::exception_ptr& failure);
    void paintIndicatorMark(QPainter& painter, const QRect& cell, db::DatasetState state) const;

    std::unique_ptr<Link> link_;
    std::vector<Column> columns_;
    Options options_ = Options(ShowTitles | ShowIndicator | TabsMoveBetweenCells | ConfirmDelete);
    QColor fixedColor_ = QColor::fromRgb(kCream);
    QColor dataColor_ = Qt::white;
    int fixedRowHeight_ = 0;
    int fixedTitleHeight_ = 0;
    int indicatorWidth_ = kIndicatorWidth;
    QScrollBar* vbar_ = nullptr;
    QScrollBar* hbar_ = nullptr;
    int topRow_ = 0;
    int leftCol_ = 0;
    int currentCol_ = 0;
    QSize laidOutSize_;
    // A failure while drawing is reported once, not on every repaint, until
    // the data changes.
    bool paintFailureReported_ = false;

    Drag drag_ = Drag::None;
    int dragColumn_ = -1;
    int dragOriginX_ = 0;
    int dragTarget_ = -1;
};

}  // namespace controls

Q_DECLARE_OPERATORS_FOR_FLAGS(controls::DBGrid::CellState)
Q_DECLARE_OPERATORS_FOR_FLAGS(controls::DBGrid::Options)
