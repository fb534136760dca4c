// Replays the fuzz entry point over the stored pictures, hand-built ones
// and a few thousand random mutations of them, so the player's bounds
// checks are exercised by every compiler, not only under libFuzzer.

#include "graphics/metafile/metafile_fuzz_entry.hpp"
#include "graphics/metafile/metafile_test_support.hpp"
#include "support/fuzz_mutator.hpp"

#include <gtest/gtest.h>

#include <random>

using namespace metafile_test;

namespace {

std::vector<std::string> seeds() {
    std::vector<std::string> out;
    for (const char* name :
         {"metafile_shapes.emf", "metafile_shapes.wmf", "metafile_image.emf", "metafile_image.wmf",
          // A font escapement of INT_MIN, once negated as an int.
          "metafile_fuzz_escapement_overflow.emf"})
        out.push_back(readSample(name));
    EmfBuilder e;
    e.rec(39, {1, 2, 0x0000FF, 3})
        .rec(37, {1})
        .rec(42, {0, 0, 50, 40})
        .rec(36, {0, 0, 0, 0, 0, 0, 2});
    out.push_back(e.finish());
    WmfBuilder w;
    w.rec(0x02FC, {0, 0xFF, 0, 0})
        .rec(0x012D, {0})
        .rec(0x0418, {40, 50, 0, 0})
        .rec(0x0817, {0, 0, 9, 9, 40, 40, 0, 0});
    out.push_back(w.finish());
    return out;
}

}  // namespace

TEST(MetafileFuzzReplay, SeedsAndMutationsNeverCrash) {
    const auto inputs = seeds();
    for (const auto& s : inputs) {
        ASSERT_FALSE(s.empty());
        playFuzzInput(s);
    }
    std::mt19937 rng(20261213);
    int played = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::string m =
            painel_test::mutate(inputs[static_cast<std::size_t>(i) % inputs.size()], inputs, rng);
        playFuzzInput(m);
        ++played;
    }
    EXPECT_EQ(played, 3000);
}
