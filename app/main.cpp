// The panel's entry: the application object, the panel form, then the data
// module, in that order; the loop; the module destroyed before the form;
// and the exit code.

#include "app/application.hpp"
#include "app/command_line.hpp"
#include "app/cursor_hider.hpp"
#include "app/panel_settings.hpp"
#include "app/process_end.hpp"
#include "app/startup.hpp"
#include "app/termination_signals.hpp"
#include "base/service_notify.hpp"
#include "data/data_module.hpp"
#include "db/embedded_engine.hpp"
#include "db/network_wait.hpp"
#include "painel_version.hpp"
#include "panel/panel_form.hpp"
#include "panel/live_ticket.hpp"
#include "settings/settings.hpp"

#include <QGuiApplication>
#include <QScreen>

#include <memory>
#include <string>
#include <vector>

namespace {

db::ConnectionTarget moduleTarget(const settings::Settings& settings) {
    return {settings.path, settings.connectionParams(), settings.clientLibrary};
}

// Why large_number shows nothing beside the panel.
QString noRoomForNumber(bool fitted) {
    if (!fitted)
        return QStringLiteral(
            "large_number: the panel is not fitted to the screen (fit = false), "
            "so there is no room beside it; the number stays in its strip");
    const QRect screen = QGuiApplication::primaryScreen()
                             ? QGuiApplication::primaryScreen()->availableGeometry()
                             : QRect();
    return QStringLiteral(
               "large_number: the fitted panel leaves no room at the sides of this "
               "%1 x %2 screen; the number stays in its strip")
        .arg(screen.width())
        .arg(screen.height());
}

// What `painel --check` opens: the settings, then the data module, with
// no window. Returns what the settings file holds in vain.
std::vector<std::string> openDatabase() {
    const settings::Settings settings = settings::loadSettings();
    settings::requireDatabaseSetting(settings);
    db::prepareEmbeddedEngine(settings.path);
    data::DataModule module(moduleTarget(settings));
    module.open();
    return settings.warnings;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto code = app::runAdminCommand(argc, argv, painel::kVersion, openDatabase))
        app::endProcess(*code);
    // Before any thread exists, so that every thread inherits the mask.
    app::blockTerminationSignals();
    app::abandonNetworkWaitsOnStop();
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
        // Built in this order, destroyed in the reverse: the module commits
        // and disconnects while the form still stands.
        std::unique_ptr<panel::PanelForm> form;
        std::unique_ptr<data::DataModule> module;
        app::setEmergencyClose([&module] {
            if (module) module->connection().close();
        });
        code = app::runPainel(application, [&form, &module](app::Application& app) {
            const settings::Settings settings = settings::loadSettings();
            app::applyPanelSettings(app, settings, painel::kVersion);
            settings::requireDatabaseSetting(settings);
            db::prepareEmbeddedEngine(settings.path);
            form = std::make_unique<panel::PanelForm>(settings.display.fit
                                                          ? panel::PanelForm::Layout::fitScreen
                                                          : panel::PanelForm::Layout::designSize,
                                                      settings.display.largeNumber);
            app.setMainWindow(*form);
            module = std::make_unique<data::DataModule>(moduleTarget(settings));
            form->bindTo(*module);
            module->open();
            panel::setUpTicket(
                *form, {settings.display.liveTicket, settings.display.chime, settings.display.voice,
                        settings.display.flash, settings.display.callSeconds,
                        settings.display.largeNumber, settings.display.history});
            if (settings.display.largeNumber && !form->numberColumn())
                app.reporter().journal().note(noRoomForNumber(settings.display.fit));
            app::guardUnexpectedExit();
        });
        // Stopping: a server out of reach gets a moment, not its deadline.
        db::abandonNetworkWaits();
        if (module && module->connection().connected()) {
            try {
                module->connection().close();
            } catch (...) {}
            if (module->connection().lost()) application.reporter().journal().stoppedUnanswered();
        }
        module.reset();
        form.reset();
        app::setEmergencyClose({});
    }
    app::endProcess(code);
}
