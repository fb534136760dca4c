#pragma once
// JPEG streams for tests, written by libjpeg with the options the decoder
// has to cope with, and a way to damage them segment by segment.

#include <QImage>

#include <string>

namespace painel_test {

struct JpegOptions {
    int quality = 92;
    bool progressive = false;
    bool grayscale = false;
};
std::string encodeJpeg(const QImage& image, JpegOptions options = {});

// Drops every marker segment of the given type (e.g. 0xDB, the quantization
// tables) from a JPEG stream, leaving everything else as it is.
std::string withoutSegments(const std::string& jpeg, unsigned char marker);

}  // namespace painel_test
