#pragma once
// The navigator bar: buttons that move a data source's dataset, then raise
// the bar's click event with the button pressed. The panel keeps it hidden
// and presses its buttons from code.

#include "db/data_source.hpp"

#include <QWidget>

#include <functional>

namespace controls {

enum class NavigateButton { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };

class DBNavigator : public QWidget {
    Q_OBJECT

public:
    explicit DBNavigator(QWidget* parent = nullptr);

    db::DataSource* dataSource() const noexcept { return link_.dataSource(); }
    void setDataSource(db::DataSource* source) { link_.setDataSource(source); }

    // Next: moves the dataset on if it is open, then raises onClick either
    // way. Whatever onClick throws reaches the caller of pressNext.
    void pressNext();

    // The click event. A plain function rather than a signal, so that its
    // failures travel back to whoever pressed the button.
    std::function<void(NavigateButton)> onClick;

private:
    db::DataLink link_;
};

}  // namespace controls
