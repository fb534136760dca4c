#pragma once
// Text values travel as the bytes the database delivered. A database filled
// by a Windows program holds Windows-1252; one filled here holds UTF-8. What
// is valid UTF-8 is shown as such, anything else as Windows-1252, so both
// read right on screen.

#include <QString>

#include <string>
#include <string_view>

namespace controls {

QString displayText(const std::string& bytes);

// The bytes to store for a text typed on screen: UTF-8.
std::string storedText(const QString& text);

}  // namespace controls
