#pragma once
// The system beep, as controls sound it for a refused key. Tests replace the
// sound with a counter.

#include <functional>

namespace controls {

void beep();

// Installs what beep() does (nothing restores the real sound but passing an
// empty function) and returns the one it replaces.
std::function<void()> setBeepHandler(std::function<void()> handler);

}  // namespace controls
