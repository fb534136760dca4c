#include "panel/ticks/panel_harness.hpp"

#include "base/failure_report.hpp"

namespace tickstest {

PanelHarness::PanelHarness() = default;

PanelHarness::~PanelHarness() { stop(); }

void PanelHarness::start(const std::string& databaseName, const std::vector<std::string>& params,
                         bool activate) {
    frmPainel = new TfrmPainel;
    frmPainel->Timer1->stop();
    frmPainel->Timer3->stop();
    TDM_dadosSettings settings;
    settings.databaseName = databaseName;
    settings.params = params;
    DM_dados = new TDM_dados(settings, [](TDM_dados& module) {
        frmPainel->resolvePendingReferences("DM_dados", [&module](std::string_view name) {
            return module.findDataSource(name);
        });
    });
    if (activate) frmPainel->FormActivate();
}

void PanelHarness::stop() {
    delete DM_dados;
    DM_dados = nullptr;
    delete frmPainel;
    frmPainel = nullptr;
}

template <typename Fn>
std::string PanelHarness::tick(Fn fn) {
    failures_.clear();
    base::guarded(fn);
    return failures_.reports().empty() ? std::string() : failures_.reports().back();
}

std::string PanelHarness::listTick() {
    return tick([] { frmPainel->Timer3Timer(); });
}

std::string PanelHarness::promotionTick() {
    return tick([] { frmPainel->Timer1Timer(); });
}

std::string PanelHarness::listCode() const { return frmPainel->DBEdit7->text().toStdString(); }

std::string PanelHarness::promotionCode() const {
    return frmPainel->DBEdit5->text().toStdString();
}

std::string PanelHarness::ticket() const { return frmPainel->Label2->caption().toStdString(); }

}  // namespace tickstest
