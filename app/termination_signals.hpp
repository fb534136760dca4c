#pragma once
// A panel is stopped by its supervisor with SIGTERM (or SIGINT, SIGHUP).
// Left to their defaults, the database client library would take those
// signals over and shut itself down from a thread of its own while the loop
// still uses it, which can hang the process with its lock files held. So
// the program claims them first, and turns them into an ordinary close:
// the loop ends, the module commits and disconnects, the exit code is 0.

class QObject;

namespace app {

// Installs the handlers; call before the client library is loaded. The
// signals then end the event loop of the running application.
void installTerminationSignals(QObject* parent);

}  // namespace app
