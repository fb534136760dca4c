// espeak-ng's speech in memory: the numbers read out as words of the
// language, each of a length speech of it takes, and languages it lacks
// refused.

#include "sound/speech.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The root mean square of the samples, in full-scale units.
double loudness(const sound::Sound& s) {
    double sum = 0;
    for (const std::int16_t v : s.samples) sum += double(v) * v;
    return s.samples.empty() ? 0 : std::sqrt(sum / double(s.samples.size())) / 32768.0;
}

TEST(Speech, ANumberIsSpokenAsItsWordsAtTheLengthTheyTake) {
    const sound::Speech speech("pt-br");
    struct Case {
        int number;
        const char* words;
    };
    const Case cases[] = {
        {0, "zero"},
        {7, "sete"},
        {42, "quarenta e dois"},
        {100, "cem"},
        {1042, "mil e quarenta e dois"},
        {9999, "nove mil novecentos e noventa e nove"},
    };
    double shortest = 1e9;
    double longest = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const sound::Sound said = speech.say("Senha " + std::to_string(c.number));
        EXPECT_EQ(said.rate, 22050u);
        EXPECT_EQ(said.channels, 1u);
        // "Senha" and a word take most of a second; the longest number
        // a few seconds.
        EXPECT_GT(said.seconds(), 0.6);
        EXPECT_LT(said.seconds(), 5.0);
        EXPECT_GT(loudness(said), 0.02) << "speech, not silence";
        // espeak-ng varies its voice a little from one synthesis to the
        // next: the same words take the same time within a few percent.
        const sound::Sound words = speech.say(std::string("Senha ") + c.words);
        EXPECT_NEAR(said.seconds(), words.seconds(), 0.05 * words.seconds())
            << "the number is read as " << c.words;
        shortest = std::min(shortest, said.seconds());
        longest = std::max(longest, said.seconds());
    }
    EXPECT_GT(longest, 2 * shortest) << "nine thousand and more takes longer than seven";
}

TEST(Speech, LanguagesItDoesNotKnowAreRefused) {
    EXPECT_NO_THROW(sound::Speech("en"));
    EXPECT_NO_THROW(sound::Speech("es"));
    try {
        sound::Speech("xx-yy");
        ADD_FAILURE() << "accepted";
    } catch (const sound::ESoundError& e) {
        EXPECT_EQ(e.message(),
                  "espeak-ng knows no language xx-yy (espeak-ng --voices lists those it knows)");
    }
    // Each speech keeps its own language while sharing the one engine.
    const sound::Speech portuguese("pt-br");
    const sound::Speech english("en");
    const sound::Sound first = portuguese.say("Senha 4444");
    const sound::Sound inEnglish = english.say("Senha 4444");
    EXPECT_GT(std::abs(inEnglish.seconds() - first.seconds()), 0.1 * first.seconds())
        << "quatro mil quatrocentos e quarenta e quatro is not four thousand four hundred...";
    EXPECT_NEAR(portuguese.say("Senha 4444").seconds(), first.seconds(), 0.05 * first.seconds());
}

}  // namespace
