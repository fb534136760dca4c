/*
 * Sounds the installed beep handler when one is set, and otherwise the toolkit's system beep. The
 * handler lives in a function-local static that setBeepHandler swaps.
 */
#include "controls/beep.hpp"

#include <QApplication>

#include <utility>

namespace controls {
namespace {
std::function<void()>& handlerSlot() {
    static std::function<void()> handler;
    return handler;
}
}  // namespace

void beep() {
    if (auto& handler = handlerSlot())
        handler();
    else
        QApplication::beep();
}

std::function<void()> setBeepHandler(std::function<void()> handler) {
    return std::exchange(handlerSlot(), std::move(handler));
}

}  // namespace controls
