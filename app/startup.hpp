#pragma once
// The program's whole life for main(): build it, run, or report a failed
// start-up.

#include <functional>

namespace app {

class Application;

// Calls build (which makes the panel and the data module and names the main
// window). A failure escaping it is shown in the start-up report and gives
// exit code 1; otherwise the loop runs until the main window closes and the
// exit code is 0. What build made is its caller's to destroy, after this
// returns. An argument the toolkit has left on the command line is a usage
// error first (exit code 2, see command_line.hpp).
int runPainel(Application& application, const std::function<void(Application&)>& build);

}  // namespace app
