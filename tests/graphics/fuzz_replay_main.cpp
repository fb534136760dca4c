// Runs a fuzz target's entry point as an ordinary test: over every seed
// file, then over random mutations of them for a couple of seconds, so each
// build exercises the decoders with hostile input even without libFuzzer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// The entry point of whichever fuzz target this test is linked with; the replay defines no target
// of its own and feeds every input through this one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Reads, as raw bytes, every file in the test data folder whose name begins with the seed prefix;
// the list keeps the directory's own order, and no file is filtered by size, so an empty seed
// would be read too.
std::vector<std::string> seeds() {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(PAINEL_TEST_DATA_DIR)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(PAINEL_FUZZ_SEED_PREFIX, 0) != 0) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        found.push_back(bytes.str());
    }
    return found;
}

int run(const std::string& input) {
    return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

std::string mutate(std::string s, const std::vector<std::string>& corpus, std::mt19937& random) {
    // pick(n) draws uniformly from 0 to n - 1, so n must be at least 1; each case below checks the
    // string's size first so that n is never zero.
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    // One to eight edits per mutation, since pick(8) gives 0 to 7.
    const int edits = 1 + static_cast<int>(pick(8));
    for (int i = 0; i < edits; ++i) {
        switch (pick(6)) {
        case 0:  // flip a bit
            if (!s.empty()) s[pick(s.size())] ^= static_cast<char>(1 << pick(8));
            break;
        case 1: {  // an interesting byte or word
            static const unsigned char values[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xFE, 0x10, 0x20};
            if (s.size() >= 2) {
                // The position stops one short of the end so that the optional second byte at at +
                // 1 is still inside the string.
                const std::size_t at = pick(s.size() - 1);
                s[at] = static_cast<char>(values[pick(std::size(values))]);
                if (pick(2)) s[at + 1] = static_cast<char>(values[pick(std::size(values))]);
            }
            break;
        }
        case 2:  // cut short
            // Keeps 0 to size - 1 bytes, so the string always gets shorter and can become empty.
            if (!s.empty()) s.resize(pick(s.size()));
            break;
        case 3:  // drop a slice
            if (s.size() > 4) {
                const std::size_t at = pick(s.size() - 2);
                // With at at most size - 3, this removes 1 to min(64, size - at - 1) bytes, so at
                // least one byte after the slice survives: size 10 and at 7 remove one or two
                // bytes and keep the last.
                s.erase(at, 1 + pick(std::min<std::size_t>(64, s.size() - at - 1)));
            }
            break;
        case 4:  // repeat a slice
            // The size cap bounds growth over many edits; substr clamps a length that runs past
            // the end, so near the end fewer bytes than drawn are repeated.
            if (!s.empty() && s.size() < 100000) {
                const std::size_t at = pick(s.size());
                s.insert(at, s.substr(at, 1 + pick(64)));
            }
            break;
        case 5: {  // splice in another seed's tail
            const std::string& other = corpus[pick(corpus.size())];
            // A head of 0 to size - 1 bytes of s joined to a tail of the other seed starting
            // anywhere in it.
            if (!s.empty() && !other.empty()) s = s.substr(0, pick(s.size())) + other.substr(pick(other.size()));
            break;
        }
        }
    }
    return s;
}

TEST(FuzzReplay, SeedsAndRandomMutationsAreHandled) {
    const auto corpus = seeds();
    ASSERT_GE(corpus.size(), 2u) << "seed files " PAINEL_FUZZ_SEED_PREFIX "* in " PAINEL_TEST_DATA_DIR;
    // The empty input is run on its own, because the mutations only reach it by cutting a string
    // short.
    for (const auto& seed : corpus) EXPECT_EQ(run(seed), 0);
    EXPECT_EQ(run(""), 0);

    std::mt19937 random(20261213);
    const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int runs = 0;
    // At least 200 mutations whatever the clock; beyond that it stops after two seconds or 200000
    // runs, whichever comes first.
    while (runs < 200000 && (runs < 200 || std::chrono::steady_clock::now() < stop)) {
        const auto input = mutate(corpus[random() % corpus.size()], corpus, random);
        ASSERT_EQ(run(input), 0);
        ++runs;
    }
    // The count goes into the test report, so a slow build that ran only the minimum is visible.
    RecordProperty("mutations", runs);
}

}  // namespace
