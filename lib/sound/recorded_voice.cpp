/*
 * Loads a folder of WAVE clips into a map keyed by file name without ".wav", then turns numbers
 * into sequences of those clips. numberClipNames picks a number's clip names and prefers a
 * whole-number clip where the map has one. The constructor uses it to check every number from 0 to
 * kLargestNumber and fails, listing the names that are needed but absent. After that, say can look
 * each name up with at().
 */
#include "sound/recorded_voice.hpp"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

namespace sound {

namespace {

// Moves the strings of more onto the end of to, keeping their order.
void append(std::vector<std::string>& to, std::vector<std::string> more) {
    to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// A clip name the folder may hold: a part's word or a number up to the largest.
bool clipName(const std::string& name) {
    // Only these four word clips and decimal numbers are kept; any other .wav in the folder is
    // ignored.
    if (name == "senha" || name == "cento" || name == "mil" || name == "e") return true;
    int number = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    // The round trip through to_string rejects spellings such as "07" that from_chars still reads
    // as 7, so each number has exactly one clip name.
    return !name.empty() && error == std::errc() && end == name.data() + name.size() &&
           number >= 0 && number <= RecordedVoice::kLargestNumber && std::to_string(number) == name;
}

}  // namespace

std::vector<std::string> numberClipNames(int number, const std::map<std::string, Sound>& clips) {
    const std::string whole = std::to_string(number);
    // Below twenty every number has its own clip; at twenty and above, a whole clip such as 42.wav
    // overrides the composition.
    if (number < 20 || clips.count(whole)) return {whole};
    if (number < 100) {
        std::vector<std::string> names{std::to_string(number / 10 * 10)};
        // 42 gives {"40", "e", "2"}, while 40 gives just {"40"}.
        if (number % 10) append(names, {"e", std::to_string(number % 10)});
        return names;
    }
    if (number < 1000) {
        if (number == 100) return {whole};
        // 345 gives {"300", "e"} followed by 45's names {"40", "e", "5"}; the remainder recurses,
        // so a whole clip such as 45.wav is used there too.
        std::vector<std::string> names{number < 200 ? "cento" : std::to_string(number / 100 * 100)};
        if (number % 100) {
            names.push_back("e");
            append(names, numberClipNames(number % 100, clips));
        }
        return names;
    }
    // "mil" alone for one thousand; the rest follows with "e" when it is
    // below a hundred or whole hundreds (mil e dez, mil e quinhentos, but
    // mil duzentos e trinta).
    std::vector<std::string> names;
    // One thousand is "mil" alone; 2500 gives {"2", "mil", "e", "500"} and 1230 gives {"mil",
    // "200", "e", "30"}.
    if (number / 1000 > 1) names = numberClipNames(number / 1000, clips);
    names.push_back("mil");
    const int rest = number % 1000;
    if (rest == 0) return names;
    if (rest < 100 || rest % 100 == 0) names.push_back("e");
    append(names, numberClipNames(rest, clips));
    return names;
}

RecordedVoice::RecordedVoice(const std::string& folder) : folder_(folder) {
    // The deleter closes the directory on every way out, including the throws below.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        throw ESoundError(
            base::format("the folder %s cannot be read: %s", folder.c_str(), std::strerror(errno)));
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string file = entry->d_name;
        // This also skips "." and "..". The suffix match is case-sensitive.
        if (file.size() <= 4 || file.compare(file.size() - 4, 4, ".wav") != 0) continue;
        const std::string name = file.substr(0, file.size() - 4);
        if (!clipName(name)) continue;
        const std::string path = folder + "/" + file;
        try {
            clips_[name] = readWaveFile(path);
        } catch (const ESoundError& e) {
            throw ESoundError(base::format("the clip %s cannot be played: %s", path.c_str(),
                                           e.message().c_str()));
        }
    }
    std::vector<std::string> missing;
    if (!clips_.count("senha")) missing.push_back("senha");
    // numberClipNames sees the clips actually loaded, so a number with its own whole clip needs
    // none of its parts. Each missing name is listed once, in the order it is first needed.
    for (int n = 0; n <= kLargestNumber; ++n)
        for (const std::string& name : numberClipNames(n, clips_))
            if (!clips_.count(name) &&
                std::find(missing.begin(), missing.end(), name) == missing.end())
                missing.push_back(name);
    if (missing.empty()) return;
    std::string list;
    for (const std::string& name : missing) list += (list.empty() ? "" : ", ") + name + ".wav";
    throw ESoundError(
        base::format("the folder %s lacks the clips %s", folder.c_str(), list.c_str()));
}

std::vector<const Sound*> RecordedVoice::say(int number) const {
    // The constructor has made sure every name for 0 to kLargestNumber exists, so at() finds them.
    // The pointers point into clips_, which only the constructor fills.
    std::vector<const Sound*> sounds{&clips_.at("senha")};
    for (const std::string& name : numberClipNames(number, clips_))
        sounds.push_back(&clips_.at(name));
    return sounds;
}

}  // namespace sound
