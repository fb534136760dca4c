#include "graphics/jpeg_graphic.hpp"

#include "graphics/bitmap_graphic.hpp"
#include "graphics/picture_limits.hpp"

#include <QPainter>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace graphics {
namespace {

// libjpeg reports errors by calling error_exit, which must not return; the
// decoder is C, so it is left with longjmp back into the call that began
// the work, never with a C++ exception.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}
// Warnings (a truncated file, damaged data the decoder can step over) and
// trace messages are not shown anywhere.
void onMessage(j_common_ptr, int) {}
void onOutput(j_common_ptr) {}

// The whole stream is in memory; running out of it means a cut-off file,
// which libjpeg handles like a file that ends with its end marker.
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void initSource(j_decompress_ptr) {}
boolean fillInput(j_decompress_ptr cinfo) {
    WARNMS(cinfo, JWRN_JPEG_EOF);
    cinfo->src->next_input_byte = kEndOfImage;
    cinfo->src->bytes_in_buffer = sizeof kEndOfImage;
    return TRUE;
}
void skipInput(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    if (static_cast<unsigned long>(count) > src->bytes_in_buffer) {
        src->next_input_byte += src->bytes_in_buffer;
        src->bytes_in_buffer = 0;
        fillInput(cinfo);
        return;
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<std::size_t>(count);
}
void termSource(j_decompress_ptr) {}

struct Session {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_source_mgr src;
};

// Call after setjmp on s.err.jump.
void begin(Session& s, std::string_view bytes) {
    jpeg_create_decompress(&s.cinfo);
    // What the stream leaves of the bound. A stream asking for more (a
    // giant progressive image) fails with libjpeg's own error instead of
    // exhausting the machine.
    s.cinfo.mem->max_memory_to_use =
        kMaxJpegDecodingMemory -
        static_cast<long>(std::min<std::uint64_t>(bytes.size(), kMaxPictureFileBytes));
    s.src.init_source = initSource;
    s.src.fill_input_buffer = fillInput;
    s.src.skip_input_data = skipInput;
    s.src.resync_to_restart = jpeg_resync_to_restart;
    s.src.term_source = termSource;
    s.src.next_input_byte = reinterpret_cast<const JOCTET*>(bytes.data());
    s.src.bytes_in_buffer = bytes.size();
    s.cinfo.src = &s.src;
}

std::unique_ptr<Session> newSession() {
    auto s = std::make_unique<Session>();
    std::memset(&s->cinfo, 0, sizeof s->cinfo);
    s->cinfo.err = jpeg_std_error(&s->err.pub);
    s->err.pub.error_exit = onError;
    s->err.pub.emit_message = onMessage;
    s->err.pub.output_message = onOutput;
    return s;
}

int readHeaderInto(std::string_view bytes, JpegHeader& out) {
    const auto s = newSession();
    if (setjmp(s->err.jump)) {
        const int code = s->err.pub.msg_code;
        jpeg_destroy_decompress(&s->cinfo);
        return code;
    }
    begin(*s, bytes);
    jpeg_read_header(&s->cinfo, TRUE);
    out.width = static_cast<int>(s->cinfo.image_width);
    out.height = static_cast<int>(s->cinfo.image_height);
    out.components = s->cinfo.num_components;
    out.grayscale = s->cinfo.jpeg_color_space == JCS_GRAYSCALE;
    out.progressive = s->cinfo.progressive_mode != 0;
    jpeg_destroy_decompress(&s->cinfo);
    return 0;
}

std::uint8_t mul255(unsigned a, unsigned b) {
    return static_cast<std::uint8_t>((a * b + 127) / 255);
}

EJPEG jpegError(int code) { return EJPEG(base::format("JPEG error #%d", code)); }

// libjpeg's smallest scale is an eighth; an image too large even at that
// scale can never be drawn within the bound.
bool drawableWithinBound(const JpegHeader& header) {
    return withinPictureBound((static_cast<std::uint64_t>(header.width) + 7) / 8,
                              (static_cast<std::uint64_t>(header.height) + 7) / 8);
}

}  // namespace

JpegHeader readJpegHeader(std::string_view bytes) {
    JpegHeader header;
    if (const int code = readHeaderInto(bytes, header)) throw jpegError(code);
    return header;
}

int jpegScaleDenominator(int width, int height, QSize target) {
    for (int denominator : {8, 4, 2}) {
        const int w = (width + denominator - 1) / denominator;
        const int h = (height + denominator - 1) / denominator;
        if (w >= target.width() && h >= target.height()) return denominator;
    }
    return 1;
}

int decodeJpeg(std::string_view bytes, int denominator, QImage& out) {
    const auto s = newSession();
    std::vector<JSAMPLE> row;
    out = QImage();
    if (setjmp(s->err.jump)) {
        const int code = s->err.pub.msg_code;
        jpeg_destroy_decompress(&s->cinfo);
        return code;
    }
    begin(*s, bytes);
    jpeg_decompress_struct& cinfo = s->cinfo;
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned>(denominator);
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = TRUE;
    cinfo.quantize_colors = FALSE;
    switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE: cinfo.out_color_space = JCS_GRAYSCALE; break;
    case JCS_CMYK:
    case JCS_YCCK: cinfo.out_color_space = JCS_CMYK; break;
    case JCS_UNKNOWN: break;  // components passed through as they are
    default: cinfo.out_color_space = JCS_RGB; break;
    }
    jpeg_calc_output_dimensions(&cinfo);
    const std::size_t width = cinfo.output_width;
    const std::size_t height = cinfo.output_height;
    const int components = cinfo.output_components;
    if (!withinPictureBound(width, height)) ERREXIT1(&cinfo, JERR_IMAGE_TOO_BIG, kMaxPicturePixels);
    // Sets up libjpeg's own buffers first, so that a stream needing more
    // working memory than allowed fails before the picture is allocated.
    jpeg_start_decompress(&cinfo);
    const bool gray = components == 1;
    out = QImage(static_cast<int>(width), static_cast<int>(height),
                 gray ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (out.isNull()) ERREXIT1(&cinfo, JERR_OUT_OF_MEMORY, 1);
    out.fill(Qt::white);
    row.resize(width * static_cast<std::size_t>(components));
    const bool cmyk = cinfo.out_color_space == JCS_CMYK && components == 4;
    // Adobe's writers store CMYK inverted, and libjpeg's YCCK output follows them.
    const bool inverted = cinfo.saw_Adobe_marker;

    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = static_cast<int>(cinfo.output_scanline);
        JSAMPROW rows[1] = {gray ? out.scanLine(y) : row.data()};
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) break;
        if (gray) continue;
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const JSAMPLE* p = row.data();
        for (std::size_t x = 0; x < width; ++x, p += components) {
            if (cmyk) {
                const unsigned c = inverted ? p[0] : 255 - p[0], m = inverted ? p[1] : 255 - p[1],
                               yl = inverted ? p[2] : 255 - p[2], k = inverted ? p[3] : 255 - p[3];
                line[x] = qRgb(mul255(c, k), mul255(m, k), mul255(yl, k));
            } else if (components >= 3) {
                line[x] = qRgb(p[0], p[1], p[2]);
            } else {
                line[x] = qRgb(p[0], p[0], p[0]);
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return 0;
}

void JpegGraphic::loadFromBytes(std::string_view bytes) {
    header_ = readJpegHeader(bytes);
    if (!drawableWithinBound(header_)) throw jpegError(JERR_IMAGE_TOO_BIG);
    failureThrown_ = false;
    pixels_ = std::make_shared<Pixels>();
    pixels_->bytes.assign(bytes);
}

std::unique_ptr<Graphic> JpegGraphic::reloaded() const {
    auto copy = std::make_unique<JpegGraphic>();
    copy->header_ = header_;
    copy->pixels_ = pixels_;
    return copy;
}

// The file holds more than the panel keeps in memory for a picture.
void JpegGraphic::refuseTooLarge() const { throw jpegError(JERR_OUT_OF_MEMORY); }

void JpegGraphic::draw(QPainter& painter, const QRect& target) {
    if (!pixels_) return;
    Pixels& p = *pixels_;
    const int wanted = jpegScaleDenominator(header_.width, header_.height, target.size());
    // A decoding that failed is not repeated: what it reached is all there is.
    if (!p.decoded || (!p.failure && p.denominator > wanted)) {
        ++decodeCounters().jpeg;
        QImage image;
        const int code = decodeJpeg(p.bytes, wanted, image);
        p.decoded = true;
        p.denominator = wanted;
        p.image = std::move(image);
        p.failure = code ? std::make_exception_ptr(jpegError(code)) : nullptr;
    }
    if (p.failure && !failureThrown_) {
        failureThrown_ = true;
        std::rethrow_exception(p.failure);
    }
    drawStretched(painter, target, p.image);
}

QSize JpegGraphic::decodedSize() const {
    return pixels_ && pixels_->decoded ? pixels_->image.size() : QSize();
}

}  // namespace graphics
