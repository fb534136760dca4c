#include "support/jpeg_writer.hpp"

#include <cstdio>  // jpeglib.h needs FILE
#include <cstdlib>

#include <jpeglib.h>

namespace painel_test {

std::string encodeJpeg(const QImage& source, JpegOptions options) {
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(image.width());
    cinfo.image_height = static_cast<JDIMENSION>(image.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    if (options.grayscale) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    if (options.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

std::string withoutSegments(const std::string& jpeg, unsigned char marker) {
    std::string out = jpeg.substr(0, 2);  // SOI
    std::size_t pos = 2;
    while (pos + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[pos]) == 0xFF) {
        const auto type = static_cast<unsigned char>(jpeg[pos + 1]);
        const std::size_t length = static_cast<std::size_t>(static_cast<unsigned char>(jpeg[pos + 2]) << 8) |
                                   static_cast<unsigned char>(jpeg[pos + 3]);
        if (type == 0xDA) break;  // the scan data follows; keep the rest whole
        if (type != marker) out += jpeg.substr(pos, 2 + length);
        pos += 2 + length;
    }
    return out + jpeg.substr(pos);
}

}  // namespace painel_test
