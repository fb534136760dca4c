#pragma once
// ALSA's devices for a test process: "default" writes every sample played to
// a file instead of a sound card, and kMissingDevice is a card that is not
// there. Made through a .asoundrc in a scratch folder that becomes the
// process's HOME, before the process first opens a sound device; the
// machine's own configuration is never touched.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace painel_test {

class SoundCapture {
public:
    // A device name whose card does not exist.
    static constexpr const char* kMissingDevice = "painel_test_missing";
    // A device that captures as "default" does, but whose every opening
    // holds the player in its close until release() lets one go.
    static constexpr const char* kHeldDevice = "painel_test_held";

    // Sets the devices up the first time in the process, and starts the
    // capture empty.
    SoundCapture();

    // Every 16-bit sample written to "default" since, in order.
    std::vector<std::int16_t> samples() const;

    // Lets count openings of kHeldDevice finish.
    void release(int count = 1);

    // The scratch folder that is HOME.
    static const std::string& home();

private:
    int gate_ = -1;  // the held device's FIFO, open both ways so lines wait in it

public:
    ~SoundCapture();
    SoundCapture(const SoundCapture&) = delete;
    SoundCapture& operator=(const SoundCapture&) = delete;
};

}  // namespace painel_test
