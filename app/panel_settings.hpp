#pragma once
// What the application takes from the settings once they are read: unattended
// mode and its start-up retry, and the journal's start line (the version,
// the database and the modes that are on).

#include <string_view>

namespace settings {
struct Settings;
}

namespace app {

class Application;

void applyPanelSettings(Application& application, const settings::Settings& settings,
                        std::string_view version);

}  // namespace app
