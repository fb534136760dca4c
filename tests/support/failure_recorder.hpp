#pragma once
// Collects what reaches the application's failure report while it lives,
// in place of the message box, so a test can say which failures were
// reported and how often, and which clean runs; and answers, as the
// application does, whether anybody is at the screen.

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

    // Clean runs reported so far (base::reportRecovery), of any source.
    int recoveries() const noexcept { return recoveries_; }

    // Attended by default, as the application is.
    void setAttended(bool attended) noexcept { attended_ = attended; }

private:
    std::vector<std::string> reports_;
    std::vector<std::string> messages_;
    int recoveries_ = 0;
    bool attended_ = true;
    base::FailureHandler previous_;
    base::RecoveryHandler previousRecovery_;
    base::AttendanceQuery previousAttendance_;
};

}  // namespace painel_test
