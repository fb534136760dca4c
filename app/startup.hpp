#pragma once
// The program's whole life for main(): create the forms in order, run, or
// report a failed start-up.

#include <functional>

namespace app {

class Application;

// Calls createForms (which creates the panel, then the data module, through
// Application::createForm). A failure escaping it is shown in the start-up
// report and gives exit code 1; otherwise the loop runs until the main
// window closes and the exit code is 0.
int runPainel(Application& application,
              const std::function<void(Application&)>& createForms);

}  // namespace app
