#pragma once
// Turning a caught failure into the texts the two error boxes show: the
// error box of a failed handler, and the report of a failed start-up.
// Failure messages are bytes; the boxes read them as the controls read
// stored text, with base::displayText, so a server talking in a single-byte
// character set reads as the panel's Windows-1252 data does.

#include <QString>

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace app {

// What a box needs to know about one failure.
struct FailureInfo {
    std::string kind;            // the class name, e.g. "EIBInterBaseError"
    std::string message;         // the failure's own text, bytes as raised; may be empty
    std::uint32_t siteCode = 0;  // where it was raised; 0 when not known
    bool silent = false;         // the silent abort: never shown in the error box
};

// Kind and message of a failure of any type. Our own failures give their
// kind(); other standard exceptions their class name and what(); anything
// else the kind "Exception" and unknownFailureMessage.
FailureInfo describeFailure(std::exception_ptr failure);

inline constexpr std::string_view unknownFailureMessage = "Unknown failure";

// The error box text: the message, with "." appended when the code of its
// last byte (taken as unsigned) lies above that of "." itself, so endings
// such as "!", ")", ",", "-", a blank or a line break stay as they are.
QString errorBoxText(std::string_view message);

// The start-up report's message line: the message and a "." unless it is
// empty or already ends in one.
QString startupReportMessage(std::string_view message);

inline constexpr qsizetype startupReportMaxLength = 1023;

// The start-up report text: kind, program file name, raise site as eight
// upper-case hex digits, the message on its own line and a "." unless the
// message is empty or already ends in one; at most startupReportMaxLength
// characters.
QString startupReportText(std::string_view kind, const QString& moduleName, std::uint32_t siteCode,
                          std::string_view message);

}  // namespace app
