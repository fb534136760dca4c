// The ALSA output on the test process's own devices: what reaches the device
// is exactly the samples played, in order, whatever their formats.

#include "sound/alsa_output.hpp"

#include "support/sound_capture.hpp"
#include "support/wave_bytes.hpp"

#include <gtest/gtest.h>

namespace {

// Concatenates the samples of the given sounds in list order, which is the sequence the device
// should receive when they are played one after another. For example, sounds of 3 and 5 samples
// give 8.
std::vector<std::int16_t> joined(std::initializer_list<const sound::Sound*> sounds) {
    std::vector<std::int16_t> out;
    for (const sound::Sound* s : sounds)
        out.insert(out.end(), s->samples.begin(), s->samples.end());
    return out;
}

TEST(AlsaOutput, TheDevicePlaysEverySampleInOrder) {
    painel_test::SoundCapture capture;
    // The flag stays false throughout, so nothing asks a play to end early. The next test sets the
    // same argument true and sees nothing reach the device.
    const std::atomic<bool> go{false};
    const sound::Sound chime = sound::readWaveFile(PAINEL_CHIME_WAV);
    // Low and stereo differ from each other in both rate and channel count, so the list below
    // switches the device's configuration between neighbouring sounds.
    const sound::Sound low{8000, 1, painel_test::tone(8000, 440, 4000)};
    const sound::Sound stereo{44100, 2, painel_test::tone(44100, 880, 2 * 3000)};
    const sound::AlsaOutput output;
    EXPECT_EQ(output.device(), "default");
    output.check();
    EXPECT_TRUE(capture.samples().empty()) << "a check plays nothing";

    output.play({&chime}, go);
    // The capture is compared with the chime's own samples, so what reaches the device is the
    // decoded samples unchanged.
    EXPECT_EQ(capture.samples(), joined({&chime}));
    // A change of rate or channels between sounds reconfigures the device
    // without losing a sample.
    output.play({&low, &chime, &stereo, &stereo}, go);
    // The capture keeps everything since it was made, so the chime from the first play still leads
    // the expected sequence.
    EXPECT_EQ(capture.samples(), joined({&chime, &low, &chime, &stereo, &stereo}));
    // An empty list must add nothing: the total stays two chimes, one low and two stereo sounds.
    output.play({}, go);
    EXPECT_EQ(capture.samples().size(),
              2 * chime.samples.size() + low.samples.size() + 2 * stereo.samples.size());
}

TEST(AlsaOutput, AStopEndsThePlayingAndAMissingDeviceSaysSo) {
    painel_test::SoundCapture capture;
    const std::atomic<bool> stopped{true};
    const sound::Sound chime = sound::readWaveFile(PAINEL_CHIME_WAV);
    // A temporary output on the default device, given a flag that is already true, sends no sample
    // at all.
    sound::AlsaOutput().play({&chime}, stopped);
    EXPECT_TRUE(capture.samples().empty());

    const sound::AlsaOutput missing(painel_test::SoundCapture::kMissingDevice);
    const std::string opening = std::string("The sound device ") +
                                painel_test::SoundCapture::kMissingDevice + " cannot be opened: ";
    // Attempt 0 goes through check() and attempt 1 through play(). Both must refuse the missing
    // device with the same kind of message.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (attempt == 0)
                missing.check();
            else
                missing.play({&chime}, stopped);
            ADD_FAILURE() << "opened";
        } catch (const sound::ESoundError& e) {
            // rfind with position 0 only matches at the start, so this checks that the message
            // begins with the opening.
            EXPECT_EQ(e.message().rfind(opening, 0), 0u) << e.message();
            // A message of exactly the opening would mean ALSA's own reason was left off.
            EXPECT_GT(e.message().size(), opening.size()) << "ALSA's reason follows";
        }
    }
}

}  // namespace
