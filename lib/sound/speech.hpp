#pragma once
// Speech made offline by espeak-ng, into memory, in one of the languages it
// knows ("pt-br", "en", "es", ...). espeak-ng keeps one state for the whole
// process: every Speech shares it, one synthesis at a time.

#include "sound/wave.hpp"

#include <string>

namespace sound {

class Speech {
public:
    // Fails with ESoundError when espeak-ng cannot start or does not know
    // the language.
    explicit Speech(std::string language);

    const std::string& language() const noexcept { return language_; }

    // The text spoken, as a sound; numbers in it are read out in the
    // language ("Senha 42" in pt-br: "Senha quarenta e dois"). Takes tens
    // of milliseconds: call it off the painting thread.
    Sound say(const std::string& text) const;

private:
    std::string language_;
};

}  // namespace sound
