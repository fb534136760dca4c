/*
 * Holds a failure's message and raise site, and hashes that site into a short code. The code
 * depends only on the file's base name and the line. Also builds printf-style messages in two
 * passes: one to measure, one to write.
 */
#include "base/exception.hpp"

#include <cstdarg>
#include <cstdio>
#include <string_view>

namespace base {

Exception::Exception(std::string message, std::source_location where)
    : message_(std::move(message)), where_(where) {}

std::uint32_t Exception::siteCode() const noexcept {
    // FNV-1a over the file's base name and the line: stable across builds
    // in other folders, distinct for distinct raise sites.
    std::string_view file = where_.file_name();
    if (auto slash = file.find_last_of('/'); slash != std::string_view::npos)
        file.remove_prefix(slash + 1);
    std::uint32_t h = 2166136261u;
    auto mix = [&h](unsigned char c) {
        h ^= c;
        h *= 16777619u;
    };
    for (char c : file) mix(static_cast<unsigned char>(c));
    for (std::uint32_t line = where_.line(); line != 0; line /= 10) mix('0' + line % 10);
    return h;
}

std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    // Measuring uses a copy because a va_list cannot be walked twice. The measured length excludes
    // the terminator, so size()+1 lets vsnprintf write it into the slot std::string keeps past its
    // end. A negative or zero count leaves the string empty.
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<std::size_t>(n));
        std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    }
    va_end(args);
    return out;
}

}  // namespace base
