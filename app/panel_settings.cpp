/*
 * Applies the settings meant for the application itself: unattended mode with its start-up retry
 * in seconds, then the journal's start line.
 */
#include "app/panel_settings.hpp"

#include "app/application.hpp"

#include "settings/settings.hpp"

#include <chrono>

namespace app {

void applyPanelSettings(Application& application, const settings::Settings& settings,
                        std::string_view version) {
    if (settings.panel.unattended)
        application.setUnattended(std::chrono::seconds(settings.panel.startupRetrySeconds));
    application.reporter().journal().started(settings, version);
}

}  // namespace app
