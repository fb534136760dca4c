#pragma once
// The sound of a call: the chime, then "Senha" and the number spoken, played
// on a thread of its own, so that neither the speech's synthesis nor the
// playing ever holds up the painting. Calls never overlap: a number called
// while another is sounding sounds next, and of several waiting only the
// latest.
//
// Its failures (a chime that cannot be played, a voice that cannot be used,
// a sound device that cannot be opened) are the failures of one source,
// "ticket call", each told once; the part that failed is left out from then
// on, and the panel goes on silent where it must. Every call that then
// sounds without a new failure is a clean run of that source, so that an
// unattended panel closes the box.

#include "sound/wave.hpp"

#include "base/failure_report.hpp"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace panel {

class SoundCall final : public QObject {
    Q_OBJECT

public:
    struct Parts {
        std::optional<sound::Sound> chime;
        std::string voice;  // as CallOptions::voice
        std::string device = "default";
    };
    // earlyFailure: one met while making the parts (the chime's file),
    // reported as this call's own once the loop runs.
    SoundCall(Parts parts, std::exception_ptr earlyFailure, QObject* parent = nullptr);
    ~SoundCall() override;

    // Returns at once; the sound follows on the call's thread.
    void call(const QString& number);

    // Nothing waiting and nothing sounding, the voice made ready.
    bool idle() const;
    // How many calls have begun to sound so far.
    int callsStarted() const;

    base::FailureSource failureSource() const noexcept { return {this, "ticket call"}; }

private:
    void run();
    // Hands a failure, or a clean run when there is none, to the loop.
    void report(std::exception_ptr failure);

    const Parts parts_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<QString> pending_;
    bool busy_ = true;  // until the voice is ready
    int started_ = 0;
    bool stopping_ = false;
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

}  // namespace panel
