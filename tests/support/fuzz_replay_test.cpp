// Runs a fuzz target's entry point as an ordinary test: over every sample
// picture whose name starts with the target's prefix, then over random
// mutations of them for a couple of seconds, so each build exercises the
// decoders with hostile input even without libFuzzer.
#include "graphics/fuzz_entry.hpp"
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

// Runs the entry point: true when its kind took the input (and drew it).
// A failure other than the kind's refusal leaves the entry point and fails
// the test; a crash ends the run.
bool taken(const std::string& input) {
    const std::uint64_t before = picture_fuzz::inputsTaken();
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    return picture_fuzz::inputsTaken() > before;
}

TEST(FuzzReplay, SeedsAndRandomMutationsAreHandled) {
    const auto corpus = seeds();
    ASSERT_GE(corpus.size(), 2u) << "sample files " PAINEL_FUZZ_SEED_PREFIX "* in "
                                 << painel_test::samplePath("");
    int seedsTaken = 0;
    for (const auto& seed : corpus) seedsTaken += taken(seed);
    // Refusing everything would pass the rest without decoding anything.
    EXPECT_GT(seedsTaken, 0) << "no sample " PAINEL_FUZZ_SEED_PREFIX
                                "* is a picture its kind takes";
    (void)taken("");

    std::mt19937 random(20261213);
    const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int runs = 0, mutationsTaken = 0;
    while (runs < 200000 && (runs < 200 || std::chrono::steady_clock::now() < stop)) {
        const auto input = painel_test::mutate(corpus[random() % corpus.size()], corpus, random);
        mutationsTaken += taken(input);
        ++runs;
    }
    RecordProperty("mutations", runs);
    RecordProperty("mutations_taken", mutationsTaken);
    EXPECT_GT(mutationsTaken, 0) << "of " << runs << " mutations, none reached the decoding";
}

}  // namespace
