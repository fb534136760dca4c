// The JPEG encoder's refusals, each a failure of its kind with the encoder
// left clean (the sanitized run sees a leak or a stray write), and the file
// it writes.
#include "graphics/jpeg_encoder.hpp"
#include "support/failure_recorder.hpp"
#include "support/files.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

using namespace painel_test;

namespace {

std::vector<std::uint8_t> grey(int width, int height) {
    return std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3, 128);
}

TEST(JpegEncoder, RefusalsAreFailuresOfTheirKind) {
    const std::vector<std::uint8_t> wide(70000 * 3, 0), narrow(8 * 3, 0);
    struct Case {
        const char* what;
        std::function<void()> encode;
        std::string failure;
    } cases[] = {
        {"no pixels", [] { graphics::encodeJpeg(0, 0, std::span<const std::uint8_t>()); },
         "EJPEG: bad picture size"},
        {"fewer bytes than pixels", [] { graphics::encodeJpeg(4, 4, grey(4, 3)); },
         "EJPEG: bad picture size"},
        // Refused by libjpeg itself, once it has taken memory.
        {"wider than JPEG allows",
         [&] { graphics::encodeJpeg(70000, 1, [&](int) { return wide.data(); }); },
         "EJPEG: Maximum supported image dimension is 65500 pixels"},
        // The rows' own failure, thrown between two of libjpeg's calls.
        {"rows that fail",
         [&] {
             graphics::encodeJpeg(8, 8, [&](int y) {
                 if (y == 3) throw std::runtime_error("row 3 lost");
                 return narrow.data();
             });
         },
         "row 3 lost"},
        {"a file in no folder",
         [] { graphics::writeJpegFile("/nonexistent-painel-folder/foto.jpg", 4, 4, grey(4, 4)); },
         std::string("EOSError: ") + std::strerror(ENOENT)},
    };
    for (const Case& c : cases) EXPECT_EQ(failureOf(c.encode), c.failure) << c.what;
}

TEST(JpegEncoder, TheFileHoldsTheStreamAndReplacesAnOlderOne) {
    TempFolder folder;
    const std::string file = folder.file("foto.jpg");
    writeFile(file, std::string(100000, 'x'));
    const std::vector<std::uint8_t> pixels = grey(16, 8);
    graphics::writeJpegFile(file, 16, 8, pixels, {.quality = 85});
    const std::string stream = graphics::encodeJpeg(16, 8, pixels, {.quality = 85});
    EXPECT_EQ(readFile(file), stream);
    ASSERT_GT(stream.size(), 4u);
    EXPECT_EQ(stream.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(stream.substr(stream.size() - 2), "\xFF\xD9");
}

}  // namespace
