// Runs a fuzz target's entry point as an ordinary test: over every sample
// picture whose name starts with the target's prefix, then over random
// mutations of them for a couple of seconds, so each build exercises the
// decoders with hostile input even without libFuzzer.
#include "support/files.hpp"
#include "support/fuzz_mutator.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::string> seeds() {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(painel_test::samplePath(""))) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(PAINEL_FUZZ_SEED_PREFIX, 0) == 0)
            found.push_back(painel_test::readFile(entry.path()));
    }
    return found;
}

int run(const std::string& input) {
    return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()),
                                  input.size());
}

TEST(FuzzReplay, SeedsAndRandomMutationsAreHandled) {
    const auto corpus = seeds();
    ASSERT_GE(corpus.size(), 2u) << "sample files " PAINEL_FUZZ_SEED_PREFIX "* in "
                                 << painel_test::samplePath("");
    for (const auto& seed : corpus) EXPECT_EQ(run(seed), 0);
    EXPECT_EQ(run(""), 0);

    std::mt19937 random(20261213);
    const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int runs = 0;
    while (runs < 200000 && (runs < 200 || std::chrono::steady_clock::now() < stop)) {
        const auto input = painel_test::mutate(corpus[random() % corpus.size()], corpus, random);
        ASSERT_EQ(run(input), 0);
        ++runs;
    }
    RecordProperty("mutations", runs);
}

}  // namespace
