#pragma once
// Running the event loop in a test until something has happened, with a
// deadline: a fault that keeps it from happening fails that test in
// seconds instead of holding the whole run up to ctest's timeout.

#include <chrono>
#include <functional>
#include <source_location>

namespace painel_test {

// Long enough for every wait of the tests on a loaded machine under the
// sanitizers (the longest waits out a 20 s report).
inline constexpr std::chrono::seconds kSpinDeadline{30};

// Runs the event loop until done() holds; done is checked on every pass of
// a zero-interval timer, so the loop keeps dispatching ticks and painting.
// At the deadline it fails the test at the caller's line and returns false.
bool spinUntil(const std::function<bool()>& done,
               std::chrono::milliseconds deadline = kSpinDeadline,
               std::source_location where = std::source_location::current());

}  // namespace painel_test
