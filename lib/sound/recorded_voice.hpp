#pragma once
// A shop's own recordings of "Senha" and of numbers, in one folder of WAVE
// files, put together the Brazilian Portuguese way into any number from 0
// to 9999:
//   senha.wav          the word
//   0.wav ... 19.wav   zero to dezenove
//   20.wav ... 90.wav  vinte, trinta, ..., noventa
//   100.wav            cem
//   cento.wav          cento (of 101 to 199)
//   200.wav ... 900.wav  duzentos, ..., novecentos
//   mil.wav            mil
//   e.wav              the "e" between the parts
// A clip named by a whole number (42.wav) is used for it where there is one,
// so a shop may record its numbers whole instead.

#include "sound/wave.hpp"

#include <map>
#include <string>
#include <vector>

namespace sound {

class RecordedVoice {
public:
    static constexpr int kLargestNumber = 9999;

    // Reads every clip the folder holds. Fails with ESoundError when a clip
    // cannot be read, or when a number up to kLargestNumber lacks one.
    explicit RecordedVoice(const std::string& folder);

    // The clips that say "Senha" and the number, in order; number from 0
    // to kLargestNumber.
    std::vector<const Sound*> say(int number) const;

private:
    std::string folder_;
    std::map<std::string, Sound> clips_;
};

// The clip names (without ".wav") that say number in Brazilian Portuguese,
// given the whole-number clips there are: 1042 is {"mil", "e", "40", "e", "2"}.
std::vector<std::string> numberClipNames(int number, const std::map<std::string, Sound>& clips);

}  // namespace sound
