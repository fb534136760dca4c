#pragma once
// The failure type every layer raises. A failure carries the name of its kind
// (what the start-up report prints), a message that may be empty, and the
// place it was raised, which stands in for the code address in that report.

#include <cstdint>
#include <exception>
#include <string_view>
#include <source_location>
#include <string>

namespace base {

class Exception : public std::exception {
public:
    explicit Exception(std::string message,
                       std::source_location where = std::source_location::current());

    // The kind's name as the user sees it, e.g. "EDatabaseError".
    virtual const char* kind() const noexcept = 0;

    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }
    const std::source_location& where() const noexcept { return where_; }

    // A stable 32-bit number for the raise site (file and line), so two
    // reports of the same fault print the same "address".
    std::uint32_t siteCode() const noexcept;

private:
    std::string message_;
    std::source_location where_;
};

// Declares a failure kind whose kind() is its own class name.
#define BASE_DECLARE_EXCEPTION(Name, Base)                           \
    class Name : public Base {                                       \
        using Inherited = Base;                                      \
                                                                     \
    public:                                                          \
        using Inherited::Inherited;                                  \
        const char* kind() const noexcept override { return #Name; } \
    }

// The silent abort: unwinds a handler without anything being shown.
BASE_DECLARE_EXCEPTION(EAbort, Exception);
// A list or collection indexed outside its bounds.
BASE_DECLARE_EXCEPTION(EListError, Exception);

// An operating-system call failed; carries the system's error code.
class EOSError : public Exception {
public:
    EOSError(int code, std::string message,
             std::source_location where = std::source_location::current())
        : Exception(std::move(message), where), code_(code) {}
    const char* kind() const noexcept override { return "EOSError"; }
    int code() const noexcept { return code_; }

private:
    int code_;
};

// printf-style formatting into a std::string, for messages built from templates.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace base
