/*
 * Plays each ticket call, the chime and then the spoken number, on a worker thread started by the
 * constructor. call() leaves only the latest number in pending_ under mutex_ and wakes the worker
 * through wake_. The worker first makes the voice and checks the device. It then loops: it takes
 * pending_, sets busy_ and started_, and plays with the lock released. Every outcome goes through
 * report(), which posts it to this object's thread. The destructor sets stopping_ and stop_, wakes
 * the worker and joins it.
 */
#include "panel/sound_call.hpp"

#include "panel/chime.hpp"
#include "sound/alsa_output.hpp"
#include "sound/recorded_voice.hpp"
#include "sound/speech.hpp"

#include <cctype>
#include <memory>
#include <utility>
#include <vector>

namespace panel {

// Thrown by makeVoice in place of any sound::ESoundError met while making a voice, its message
// naming the voice value that failed.
BASE_DECLARE_EXCEPTION(EVoiceError, base::Exception);

namespace {

// The two kinds of voice: synthesised, or the shop's own clips.
class Voice {
public:
    virtual ~Voice() = default;
    // The sounds that say "Senha" and number.
    virtual std::vector<sound::Sound> say(int number) = 0;
};

class SpeechVoice final : public Voice {
public:
    explicit SpeechVoice(const std::string& language) : speech_(language) {}
    // One sound for the whole phrase: number 42 becomes the text "Senha 42".
    std::vector<sound::Sound> say(int number) override {
        return {speech_.say("Senha " + std::to_string(number))};
    }

private:
    sound::Speech speech_;
};

class RecordedClipsVoice final : public Voice {
public:
    explicit RecordedClipsVoice(const std::string& folder) : clips_(folder) {}
    std::vector<sound::Sound> say(int number) override {
        std::vector<sound::Sound> out;
        for (const sound::Sound* clip : clips_.say(number)) out.push_back(*clip);
        return out;
    }

private:
    sound::RecordedVoice clips_;
};

bool validLanguage(const std::string& name) {
    // Accepts 1 to 32 characters: "pt-br" and "en_US" pass, while "" and "pt br" fail.
    if (name.empty() || name.size() > 32) return false;
    for (const char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
    return true;
}

std::unique_ptr<Voice> makeVoice(const std::string& voice) {
    try {
        // Any "/" makes the value a folder of clips, and such values skip the language check.
        if (voice.find('/') != std::string::npos)
            return std::make_unique<RecordedClipsVoice>(voice);
        // A language's name only: it becomes part of a path in espeak-ng's
        // data folder.
        if (!validLanguage(voice))
            throw sound::ESoundError(
                "it is neither a language's name (letters, digits and "
                "\"-\") nor a folder (a path with \"/\")");
        return std::make_unique<SpeechVoice>(voice);
    } catch (const sound::ESoundError& e) {
        throw EVoiceError(
            base::format("The voice %s cannot be used: %s", voice.c_str(), e.message().c_str()));
    }
}

// The number the voice says, when the text shown is one it can say.
std::optional<int> speakable(const QString& text) {
    bool ok = false;
    // "7" gives 7, while "x7", "-1" and numbers above kLargestNumber give nullopt, so such texts
    // get the chime alone.
    const int number = text.toInt(&ok);
    if (!ok || number < 0 || number > sound::RecordedVoice::kLargestNumber) return std::nullopt;
    return number;
}

}  // namespace

SoundCall::SoundCall(Parts parts, std::exception_ptr earlyFailure, QObject* parent)
    : QObject(parent), parts_(std::move(parts)) {
    if (earlyFailure) report(earlyFailure);
    worker_ = std::thread([this] { run(); });
}

SoundCall::~SoundCall() {
    {
        const std::lock_guard lock(mutex_);
        // Set under the lock so the worker's wait predicate cannot miss it between checking and
        // sleeping.
        stopping_ = true;
    }
    stop_ = true;
    wake_.notify_all();
    worker_.join();
}

void SoundCall::call(const QString& number) {
    {
        const std::lock_guard lock(mutex_);
        // Overwrites any number still waiting: if 3, 4 and 5 are called while one plays, only 5
        // sounds next.
        pending_ = number;
    }
    wake_.notify_all();
}

bool SoundCall::idle() const {
    const std::lock_guard lock(mutex_);
    // busy_ starts true, so idle() is false until run() has made the voice and checked the device.
    return !busy_ && !pending_;
}

int SoundCall::callsStarted() const {
    const std::lock_guard lock(mutex_);
    return started_;
}

void SoundCall::report(std::exception_ptr failure) {
    QMetaObject::invokeMethod(
        this,
        [this, failure] {
            // A null failure counts as a recovery of the "ticket call" source.
            if (failure)
                base::reportFailureOf(failureSource(), failure);
            else
                base::reportRecovery(failureSource());
        },
        Qt::QueuedConnection);
}

void SoundCall::run() {
    const sound::AlsaOutput output(parts_.device);
    std::unique_ptr<Voice> voice;
    bool deviceWorks = true;
    // Ready before the first call: the voice, and whether the device opens
    // at all, so that a panel with no sound says so at start.
    if (!parts_.voice.empty()) {
        try {
            voice = makeVoice(parts_.voice);
        } catch (...) {
            report(std::current_exception());
        }
    }
    if (parts_.chime || voice) {
        try {
            output.check();
        } catch (...) {
            deviceWorks = false;
            report(std::current_exception());
        }
    }
    std::unique_lock lock(mutex_);
    busy_ = false;
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || pending_; });
        if (stopping_) return;
        // Taking and clearing pending_ leaves any call() made during the sound for the next pass.
        const QString number = *std::exchange(pending_, std::nullopt);
        busy_ = true;
        ++started_;
        // Synthesis and playing run unlocked, so call(), idle() and callsStarted() never wait on
        // them.
        lock.unlock();

        std::exception_ptr failure;
        std::vector<sound::Sound> spoken;
        if (voice && deviceWorks) {
            if (const std::optional<int> n = speakable(number)) {
                try {
                    spoken = voice->say(*n);
                } catch (...) {
                    failure = std::current_exception();
                    // The voice is dropped after its first failure, and later calls play the chime
                    // only.
                    voice.reset();
                }
            }
        }
        if (deviceWorks) {
            std::vector<const sound::Sound*> sounds;
            if (parts_.chime) sounds.push_back(&*parts_.chime);
            for (const sound::Sound& part : spoken) sounds.push_back(&part);
            try {
                // With no chime and nothing spoken, nothing is played and the call still reports a
                // clean run.
                if (!sounds.empty()) output.play(sounds, stop_);
            } catch (...) {
                // When both the voice and the device fail, the voice's failure is the one
                // reported.
                if (!failure) failure = std::current_exception();
                deviceWorks = false;
            }
        }
        report(failure);

        lock.lock();
        busy_ = false;
    }
}

}  // namespace panel
