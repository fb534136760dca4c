/*
 * Shows database bytes through base::displayText and stores typed text as UTF-8 bytes.
 */
#include "controls/display_text.hpp"

#include "base/text.hpp"

namespace controls {

QString displayText(const std::string& bytes) { return base::displayText(bytes); }

std::string storedText(const QString& text) { return text.toStdString(); }

}  // namespace controls
