#pragma once
// What the panel does when the number it shows changes to a new one: the
// call. Each part is asked for in the settings ([display] chime, voice and
// flash); with none the panel calls nothing.

#include <QString>

#include <memory>
#include <string>

namespace panel {

class PanelForm;

class TicketCall {
public:
    virtual ~TicketCall() = default;
    // The number shown changed to number (never empty). Returns at once.
    virtual void call(const QString& number) = 0;
    // Nothing of a call is waiting or sounding (a flash may still run).
    virtual bool idle() const = 0;
};

struct CallOptions {
    std::string chimeFile;  // a WAVE file; empty: no chime
    // After the chime, "Senha" and the number: a language espeak-ng knows
    // ("pt-br"), or a folder of the shop's recordings (any value with a
    // "/"); empty: nothing said.
    std::string voice;
    bool flash = false;              // the number's area flashes
    std::string device = "default";  // the ALSA device the sound goes to

    bool any() const noexcept { return !chimeFile.empty() || !voice.empty() || flash; }
};

// The call the options ask for, on form; nullptr when they ask for none. A
// chime file that cannot be played is reported once the loop runs, as any
// later failure of the sound, and the panel goes on without it.
std::unique_ptr<TicketCall> makeTicketCall(PanelForm& form, const CallOptions& options);

}  // namespace panel
