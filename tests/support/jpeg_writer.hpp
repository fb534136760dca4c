#pragma once
// JPEG streams for tests, written by the project's encoder with the options
// the decoder has to cope with, and a way to damage them segment by segment.

#include "graphics/jpeg_encoder.hpp"

#include <QImage>

#include <string>

namespace painel_test {

using graphics::JpegOptions;
std::string encodeJpeg(const QImage& image, JpegOptions options = {});

// Drops every marker segment of the given type (e.g. 0xDB, the quantization
// tables) from a JPEG stream, leaving everything else as it is.
std::string withoutSegments(const std::string& jpeg, unsigned char marker);

}  // namespace painel_test
