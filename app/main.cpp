// The panel's entry: the application object, the panel form, then the data
// module, in that order; the loop; and the exit code.

#include "app/application.hpp"
#include "app/settings.hpp"
#include "app/startup.hpp"
#include "app/termination_signals.hpp"
#include "data/UDM_dados.hpp"
#include "panel/U_Painel.hpp"

namespace {

TDM_dadosSettings moduleSettings(const app::DatabaseSettings& settings) {
    TDM_dadosSettings out;
    out.databaseName = settings.path;
    out.params = settings.connectionParams();
    out.clientLibrary = settings.clientLibrary;
    return out;
}

// The panel's controls name their data sources as "DM_dados.ds_promocao"
// and the like; once the module exists they are bound to its components.
void bindPanelToModule(TDM_dados& module) {
    if (!frmPainel) return;
    frmPainel->resolvePendingReferences(TDM_dados::kName, [&module](std::string_view name) {
        return module.findDataSource(name);
    });
}

}  // namespace

int main(int argc, char** argv) {
    // The panel writes nothing to a console or a log, the toolkit's own
    // diagnostics included: everything a user must see is in a box.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // The form scales itself to the screen's density; the toolkit's own
    // scaling on top of that would enlarge it twice.
    if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    app::Application application(argc, argv);
    app::installTerminationSignals(&application);
    return app::runPainel(application, [](app::Application& app) {
        const app::DatabaseSettings settings = app::loadDatabaseSettings();
        app.createForm(frmPainel);
        app.createForm(DM_dados, moduleSettings(settings), bindPanelToModule);
    });
}
