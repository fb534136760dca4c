#include "sound/speech.hpp"

#include <espeak-ng/speak_lib.h>

#include <mutex>
#include <utility>

namespace sound {

namespace {

std::mutex& engineMutex() {
    static std::mutex mutex;
    return mutex;
}

// What the callback adds to: the synthesis under way. Only touched with the
// engine's mutex held.
Sound* collecting = nullptr;

int collect(short* samples, int count, espeak_EVENT*) {
    if (collecting && samples && count > 0)
        collecting->samples.insert(collecting->samples.end(), samples, samples + count);
    return 0;
}

// Starts the engine once per process; its rate in Hz.
int startEngine() {
    static const int rate = [] {
        // espeakINITIALIZE_DONT_EXIT: a missing data folder is an error
        // code here, not the end of the process.
        const int r =
            espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (r > 0) espeak_SetSynthCallback(collect);
        return r;
    }();
    if (rate <= 0) throw ESoundError("espeak-ng cannot start (is espeak-ng-data installed?)");
    return rate;
}

void selectLanguage(const std::string& language) {
    if (espeak_SetVoiceByName(language.c_str()) == EE_OK) return;
    espeak_VOICE wanted{};
    wanted.languages = language.c_str();
    if (espeak_SetVoiceByProperties(&wanted) == EE_OK) return;
    throw ESoundError(
        base::format("espeak-ng knows no language %s (espeak-ng --voices lists those it knows)",
                     language.c_str()));
}

}  // namespace

Speech::Speech(std::string language) : language_(std::move(language)) {
    const std::lock_guard lock(engineMutex());
    startEngine();
    selectLanguage(language_);
}

Sound Speech::say(const std::string& text) const {
    const std::lock_guard lock(engineMutex());
    Sound sound;
    sound.rate = static_cast<unsigned>(startEngine());
    sound.channels = 1;
    // Another Speech may have chosen its own language since.
    selectLanguage(language_);
    collecting = &sound;
    const espeak_ERROR error = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                            espeakCHARS_UTF8, nullptr, nullptr);
    collecting = nullptr;
    if (error != EE_OK) throw ESoundError(base::format("espeak-ng cannot speak (error %d)", error));
    return sound;
}

}  // namespace sound
