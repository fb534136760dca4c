#pragma once
// A panel is stopped by its supervisor with SIGTERM (or SIGINT, SIGHUP), at
// any moment: before the loop runs, during the start-up report, inside a
// tick. The database client library installs handlers of its own for these
// signals at its first attach and shuts itself down from a thread of its
// own, racing the loop that still uses it. So the program blocks them before
// any thread exists (every thread, the library's included, inherits the
// mask, and no handler ever runs) and reads them from a descriptor instead:
// a stop is then an ordinary close on the loop's own thread.

#include <functional>

class QObject;

namespace app {

// First thing in main, before the program starts any thread (the stop
// watcher's, the toolkit's, the library's): blocks the stop signals and
// opens the descriptor they are read from.
void blockTerminationSignals();

// True when a stop signal arrived since the last call; reads pending ones
// without waiting, so each signal is seen once. False when the signals were
// never blocked.
bool terminationRequested();

// From a thread of its own: at the first stop signal, every wait on a
// database server ends within a moment (see db/network_wait.hpp), so that a
// loop stuck in one gets to the stop. Call once, after blocking.
void abandonNetworkWaitsOnStop();

// Calls onStop from the event loop (nested loops included) each time a stop
// signal arrives that nobody has read yet.
void watchTerminationSignals(QObject* parent, std::function<void()> onStop);

}  // namespace app
