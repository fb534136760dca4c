/*
 * Reads the chime's WAVE file; any sound error becomes an EChimeError naming the file and its
 * cause.
 */
#include "panel/chime.hpp"

namespace panel {

sound::Sound openChime(const std::string& file) {
    try {
        return sound::readWaveFile(file);
    } catch (const sound::ESoundError& e) {
        throw EChimeError(
            base::format("The chime %s cannot be played: %s", file.c_str(), e.message().c_str()));
    }
}

}  // namespace panel
