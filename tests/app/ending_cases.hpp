#pragma once
// How the two boxes end a failure's message. The error box appends "."
// only above the code of "." (46); the start-up report after anything but ".".

#include <ostream>
#include <string>

namespace apptest {

struct EndingCase {
    const char* label;
    std::string message;
    std::string errorBox;     // as the error box shows it
    std::string startupLine;  // the message line of the start-up report
};

// Test names carry the label, never the object's bytes.
inline void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.label; }

inline const EndingCase endingCases[] = {
    {"letter", "Table missing", "Table missing.", "Table missing."},
    {"digit", "Error 42", "Error 42.", "Error 42."},
    {"full stop", "Done.", "Done.", "Done."},
    {"exclamation mark", "Stop!", "Stop!", "Stop!."},
    {"closing parenthesis", "failed (code 3)", "failed (code 3)", "failed (code 3)."},
    {"comma", "one,", "one,", "one,."},
    {"hyphen", "one -", "one -", "one -."},
    {"blank", "trailing ", "trailing ", "trailing ."},
    {"line break", "two lines\n", "two lines\n", "two lines\n."},
    {"quote", "name 'X'", "name 'X'", "name 'X'."},
    // "/" is the first code above "."
    {"slash", "path/", "path/.", "path/."},
    {"tilde", "~", "~.", "~."},
    {"empty", "", "", ""},
    // Bytes above 127 count as unsigned, whatever their encoding.
    {"UTF-8 letter", "Pre\xC3\xA7o", "Pre\xC3\xA7o.", "Pre\xC3\xA7o."},
    {"Latin-1 letter", "Pre\xE7o\xE7", "Pre\xC3\xA7o\xC3\xA7.", "Pre\xC3\xA7o\xC3\xA7."},
};

}  // namespace apptest
