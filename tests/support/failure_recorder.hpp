#pragma once
// Collects what reaches the application's failure report while it lives,
// in place of the message box, so a test can say which failures were
// reported and how often.

#include "base/failure_report.hpp"

#include <exception>
#include <string>
#include <vector>

namespace painel_test {

// "Kind: message" for the layer's own failures, what() for any other
// exception, "unknown" for anything else.
std::string describe(std::exception_ptr failure);

// The failure body throws, described as above, or "" if it throws none.
template <typename Body>
std::string failureOf(Body&& body) {
    try {
        body();
    } catch (...) {
        return describe(std::current_exception());
    }
    return {};
}

class FailureRecorder {
public:
    FailureRecorder();
    ~FailureRecorder();
    FailureRecorder(const FailureRecorder&) = delete;
    FailureRecorder& operator=(const FailureRecorder&) = delete;

    // Every failure reported so far, described as describe() does.
    const std::vector<std::string>& reports() const noexcept { return reports_; }
    // The same failures, each by its message alone (what()).
    const std::vector<std::string>& messages() const noexcept { return messages_; }
    // Lets reports queued for the event loop (reportFailureLater) arrive
    // first, then returns all so far.
    const std::vector<std::string>& delivered();
    void clear();

private:
    std::vector<std::string> reports_;
    std::vector<std::string> messages_;
    base::FailureHandler previous_;
};

}  // namespace painel_test
