/*
 * Runs the program for main: refuses leftover arguments, calls build while turning any escaping
 * exception into the start-up report, then runs the application loop.
 */
#include "app/startup.hpp"

#include "app/application.hpp"
#include "app/command_line.hpp"

namespace app {

int runPainel(Application& application, const std::function<void(Application&)>& build) {
    if (const int code = refuseArgumentsLeft(QCoreApplication::arguments())) return code;
    try {
        build(application);
    } catch (...) {
        return application.reportStartupFailure(std::current_exception());
    }
    return application.run();
}

}  // namespace app
