// Replays the fuzz entry point over the stored pictures, hand-built ones
// and a few thousand random mutations of them, so the player's bounds
// checks are exercised by every compiler, not only under libFuzzer.

#include "metafile_fuzz_entry.hpp"
#include "metafile_test_support.hpp"

#include <gtest/gtest.h>

#include <random>

using namespace metafile_test;

namespace {

std::vector<std::string> seeds() {
    std::vector<std::string> out;
    for (const char* name : {"metafile_shapes.emf", "metafile_shapes.wmf", "metafile_image.emf",
                             "metafile_image.wmf"})
        out.push_back(readFile(name));
    EmfBuilder e;
    e.rec(39, {1, 2, 0x0000FF, 3}).rec(37, {1}).rec(42, {0, 0, 50, 40}).rec(36, {0, 0, 0, 0, 0, 0, 2});
    out.push_back(e.finish());
    WmfBuilder w;
    w.rec(0x02FC, {0, 0xFF, 0, 0}).rec(0x012D, {0}).rec(0x0418, {40, 50, 0, 0}).rec(0x0817, {0, 0, 9, 9, 40, 40, 0, 0});
    out.push_back(w.finish());
    return out;
}

// Byte flips, 32-bit field overwrites with boundary values, cuts and
// splices, as a fuzzer would try them.
std::string mutate(std::string s, std::mt19937& rng) {
    if (s.empty()) return s;
    std::uniform_int_distribution<int> kind(0, 5);
    const int rounds = 1 + static_cast<int>(rng() % 4);
    for (int r = 0; r < rounds && !s.empty(); ++r) {
        const std::size_t at = rng() % s.size();
        switch (kind(rng)) {
        case 0: s[at] = static_cast<char>(rng()); break;
        case 1: s[at] ^= static_cast<char>(1u << (rng() % 8)); break;
        case 2: {
            static const std::uint32_t values[] = {0, 1, 4, 8, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000,
                                                   0xFFFFFFFF, 0x10000, 0x3F800000, 0x7F800000, 0x7FC00000};
            const std::uint32_t v = values[rng() % std::size(values)];
            for (int k = 0; k < 4 && at + k < s.size(); ++k) s[at + k] = static_cast<char>(v >> (8 * k));
            break;
        }
        case 3: s.resize(at); break;
        case 4: {
            const std::size_t from = rng() % s.size(), len = rng() % 64;
            s.insert(at, s.substr(from, len));
            break;
        }
        case 5: s.erase(at, rng() % 16); break;
        }
    }
    return s;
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
        const std::string m = mutate(inputs[static_cast<std::size_t>(i) % inputs.size()], rng);
        playFuzzInput(m);
        ++played;
    }
    EXPECT_EQ(played, 3000);
}
