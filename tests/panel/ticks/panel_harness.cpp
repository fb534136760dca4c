/*
 * Builds the panel form and its data module for tests. The form's timers are stopped before the
 * module is bound, so ticks run only when a test calls them. Each tick clears the recorder, runs
 * one form step through base::guarded, waits for any pending photo, and returns the recorder's
 * last report, or empty if there is none.
 */
#include "panel/ticks/panel_harness.hpp"

#include "base/failure_report.hpp"
#include "support/event_loop.hpp"

namespace tickstest {

PanelHarness::PanelHarness() = default;

PanelHarness::~PanelHarness() { stop(); }

void PanelHarness::start(const std::string& databaseName, const std::vector<std::string>& params,
                         bool activate) {
    form_ = std::make_unique<panel::PanelForm>();
    form_->promotionTimer()->stop();
    form_->listTimer()->stop();
    module_ = std::make_unique<data::DataModule>(db::ConnectionTarget{databaseName, params});
    form_->bindTo(*module_);
    module_->open();
    if (activate) form_->recordLastCodes();
}

void PanelHarness::stop() {
    // The module goes first, the reverse of the order start created them in.
    module_.reset();
    form_.reset();
}

template <typename Fn>
std::string PanelHarness::tick(Fn fn) {
    // Cleared so the report returned belongs to this tick alone.
    failures_.clear();
    base::guarded(fn);
    // A photo the frame's worker decodes ends the tick once it is shown.
    painel_test::spinUntil([this] { return !form_->photoFrame()->photoPending(); });
    return failures_.reports().empty() ? std::string() : failures_.reports().back();
}

std::string PanelHarness::listTick() {
    return tick([this] { form_->stepList(); });
}

std::string PanelHarness::promotionTick() {
    return tick([this] { form_->stepPromotion(); });
}

std::string PanelHarness::listCode() const { return form_->listCodeEdit()->text().toStdString(); }

std::string PanelHarness::promotionCode() const {
    return form_->promotionCodeEdit()->text().toStdString();
}

std::string PanelHarness::ticket() const { return form_->ticketLabel()->caption().toStdString(); }

}  // namespace tickstest
