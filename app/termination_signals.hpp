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

// First thing in main, before any thread starts: blocks the stop signals
// and opens the descriptor they are read from.
void blockTerminationSignals();

// True once a stop signal has arrived; reads pending ones without waiting.
// Stays true. False when the signals were never blocked (tests).
bool terminationRequested();

// Calls onStop once, from the event loop (nested loops included), when a
// stop signal arrives.
void watchTerminationSignals(QObject* parent, std::function<void()> onStop);

}  // namespace app
