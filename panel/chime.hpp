#pragma once
// The sound the panel makes when a new ticket number is called. The panel
// only ever asks a player to play; tests put a counter in its place.

#include "base/exception.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace panel {

// A chime that cannot be played: the file, or the machine's sound output.
BASE_DECLARE_EXCEPTION(EChimeError, base::Exception);

class ChimePlayer {
public:
    virtual ~ChimePlayer() = default;
    // Starts the sound from its beginning and returns at once.
    virtual void play() = 0;
};

// What keeps these bytes from being a sound the chime can play: a RIFF
// WAVE file of PCM (8, 16 or 32 bits) or 32-bit floating-point samples with
// some sound data. Empty when nothing does.
std::string waveProblem(std::string_view bytes);

// The largest chime file read; a chime is a short sound.
inline constexpr std::size_t kMaxChimeBytes = 8u << 20;

// The chime in file, played through the platform's sound output. Fails with
// EChimeError when the file cannot be read or is no sound waveProblem
// accepts, or when the machine has no sound output. A failure the sound
// system finds later is reported once, and the chime goes silent.
std::unique_ptr<ChimePlayer> openChime(const std::string& file);

}  // namespace panel
