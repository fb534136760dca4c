/*
 * Turns a QImage into a JPEG through the project's encoder, and strips chosen marker segments from
 * a finished stream while keeping the start marker and the scan data as they were.
 */
#include "support/jpeg_writer.hpp"

namespace painel_test {

std::string encodeJpeg(const QImage& source, JpegOptions options) {
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    return graphics::encodeJpeg(
        image.width(), image.height(), [&](int y) { return image.constScanLine(y); }, options);
}

std::string withoutSegments(const std::string& jpeg, unsigned char marker) {
    std::string out = jpeg.substr(0, 2);  // SOI
    std::size_t pos = 2;
    while (pos + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[pos]) == 0xFF) {
        const auto type = static_cast<unsigned char>(jpeg[pos + 1]);
        const std::size_t length =
            static_cast<std::size_t>(static_cast<unsigned char>(jpeg[pos + 2]) << 8) |
            static_cast<unsigned char>(jpeg[pos + 3]);
        if (type == 0xDA) break;  // the scan data follows; keep the rest whole
        if (type != marker) out += jpeg.substr(pos, 2 + length);
        // A segment's length counts its own two length bytes but not the marker, so a length of
        // 0x0043 skips 69 bytes; anything not walked, such as scan data or a cut tail, is appended
        // unchanged below.
        pos += 2 + length;
    }
    return out + jpeg.substr(pos);
}

}  // namespace painel_test
