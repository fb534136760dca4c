#include "graphics/jpeg_graphic.hpp"

#include "graphics/bitmap_graphic.hpp"
#include "graphics/frame_sampling.hpp"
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

// What a decoding may take besides the stream itself. A stream asking for
// more fails with libjpeg's own error instead of exhausting the machine.
long decodingBudget(bool multiScan, std::size_t streamBytes) {
    const long bound = multiScan ? kMaxMultiScanJpegDecodingMemory : kMaxJpegDecodingMemory;
    return bound - static_cast<long>(std::min<std::uint64_t>(streamBytes, kMaxJpegFileBytes));
}

// The coefficients a multi-scan stream keeps for its whole image, as
// libjpeg allocates them: a block of 64 two-byte coefficients for every 8 x 8
// of each component at its own sampling. Valid after jpeg_read_header.
std::uint64_t wholeImageCoefficientBytes(const jpeg_decompress_struct& cinfo) {
    std::uint64_t bytes = 0;
    for (int i = 0; i < cinfo.num_components; ++i) {
        const jpeg_component_info& c = cinfo.comp_info[i];
        // Rounded up to whole MCU rows and columns, as libjpeg pads them.
        const std::uint64_t across = (std::uint64_t{c.width_in_blocks} + c.h_samp_factor - 1) /
                                     c.h_samp_factor * c.h_samp_factor;
        const std::uint64_t down = (std::uint64_t{c.height_in_blocks} + c.v_samp_factor - 1) /
                                   c.v_samp_factor * c.v_samp_factor;
        bytes += across * down * 64 * sizeof(JCOEF);
    }
    return bytes;
}

struct Session {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_source_mgr src;
};

// Call after setjmp on s.err.jump.
void begin(Session& s, std::string_view bytes) {
    jpeg_create_decompress(&s.cinfo);
    // Until the header tells what kind of stream it is, the baseline bound.
    s.cinfo.mem->max_memory_to_use = decodingBudget(false, bytes.size());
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
    out.multiScan = jpeg_has_multiple_scans(&s->cinfo) != 0;
    out.coefficientBytes = out.multiScan ? wholeImageCoefficientBytes(s->cinfo) : 0;
    jpeg_destroy_decompress(&s->cinfo);
    return 0;
}

std::uint8_t mul255(unsigned a, unsigned b) {
    return static_cast<std::uint8_t>((a * b + 127) / 255);
}

EJPEG jpegError(int code) { return EJPEG(base::format("JPEG error #%d", code)); }

// Where a decoding's rows go: start once the output's size is known (it
// may stop the decoding with ERREXIT), then each row, as gray bytes or as
// RGB32 pixels.
class RowSink {
public:
    virtual ~RowSink() = default;
    virtual void start(j_decompress_ptr cinfo, std::size_t width, std::size_t height,
                       bool gray) = 0;
    // Where a gray row is decoded into, or nullptr for a buffer of the decoder's.
    virtual JSAMPLE* grayRow(int y) = 0;
    virtual void row(int y, const JSAMPLE* gray, const QRgb* colour) = 0;
};

int decodeInto(std::string_view bytes, int denominator, RowSink& sink) {
    const auto s = newSession();
    std::vector<JSAMPLE> row;
    std::vector<QRgb> line;
    if (setjmp(s->err.jump)) {
        const int code = s->err.pub.msg_code;
        jpeg_destroy_decompress(&s->cinfo);
        return code;
    }
    begin(*s, bytes);
    jpeg_decompress_struct& cinfo = s->cinfo;
    jpeg_read_header(&cinfo, TRUE);
    cinfo.mem->max_memory_to_use = decodingBudget(jpeg_has_multiple_scans(&cinfo), bytes.size());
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
    const bool gray = components == 1;
    sink.start(&cinfo, width, height, gray);
    // Sets up libjpeg's own buffers first, so that a stream needing more
    // working memory than allowed fails before the picture is allocated.
    jpeg_start_decompress(&cinfo);
    row.resize(width * static_cast<std::size_t>(components));
    line.resize(width);
    const bool cmyk = cinfo.out_color_space == JCS_CMYK && components == 4;
    // Adobe's writers store CMYK inverted, and libjpeg's YCCK output follows them.
    const bool inverted = cinfo.saw_Adobe_marker;

    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = static_cast<int>(cinfo.output_scanline);
        JSAMPLE* into = gray ? sink.grayRow(y) : nullptr;
        JSAMPROW rows[1] = {into ? into : row.data()};
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) break;
        if (gray) {
            sink.row(y, rows[0], nullptr);
            continue;
        }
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
        sink.row(y, nullptr, line.data());
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return 0;
}

// The whole output, as decodeJpeg gives it.
class ImageSink final : public RowSink {
public:
    explicit ImageSink(QImage& out) : out_(out) {}
    void start(j_decompress_ptr cinfo, std::size_t width, std::size_t height, bool gray) override {
        if (!withinPictureBound(width, height))
            ERREXIT1(cinfo, JERR_IMAGE_TOO_BIG, kMaxPicturePixels);
        out_ = QImage(static_cast<int>(width), static_cast<int>(height),
                      gray ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
        if (out_.isNull()) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
        out_.fill(Qt::white);
    }
    JSAMPLE* grayRow(int y) override { return out_.scanLine(y); }
    void row(int y, const JSAMPLE*, const QRgb* colour) override {
        if (colour) std::copy_n(colour, out_.width(), reinterpret_cast<QRgb*>(out_.scanLine(y)));
    }

private:
    QImage& out_;
};

// The output sampled into the frame as drawStretched would show it.
class FrameSink final : public RowSink {
public:
    FrameSink(QImage& out, QSize frame, QSize& decoded)
        : out_(out), frame_(frame), decoded_(decoded) {}
    void start(j_decompress_ptr cinfo, std::size_t width, std::size_t height, bool) override {
        decoded_ = QSize(static_cast<int>(width), static_cast<int>(height));
        out_ = QImage(frame_, QImage::Format_RGB32);
        if (out_.isNull()) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
        out_.fill(Qt::white);
        columns_ = stretchedSourcePixels(width, frame_.width());
        rows_ = stretchedSourcePixels(height, frame_.height());
    }
    JSAMPLE* grayRow(int) override { return nullptr; }
    void row(int y, const JSAMPLE* gray, const QRgb* colour) override {
        const auto [first, last] =
            std::equal_range(rows_.begin(), rows_.end(), static_cast<std::uint32_t>(y));
        for (auto r = first; r != last; ++r) {
            auto* line =
                reinterpret_cast<QRgb*>(out_.scanLine(static_cast<int>(r - rows_.begin())));
            for (std::size_t x = 0; x < columns_.size(); ++x) {
                const std::uint32_t from = columns_[x];
                line[x] = colour ? colour[from] : qRgb(gray[from], gray[from], gray[from]);
            }
        }
    }

private:
    QImage& out_;
    QSize frame_;
    QSize& decoded_;
    std::vector<std::uint32_t> columns_, rows_;
};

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
    out = QImage();
    ImageSink sink(out);
    return decodeInto(bytes, denominator, sink);
}

int decodeJpegToFrame(std::string_view bytes, int denominator, QSize frame, QImage& out,
                      QSize* decoded) {
    out = QImage();
    QSize size;
    FrameSink sink(out, frame, size);
    const int code = decodeInto(bytes, denominator, sink);
    if (decoded) *decoded = size;
    return code;
}

void JpegGraphic::loadFromBytes(std::string_view bytes) {
    header_ = readJpegHeader(bytes);
    if (header_.multiScan) {
        // Its whole image's coefficients are kept while it is decoded.
        const std::uint64_t pixels =
            static_cast<std::uint64_t>(header_.width) * static_cast<std::uint64_t>(header_.height);
        const auto budget = static_cast<std::uint64_t>(decodingBudget(true, bytes.size()));
        if (pixels > kMaxMultiScanJpegPixels || header_.coefficientBytes > budget)
            throw EPictureTooLarge(
                tooLargeText(header_.progressive ? "progressive JPEG" : "multi-scan JPEG", pixels,
                             kMaxMultiScanJpegPixels, ", or as baseline"));
    }
    failureThrown_ = false;
    pixels_ = std::make_shared<Pixels>();
    pixels_->bytes.assign(bytes);
}

std::uint64_t JpegGraphic::maxFileBytes() const { return kMaxJpegFileBytes; }

// The stream is held in memory while it is decoded.
void JpegGraphic::refuseTooLarge(std::uint64_t fileBytes) const {
    throw EPictureTooLarge(
        base::format("a JPEG file of %llu MB is too large to show; save it at most %llu MB",
                     static_cast<unsigned long long>((fileBytes + 999'999) / 1'000'000),
                     static_cast<unsigned long long>(kMaxJpegFileBytes / 1'000'000)));
}

void JpegGraphic::draw(QPainter& painter, const QRect& target) {
    if (!pixels_) return;
    Pixels& p = *pixels_;
    // A decoding that failed is not repeated: what it reached is all there is.
    if (!p.decoded || (!p.failure && p.image.size() != target.size())) {
        ++decodeCounters().jpeg;
        const int wanted = jpegScaleDenominator(header_.width, header_.height, target.size());
        QImage image;
        QSize decoded;
        const int code = decodeJpegToFrame(p.bytes, wanted, target.size(), image, &decoded);
        p.decoded = true;
        p.denominator = wanted;
        p.decodedSize = decoded;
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
    return pixels_ && pixels_->decoded ? pixels_->decodedSize : QSize();
}

}  // namespace graphics
