#pragma once
// The panel form: the one window of the program. Over the background
// picture it shows the product on promotion (name, brand and price, and its
// photo), the list grid with the code of its current row, the list's
// recorded last code and the ticket number. Its two timers drive the
// rotations (panel_ticks.cpp): the promotion steps through the promotion
// query, the list steps through the list table and refreshes the data module
// each time it wraps.

#include "panel/live_ticket.hpp"

#include "base/failure_report.hpp"
#include "controls/data_edit.hpp"
#include "controls/db_grid.hpp"
#include "controls/edit.hpp"
#include "controls/image.hpp"
#include "controls/label.hpp"
#include "controls/navigator.hpp"
#include "controls/photo_frame.hpp"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace data {
class DataModule;
}

namespace db {
class DataSource;
}

namespace panel {

class CallOverlay;
class NumberColumn;

class PanelForm : public QWidget {
    Q_OBJECT

public:
    // designSize: the form's own layout, scaled only with the screen's
    // density. fitScreen: the whole layout scaled by one factor to the
    // largest size that fits the primary screen's work area, centred.
    enum class Layout { designSize, fitScreen };

    // roomForNumber: when fitted on a screen wide enough for a column of
    // the current number at its side, the panel keeps to the left and
    // leaves that room on the right (see numberRoom).
    explicit PanelForm(Layout layout = Layout::designSize, bool roomForNumber = false);
    ~PanelForm() override;

    // What the data-aware controls show.
    struct Sources {
        db::DataSource& promotion;  // name, brand, price, photo path and code
        db::DataSource& list;       // the grid and the list's code
        db::DataSource& products;   // what the hidden navigator steps through
    };
    // Binds the controls alone: data in memory serves them as well.
    void bindControls(const Sources& sources);
    // Binds the controls to the module's data sources and gives the ticks
    // the module to move. Call before the module opens, so that its datasets
    // fetch as many rows as the controls show.
    void bindTo(data::DataModule& module);
    data::DataModule* module() const noexcept { return module_; }

    // The ticket number's display when the installation asks for more than
    // the ticks' own number (live reading, a call): a child of the form,
    // so that its timer stops with the form's. Replaces any earlier one.
    TicketDisplay& createTicketDisplay(bool live, std::unique_ptr<TicketCall> call);
    TicketDisplay* ticketDisplay() const noexcept { return ticketDisplay_; }

    // The room left for the current number's column; empty when none was
    // asked for or the screen leaves none.
    QRect numberRoom() const noexcept { return numberRoom_; }
    // The column of the current number in that room; nullptr without room.
    NumberColumn* createNumberColumn();
    NumberColumn* numberColumn() const noexcept { return numberColumn_; }
    // The call shown large over the whole form for seconds.
    CallOverlay& createCallOverlay(int seconds);
    CallOverlay* callOverlay() const noexcept { return callOverlay_; }

    // The design resolution's text height of the form font, and the factor
    // every position, size and font height of the form was scaled by.
    static constexpr int kDesignTextHeight = 13;
    double scaleFactor() const noexcept { return scaleNumerator_ / double(scaleDenominator_); }
    // What fitScreen fits: the background picture with its margins.
    static constexpr QSize kDesignArea{801, 546};
    // Where the layout's origin lies in the form: (0, 0) but when fitted.
    QPoint layoutOrigin() const noexcept { return origin_; }

    // The steps the form runs, in panel_ticks.cpp. recordLastCodes runs at
    // the first activation: the codes of the promotion's and the list's last
    // rows, where each rotation wraps. stepPromotion and stepList are the
    // timers' ticks; nothing happens in them while there is no module.
    void recordLastCodes();
    void stepPromotion();
    void stepList();
    // The ticks' last step: the number of their snapshot to the ticket
    // label, or to the ticket display when there is one.
    void showSnapshotTicket(const QString& text);

    // The readings that may bring the number after "Senha:".
    enum class TicketReading { refresh, live };
    // A reading worked, or failed. Only the reading the number comes from
    // counts (the live one when the ticket display reads live, the list's
    // refresh otherwise): when it fails and nobody is at the screen to read
    // the error box (base::failuresAttended), the number gets a small mark
    // beside it saying since when, "desatualizada desde 10:42", until it
    // works again. The mark has no other owner.
    void ticketRead(TicketReading reading, bool worked);
    // The last reading that brings the number failed: the number shown is
    // not confirmed, and a change to it is not called.
    bool ticketStale() const noexcept { return ticketStale_; }
    controls::Label* staleMark() const noexcept { return staleMark_; }

    // Ticks wait for the panel to be on screen and activated, so that the
    // activation step records the last codes before the first tick; a panel
    // that never gets the focus starts ticking a second after it is shown.
    bool ticksMayRun() const;

    // The controls, in creation order: a later one lies above an earlier one.
    controls::Image* background() const noexcept { return background_; }
    controls::Label* ticketCaption() const noexcept { return ticketCaption_; }
    controls::Label* ticketLabel() const noexcept { return ticketLabel_; }
    controls::DBNavigator* productNavigator() const noexcept { return productNavigator_; }
    controls::DataEdit* productEdit() const noexcept { return productEdit_; }
    controls::DataEdit* photoPathEdit() const noexcept { return photoPathEdit_; }
    controls::DataEdit* promotionCodeEdit() const noexcept { return promotionCodeEdit_; }
    controls::PhotoFrame* photoFrame() const noexcept { return photoFrame_; }
    controls::DataEdit* brandEdit() const noexcept { return brandEdit_; }
    controls::DataEdit* priceEdit() const noexcept { return priceEdit_; }
    controls::DBGrid* listGrid() const noexcept { return listGrid_; }
    controls::Edit* lastListCodeEdit() const noexcept { return lastListCodeEdit_; }
    controls::DataEdit* listCodeEdit() const noexcept { return listCodeEdit_; }
    QTimer* promotionTimer() const noexcept { return promotionTimer_; }
    QTimer* listTimer() const noexcept { return listTimer_; }

    // The promotion's recorded last code; empty until recordLastCodes.
    const QString& lastPromotionCode() const noexcept { return lastPromotionCode_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void createControls();
    void applyScale(Layout layout, bool roomForNumber);
    int scaled(int value) const;
    QPoint scaledPos(int left, int top) const;
    QRect scaledRect(int left, int top, int width, int height) const;
    QFont scaledFont(const QString& family, int pixelSize, bool bold) const;

    // Both ticks end alike (panel_ticks.cpp).
    void finishTick();
    // A timer's tick: step, with its failure or clean run reported as
    // source's, once its photo is shown when the worker still decodes it.
    void runTick(base::FailureSource source, void (PanelForm::*step)());

    // The list's refresh, with the ticket's stale mark when the number
    // comes from it.
    void refreshData();
    // The navigator's click: the promotion's photo into the frame.
    void loadPromotionPhoto();
    // The next promotion tick's photo, decoded ahead on the frame's worker.
    void preparePromotionPhoto();
    // Run after every data cell the grid draws.
    void hideGridScrollBars();

    controls::Image* background_ = nullptr;
    controls::Label* ticketCaption_ = nullptr;  // "Senha:"
    controls::Label* ticketLabel_ = nullptr;    // the number; "Senha:" before the first tick
    controls::Label* staleMark_ = nullptr;      // hidden while the number is current
    // Hidden; a tick presses its Next button, whose click loads the photo.
    controls::DBNavigator* productNavigator_ = nullptr;
    controls::DataEdit* productEdit_ = nullptr;
    controls::DataEdit* photoPathEdit_ = nullptr;      // hidden
    controls::DataEdit* promotionCodeEdit_ = nullptr;  // hidden
    controls::PhotoFrame* photoFrame_ = nullptr;
    controls::DataEdit* brandEdit_ = nullptr;
    controls::DataEdit* priceEdit_ = nullptr;
    controls::DBGrid* listGrid_ = nullptr;
    // On screen and open to typing: a code typed there becomes the code the
    // list wraps at, so the recorded list code lives in it.
    controls::Edit* lastListCodeEdit_ = nullptr;
    controls::DataEdit* listCodeEdit_ = nullptr;
    QTimer* promotionTimer_ = nullptr;
    QTimer* listTimer_ = nullptr;
    TicketDisplay* ticketDisplay_ = nullptr;  // a child, when there is one
    NumberColumn* numberColumn_ = nullptr;    // a child, when there is one
    CallOverlay* callOverlay_ = nullptr;      // a child, when there is one
    QRect numberRoom_;

    data::DataModule* module_ = nullptr;
    QString lastPromotionCode_;
    base::FailureSource tickSource_;  // the timer whose tick runs, if any

    int formFontPixels_ = 11;
    int scaleNumerator_ = kDesignTextHeight;
    int scaleDenominator_ = kDesignTextHeight;
    QPoint origin_;
    bool fitted_ = false;
    bool activated_ = false;
    bool ticketStale_ = false;
    QElapsedTimer shownAt_;
};

}  // namespace panel
