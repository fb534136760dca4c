#pragma once
// Tells the service manager how the program is doing, in systemd's
// notification protocol: one datagram per message ("READY=1",
// "WATCHDOG=1") to the socket $NOTIFY_SOCKET names. That protocol is all of
// sd_notify this program uses, so it is spoken here rather than through
// libsystemd.
//
//   int main() { base::takeServiceManagerSocket(); ... }
//   void tick() { base::serviceHeartbeat(); ... }

#include <string_view>

namespace base {

// Reads $NOTIFY_SOCKET (a path, or "@name" in the abstract namespace) and
// removes it from the environment, so that nothing the program starts
// speaks in its name. Call early in main, before the toolkit or the
// database client library starts threads that may read the environment
// while it is changed; a thread that never reads it (the stop signals'
// watcher) may run already. Without it (no service manager),
// notifications go nowhere.
void takeServiceManagerSocket();

// Sends one message. Never blocks and never throws: a message that cannot
// be sent is dropped, and the manager acts on the silence.
void notifyServiceManager(std::string_view message) noexcept;

// The first call after takeServiceManagerSocket says the program is up
// (READY=1), every later one that it is still running (WATCHDOG=1). The
// panel calls it from its ticks, so a loop that no longer ticks falls
// silent and the manager restarts it.
void serviceHeartbeat() noexcept;

}  // namespace base
