// The panel's entry: the application object, the panel form, then the data
// module, in that order; the loop; and the exit code.

#include "app/application.hpp"
#include "app/command_line.hpp"
#include "app/cursor_hider.hpp"
#include "app/panel_settings.hpp"
#include "app/process_end.hpp"
#include "app/startup.hpp"
#include "app/termination_signals.hpp"
#include "base/service_notify.hpp"
#include "data/UDM_dados.hpp"
#include "db/embedded_engine.hpp"
#include "painel_version.hpp"
#include "panel/U_Painel.hpp"
#include "panel/live_ticket.hpp"
#include "settings/settings.hpp"

namespace {

TDM_dadosSettings moduleSettings(const settings::DatabaseSettings& settings) {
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

// What `painel --check` opens: the settings, then the data module, with
// no window.
void openDatabase() {
    const settings::DatabaseSettings settings = settings::loadDatabaseSettings();
    settings::requireDatabaseSetting(settings);
    db::prepareEmbeddedEngine(settings.path);
    const TDM_dados module(moduleSettings(settings));
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto code = app::runAdminCommand(argc, argv, painel::kVersion, openDatabase))
        app::endProcess(*code);
    // Before any thread exists, so that every thread inherits the mask.
    app::blockTerminationSignals();
    base::takeServiceManagerSocket();
    app::installMessageHandler();
    app::guardUnexpectedExit();
    // The form scales itself to the screen's density; the toolkit's own
    // scaling on top of that would enlarge it twice.
    if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    int code = 0;
    {
        app::Application application(argc, argv);
        app::hideIdleCursor(application);
        app::watchTerminationSignals(&application, [&application] { application.requestStop(); });
        app::setEmergencyClose([] {
            if (DM_dados && DM_dados->dm_dadosPainel) DM_dados->dm_dadosPainel->close();
        });
        code = app::runPainel(application, [](app::Application& app) {
            const settings::DatabaseSettings settings = settings::loadDatabaseSettings();
            app::applyPanelSettings(app, settings, painel::kVersion);
            settings::requireDatabaseSetting(settings);
            db::prepareEmbeddedEngine(settings.path);
            app.createForm(frmPainel, nullptr,
                           settings.display.fit ? TfrmPainel::Layout::fitScreen
                                                : TfrmPainel::Layout::designSize);
            app.createForm(DM_dados, moduleSettings(settings), bindPanelToModule);
            panel::setUpTicket(*frmPainel, {settings.display.liveTicket, settings.display.chime});
            app::guardUnexpectedExit();
        });
        app::setEmergencyClose({});
    }
    app::endProcess(code);
}
