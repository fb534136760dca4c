#pragma once
// The panel form: the one window of the program. Over the background
// picture it shows the current promotion (three texts and a photo), the
// list grid, the two recorded codes and the ticket number. Its data-aware
// controls name the data module's data sources and are bound by name once
// the module exists; its two timers drive the rotations.

#include "controls/data_edit.hpp"
#include "controls/db_grid.hpp"
#include "controls/edit.hpp"
#include "controls/image.hpp"
#include "controls/label.hpp"
#include "controls/navigator.hpp"
#include "controls/photo_frame.hpp"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace db {
class DataSource;
}

class TfrmPainel : public QWidget {
    Q_OBJECT

public:
    // designSize: the form's own layout, scaled only with the screen's
    // density. fitScreen: the whole layout scaled by one factor to the
    // largest size that fits the primary screen's work area, centred.
    enum class Layout { designSize, fitScreen };

    explicit TfrmPainel(QWidget* parent = nullptr, Layout layout = Layout::designSize);
    ~TfrmPainel() override;

    // Binds every control still waiting for a data source of the module of
    // this name (letter case ignored) to the one find returns for the
    // component name; a control find has no source for stays waiting.
    void resolvePendingReferences(std::string_view moduleName,
                                  const std::function<db::DataSource*(std::string_view)>& find);
    // "DM_dados.ds_promocao" and the like, for each control still waiting.
    std::vector<std::string> pendingReferences() const;

    // The design resolution's text height of the form font, and the factor
    // every position, size and font height of the form was scaled by.
    static constexpr int kDesignTextHeight = 13;
    double scaleFactor() const noexcept { return scaleNumerator_ / double(scaleDenominator_); }
    // What fitScreen fits: the background picture with its margins.
    static constexpr QSize kDesignArea{801, 546};
    // Where the layout's origin lies in the form: (0, 0) but when fitted.
    QPoint layoutOrigin() const noexcept { return origin_; }

    // Controls, in creation order: a later one lies above an earlier one.
    controls::Image* Image1;
    controls::Label* Label1;
    controls::Label* Label2;
    controls::DBNavigator* DBNavigator1;
    controls::DataEdit* DBEdit1;
    controls::DataEdit* DBEdit4;
    controls::Edit* Edit1;
    controls::DataEdit* DBEdit5;
    controls::PhotoFrame* QRImage1;
    controls::DataEdit* DBEdit2;
    controls::DataEdit* DBEdit3;
    controls::DBGrid* DBGrid1;
    controls::Edit* Edit2;
    controls::DataEdit* DBEdit7;
    QTimer* Timer1;
    QTimer* Timer3;

    // Event handlers.
    void FormActivate();
    void Timer1Timer();
    void Timer3Timer();
    void DBNavigator1Click(controls::NavigateButton button);
    void DBGrid1DrawColumnCell(controls::DBGrid& sender, const QRect& rect, int dataCol,
                               const controls::DBGrid::Column& column,
                               controls::DBGrid::CellState state);

    // Ticks wait for the panel to be on screen and activated, so that the
    // activation step records the last codes before the first tick; a panel
    // that never gets the focus starts ticking a second after it is shown.
    bool ticksMayRun() const;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct PendingReference {
        std::string moduleName;
        std::string componentName;
        std::function<void(db::DataSource*)> bind;
    };

    void createControls();
    void applyScale(Layout layout);
    int scaled(int value) const;
    QPoint scaledPos(int left, int top) const;
    QRect scaledRect(int left, int top, int width, int height) const;
    QFont scaledFont(const QString& family, int pixelSize, bool bold) const;
    void expect(std::string reference, std::function<void(db::DataSource*)> bind);

    std::vector<PendingReference> pending_;
    int formFontPixels_ = 11;
    int scaleNumerator_ = kDesignTextHeight;
    int scaleDenominator_ = kDesignTextHeight;
    QPoint origin_;
    bool fitted_ = false;
    bool activated_ = false;
    QElapsedTimer shownAt_;
};

// The one panel of the program; set before the panel is built.
extern TfrmPainel* frmPainel;
