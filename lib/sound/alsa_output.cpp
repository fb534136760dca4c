#include "sound/alsa_output.hpp"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace sound {

namespace {

// A tenth of a second of buffer: a stop is heard within that.
constexpr unsigned kLatencyMicroseconds = 100000;

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const noexcept { snd_pcm_close(pcm); }
};
using Pcm = std::unique_ptr<snd_pcm_t, PcmCloser>;

Pcm openDevice(const std::string& device) {
    snd_pcm_t* pcm = nullptr;
    // A card another program holds would keep a blocking open waiting, and
    // the panel's stop waiting for it: busy is a failure like any other.
    if (const int error =
            snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        error < 0)
        throw ESoundError(base::format("The sound device %s cannot be opened: %s", device.c_str(),
                                       snd_strerror(error)));
    Pcm opened(pcm);
    // Writing waits for room as a player should.
    if (const int error = snd_pcm_nonblock(pcm, 0); error < 0)
        throw ESoundError(base::format("The sound device %s cannot be opened: %s", device.c_str(),
                                       snd_strerror(error)));
    return opened;
}

void configure(snd_pcm_t* pcm, const std::string& device, const Sound& sound) {
    // The plug layer converts to whatever the card takes.
    const int error = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                                         sound.channels, sound.rate, 1, kLatencyMicroseconds);
    if (error < 0)
        throw ESoundError(base::format("The sound device %s cannot play %u Hz in %u channels: %s",
                                       device.c_str(), sound.rate, sound.channels,
                                       snd_strerror(error)));
}

void writeAll(snd_pcm_t* pcm, const std::string& device, const Sound& sound,
              const std::atomic<bool>& stop) {
    // In slices of a twentieth of a second, so that a stop is seen.
    const snd_pcm_uframes_t slice = std::max(1u, sound.rate / 20);
    const std::int16_t* at = sound.samples.data();
    snd_pcm_uframes_t left = sound.frames();
    while (left > 0 && !stop) {
        const snd_pcm_sframes_t wrote = snd_pcm_writei(pcm, at, std::min(left, slice));
        if (wrote < 0) {
            // An underrun or a suspend is recovered from; anything else ends it.
            if (const int error = snd_pcm_recover(pcm, static_cast<int>(wrote), 1); error < 0)
                throw ESoundError(base::format("The sound device %s stopped playing: %s",
                                               device.c_str(), snd_strerror(error)));
            continue;
        }
        at += static_cast<std::size_t>(wrote) * sound.channels;
        left -= static_cast<snd_pcm_uframes_t>(wrote);
    }
}

}  // namespace

AlsaOutput::AlsaOutput(std::string device) : device_(std::move(device)) {}

void AlsaOutput::check() const { openDevice(device_); }

void AlsaOutput::play(const std::vector<const Sound*>& sounds,
                      const std::atomic<bool>& stop) const {
    Pcm pcm = openDevice(device_);
    const Sound* configured = nullptr;
    for (const Sound* sound : sounds) {
        if (stop) break;
        if (!sound || sound->frames() == 0) continue;
        if (!configured || configured->rate != sound->rate ||
            configured->channels != sound->channels) {
            // Parameters change only on a stopped stream: what was written
            // is heard first.
            if (configured) snd_pcm_drain(pcm.get());
            configure(pcm.get(), device_, *sound);
            configured = sound;
        }
        writeAll(pcm.get(), device_, *sound, stop);
    }
    if (stop)
        snd_pcm_drop(pcm.get());
    else if (configured)
        snd_pcm_drain(pcm.get());
}

}  // namespace sound
