/*
 * Advances the linked dataset only while its link is active, then calls onClick when one is set.
 */
#include "controls/navigator.hpp"

namespace controls {

DBNavigator::DBNavigator(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void DBNavigator::pressNext() {
    if (link_.active()) link_.dataset()->next();
    if (onClick) onClick(NavigateButton::Next);
}

}  // namespace controls
