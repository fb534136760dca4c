#include "support/fuzz_mutator.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace painel_test {

std::string mutate(std::string s, const std::vector<std::string>& corpus, std::mt19937& random) {
    auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    const int edits = 1 + static_cast<int>(pick(8));
    for (int i = 0; i < edits; ++i) {
        switch (pick(8)) {
        case 0:  // flip a bit
            if (!s.empty()) s[pick(s.size())] ^= static_cast<char>(1 << pick(8));
            break;
        case 1:  // any byte
            if (!s.empty()) s[pick(s.size())] = static_cast<char>(pick(256));
            break;
        case 2: {  // an interesting byte or word
            static const unsigned char values[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xFE, 0x10, 0x20};
            if (s.size() >= 2) {
                const std::size_t at = pick(s.size() - 1);
                s[at] = static_cast<char>(values[pick(std::size(values))]);
                if (pick(2)) s[at + 1] = static_cast<char>(values[pick(std::size(values))]);
            }
            break;
        }
        case 3: {  // a 32-bit field at a boundary (sizes, counts, offsets, floats)
            static const std::uint32_t values[] = {
                0,          1,          4,          8,       0x7FFF,     0x8000,     0xFFFF,
                0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x10000, 0x3F800000, 0x7F800000, 0x7FC00000};
            if (!s.empty()) {
                const std::size_t at = pick(s.size());
                const std::uint32_t v = values[pick(std::size(values))];
                for (std::size_t k = 0; k < 4 && at + k < s.size(); ++k)
                    s[at + k] = static_cast<char>(v >> (8 * k));
            }
            break;
        }
        case 4:  // cut short
            if (!s.empty()) s.resize(pick(s.size()));
            break;
        case 5:  // drop a slice
            if (s.size() > 4) {
                const std::size_t at = pick(s.size() - 2);
                s.erase(at, 1 + pick(std::min<std::size_t>(64, s.size() - at - 1)));
            }
            break;
        case 6:  // repeat a slice from anywhere
            if (!s.empty() && s.size() < 100000) {
                const std::size_t at = pick(s.size());
                // One pick after the other: the order a compiler evaluates
                // arguments in differs between machines (amd64 and arm64
                // builds would mutate differently from the same seed).
                const std::size_t length = 1 + pick(64);
                const std::size_t from = pick(s.size());
                s.insert(at, s.substr(from, length));
            }
            break;
        case 7: {  // splice in another entry's tail
            const std::string& other = corpus[pick(corpus.size())];
            if (!s.empty() && !other.empty()) {
                const std::size_t tail = pick(other.size());
                const std::size_t head = pick(s.size());
                s = s.substr(0, head) + other.substr(tail);
            }
            break;
        }
        }
    }
    return s;
}

}  // namespace painel_test
