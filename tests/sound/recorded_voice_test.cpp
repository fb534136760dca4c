// A shop's recorded clips: the Brazilian Portuguese way of putting a number
// together from them, whole-number clips preferred, and a folder that lacks
// a clip or holds a bad one refused, naming it.

#include "sound/recorded_voice.hpp"

#include "support/files.hpp"
#include "support/wave_bytes.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Every clip the parts need, each a tone of its own length, so that a clip
// is known by its length in frames.
std::vector<std::string> partNames() {
    // Four words, then 0 to 19, the tens 20 to 90 and the hundreds 100 to 900: 41 names. "senha"
    // sits at index 0 and "e" at index 3.
    std::vector<std::string> names{"senha", "cento", "mil", "e"};
    for (int n = 0; n < 20; ++n) names.push_back(std::to_string(n));
    for (int n = 20; n < 100; n += 10) names.push_back(std::to_string(n));
    for (int n = 100; n < 1000; n += 100) names.push_back(std::to_string(n));
    return names;
}

// Writes a 16 kHz mono 16-bit WAVE named after the clip, with the given number of frames, so the
// frame count identifies the clip.
void writeClip(const painel_test::TempFolder& folder, const std::string& name, std::size_t frames) {
    std::ofstream(folder.file(name + ".wav"), std::ios::binary)
        << painel_test::pcm16Wave(16000, 1, painel_test::tone(16000, 300, frames));
}

TEST(RecordedVoice, NumbersArePutTogetherTheBrazilianWay) {
    // "none" offers no whole-number clip. "whole" offers only "42", so a number whose last part is
    // 42 may use that clip in place of "40", "e", "2".
    const std::map<std::string, sound::Sound> none;
    std::map<std::string, sound::Sound> whole;
    whole["42"] = sound::Sound{};
    using Names = std::vector<std::string>;
    struct Case {
        int number;
        const std::map<std::string, sound::Sound>& clips;
        Names names;
    };
    // Traced: 342 without clips is "300", "e", "40", "e", "2"; with "42" present the tail
    // collapses to "42". Note 100 is its own clip while 101 and 150 start with "cento". 1230 puts
    // no "e" between "mil" and "200", while 1100 does.
    const Case cases[] = {
        {0, none, {"0"}},
        {7, none, {"7"}},
        {19, none, {"19"}},
        {20, none, {"20"}},
        {42, none, {"40", "e", "2"}},
        {42, whole, {"42"}},
        {100, none, {"100"}},
        {101, none, {"cento", "e", "1"}},
        {150, none, {"cento", "e", "50"}},
        {342, none, {"300", "e", "40", "e", "2"}},
        {342, whole, {"300", "e", "42"}},
        {1000, none, {"mil"}},
        {1001, none, {"mil", "e", "1"}},
        {1042, none, {"mil", "e", "40", "e", "2"}},
        {1100, none, {"mil", "e", "100"}},
        {1230, none, {"mil", "200", "e", "30"}},
        {2000, none, {"2", "mil"}},
        {2500, none, {"2", "mil", "e", "500"}},
        {9999, none, {"9", "mil", "900", "e", "90", "e", "9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(sound::numberClipNames(c.number, c.clips), c.names);
    }
}

TEST(RecordedVoice, AFolderSaysSenhaAndTheNumberFromItsClips) {
    painel_test::TempFolder folder;
    const std::vector<std::string> names = partNames();
    // Clip i gets 100 + i frames, so every part has a length of its own: "senha" gets 100 and "e"
    // gets 103.
    for (std::size_t i = 0; i < names.size(); ++i) writeClip(folder, names[i], 100 + i);
    // 999 frames is longer than any part clip (at most 140), so a played "42" cannot be mistaken
    // for another.
    writeClip(folder, "42", 999);
    // Neither file is named as a clip, and the folder is still accepted, so files outside the clip
    // names are ignored.
    std::ofstream(folder.file("notes.txt")) << "not a clip";
    std::ofstream(folder.file("senha-old.wav")) << "not a clip's name either";
    const sound::RecordedVoice voice(folder.path());
    // Turns a clip name back into the frame count it was written with. For example, "mil" at index
    // 2 gives 102 and "42" gives 999.
    auto lengthOf = [&](const std::string& name) {
        if (name == "42") return std::size_t(999);
        return 100 + std::size_t(std::find(names.begin(), names.end(), name) - names.begin());
    };
    // 42 and 1042 end in the whole-number clip; 0 and 9999 never use it.
    for (const int number : {0, 42, 1042, 9999}) {
        SCOPED_TRACE(number);
        std::vector<std::size_t> expected{lengthOf("senha")};
        // The map with a "42" entry tells numberClipNames what the folder holds, so expected and
        // said use the same clips.
        for (const std::string& name : sound::numberClipNames(number, {{"42", {}}}))
            expected.push_back(lengthOf(name));
        std::vector<std::size_t> said;
        for (const sound::Sound* clip : voice.say(number)) said.push_back(clip->frames());
        EXPECT_EQ(said, expected);
    }
}

TEST(RecordedVoice, AFolderThatLacksAClipOrHoldsABadOneIsRefusedByName) {
    painel_test::TempFolder folder;
    for (const std::string& name : partNames())
        if (name != "mil" && name != "17") writeClip(folder, name, 50);
    // Returns the constructor's message, or "accepted" when it throws nothing.
    auto refusal = [&] {
        try {
            sound::RecordedVoice voice(folder.path());
        } catch (const sound::ESoundError& e) {
            return e.message();
        }
        return std::string("accepted");
    };
    // The message lists 17.wav before mil.wav, although partNames puts "mil" first.
    EXPECT_EQ(refusal(), "the folder " + folder.path() + " lacks the clips 17.wav, mil.wav");
    writeClip(folder, "17", 50);
    writeClip(folder, "mil", 50);
    EXPECT_EQ(refusal(), "accepted");
    // A clip present by name but with text inside is refused on its contents, naming that file.
    std::ofstream(folder.file("e.wav")) << "words";
    EXPECT_EQ(refusal(),
              "the clip " + folder.file("e.wav") + " cannot be played: it is not a WAVE file");
    // 9999 is the largest number the cases above put together.
    EXPECT_EQ(sound::RecordedVoice::kLargestNumber, 9999);
    try {
        // A folder that does not exist is refused with the system's reason appended.
        sound::RecordedVoice voice(folder.file("nowhere"));
        ADD_FAILURE();
    } catch (const sound::ESoundError& e) {
        EXPECT_EQ(e.message(), "the folder " + folder.file("nowhere") +
                                   " cannot be read: No such file or directory");
    }
}

}  // namespace
