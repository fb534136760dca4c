#pragma once
// The edits a fuzzer would try on a picture file, for the tests that run a
// fuzz target's entry point over mutated samples in every build, not only
// under libFuzzer.

#include <random>
#include <string>
#include <vector>

namespace painel_test {

// One to eight edits of seed: bit flips, random bytes, boundary values in
// 8-, 16- and 32-bit fields, cuts, dropped and repeated slices, and another
// corpus entry's tail spliced on.
std::string mutate(std::string seed, const std::vector<std::string>& corpus, std::mt19937& random);

}  // namespace painel_test
