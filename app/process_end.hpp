#pragma once
// How the panel process ends. The orderly way: the loop returns, the module
// commits and disconnects, then the database client library is shut down
// once, by us, and the process leaves without running the libraries' own
// exit-time clean-up (the client's would start a second shutdown). The
// other ways: the toolkit gives up (no display at start, the display
// connection lost) by a fatal message or by calling exit() itself; then the
// database is closed as far as it safely can be, one line goes to stderr,
// and the exit code is 1.

#include <functional>

namespace app {

// Keeps the toolkit's diagnostics off the console (everything a user must
// see is in a box, and its line in the journal), remembers the last one for
// a fatal end, and turns a fatal message into endAbnormally(). Call in main
// before the toolkit starts, so that it catches the first message.
void installMessageHandler();

// What to run to commit and disconnect when the process must end
// abnormally; called only on the loop's own thread.
void setEmergencyClose(std::function<void()> close);

// From here on an exit() that was not ours ends through endAbnormally().
// Call at start, and again once the database client library has been
// loaded: its own exit-time clean-up, registered then, must run after ours,
// that is never.
void guardUnexpectedExit();

// The orderly end: shuts the client library down, flushes, leaves with code.
[[noreturn]] void endProcess(int code);

// The abnormal end: the emergency close (loop thread only), one line to
// stderr naming why, exit code 1.
[[noreturn]] void endAbnormally(const char* why);

}  // namespace app
