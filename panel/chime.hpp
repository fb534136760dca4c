#pragma once
// The chime a called ticket number sounds: a WAVE file read once at start.

#include "base/exception.hpp"
#include "sound/wave.hpp"

#include <string>

namespace panel {

// A chime that cannot be played: the file, or the machine's sound output.
BASE_DECLARE_EXCEPTION(EChimeError, base::Exception);

// The chime in file. Fails with EChimeError, "The chime FILE cannot be
// played: ...", when the file cannot be read or is no sound
// sound::waveProblem accepts.
sound::Sound openChime(const std::string& file);

}  // namespace panel
