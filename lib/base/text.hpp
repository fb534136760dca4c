#pragma once
// Text as this program meets it: component and column names compared the
// way the database and the stored forms do (ASCII letters, case ignored),
// and stored bytes decoded for display when no character set was asked for.

#include <QString>

#include <string>
#include <string_view>

namespace base {

// Equal names, letter case of ASCII letters ignored.
bool sameName(std::string_view a, std::string_view b) noexcept;

// The text with its ASCII letters in lower case.
std::string lowerCase(std::string_view text);

// The text with its ASCII letters in upper case.
std::string upperCase(std::string_view text);

// The text without the ASCII blanks (space, tab, line ends, vertical tab,
// form feed) at either end. Bytes of 0x80 and above are never blanks: in a
// single-byte locale 0xA0 would be, and would be cut off a password.
std::string_view trimmed(std::string_view text) noexcept;

// Bytes in the Windows ANSI code page of Western Europe. The five codes it
// leaves undefined map to the C1 controls of the same value.
QString fromWindows1252(std::string_view bytes);

// Valid UTF-8 as UTF-8; anything else as Windows-1252, which is what a
// database written by a Windows program in this region holds.
QString displayText(std::string_view bytes);

}  // namespace base
