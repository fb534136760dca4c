#include "app/startup.hpp"

#include "app/application.hpp"

namespace app {

int runPainel(Application& application, const std::function<void(Application&)>& build) {
    try {
        build(application);
    } catch (...) {
        return application.reportStartupFailure(std::current_exception());
    }
    return application.run();
}

}  // namespace app
