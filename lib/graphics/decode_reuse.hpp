#pragma once
// The photo is read again at every load, and most of the time the bytes are
// the same as last time. Decoding them again would give the same pixels, so
// each kind keeps its last decoding together with the bytes it came from and
// hands it out again for identical bytes. Only pixels are shared: a failure
// found while decoding is kept with them and every graphic that shares them
// reports it again, exactly as a fresh decoding would.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace graphics {

template <typename Decoded>
class LastDecode {
public:
    // The decoding kept for exactly these bytes, or nullptr.
    std::shared_ptr<Decoded> find(std::string_view bytes) const {
        return decoded_ && bytes == bytes_ ? decoded_ : nullptr;
    }
    void remember(std::string_view bytes, std::shared_ptr<Decoded> decoded) {
        bytes_.assign(bytes);
        decoded_ = std::move(decoded);
    }

private:
    std::string bytes_;
    std::shared_ptr<Decoded> decoded_;
};

// How many times each kind has really decoded pixels since the program
// started; a reused decoding does not count. For tests and measurements.
struct DecodeCounters {
    std::atomic<std::uint64_t> bitmap{0};
    std::atomic<std::uint64_t> icon{0};
    std::atomic<std::uint64_t> jpeg{0};
};

inline DecodeCounters& decodeCounters() {
    static DecodeCounters counters;
    return counters;
}

}  // namespace graphics
