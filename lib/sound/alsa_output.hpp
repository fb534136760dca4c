#pragma once
// An ALSA playback device: "default" is what the machine's configuration
// makes of it, the sound card itself on a kiosk, or the sound server on a
// desktop that runs one. The device is opened for each run of sounds and
// closed after it, so it is never held while the panel is silent.

#include "sound/wave.hpp"

#include <atomic>
#include <string>
#include <vector>

namespace sound {

class AlsaOutput {
public:
    explicit AlsaOutput(std::string device = "default");

    const std::string& device() const noexcept { return device_; }

    // Opens the device and closes it again: whether it can play at all.
    // Fails with ESoundError.
    void check() const;

    // Plays the sounds one after the other and returns once the last has
    // been heard, or soon after stop turns true. Blocks: call it off the
    // painting thread. Fails with ESoundError when the device cannot be
    // opened or stops playing.
    void play(const std::vector<const Sound*>& sounds, const std::atomic<bool>& stop) const;

private:
    std::string device_;
};

}  // namespace sound
