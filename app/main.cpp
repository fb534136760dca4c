// The panel's entry: the application object, the panel form, then the data
// module, in that order; the loop; and the exit code.

#include "app/application.hpp"
#include "app/settings.hpp"
#include "app/startup.hpp"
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
    app::Application application(argc, argv);
    return app::runPainel(application, [](app::Application& app) {
        const app::DatabaseSettings settings = app::loadDatabaseSettings();
        app.createForm(frmPainel);
        app.createForm(DM_dados, moduleSettings(settings), bindPanelToModule);
    });
}
