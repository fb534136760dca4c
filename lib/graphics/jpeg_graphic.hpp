#pragma once
// A JPEG image (.jpg, .jpeg) decoded with libjpeg. Loading parses the
// header; the pixels are decoded when the image is first drawn, at the
// smallest of libjpeg's scales that still gives at least the target's size,
// since they are shrunk to the target with nearest-pixel selection anyway.

#include "graphics/decode_reuse.hpp"
#include "graphics/graphic.hpp"

#include <QImage>
#include <QSize>

#include <exception>
#include <memory>
#include <string>

namespace graphics {

struct JpegHeader {
    int width = 0;
    int height = 0;
    int components = 0;
    bool grayscale = false;
    bool progressive = false;
    // Progressive, or sequential in several scans: either keeps its whole
    // image's coefficients while decoded, coefficientBytes of them.
    bool multiScan = false;
    std::uint64_t coefficientBytes = 0;
};

// Parses the header. Throws EJPEG "JPEG error #%d" with libjpeg's message
// number.
JpegHeader readJpegHeader(std::string_view bytes);

// The scale denominator (1, 2, 4 or 8) libjpeg is asked for so that the
// decoded image is the smallest still covering target in both directions.
int jpegScaleDenominator(int width, int height, QSize target);

// Decodes at 1/denominator of the full size: colour to RGB32, grayscale to
// Grayscale8. Rows the decoder did not reach are white. Returns libjpeg's
// message number of the error that stopped it, or 0; warnings do not stop it.
// An output larger than the picture bound stops it before anything is
// allocated for it (JERR_IMAGE_TOO_BIG), and so does a stream needing more
// working memory than the bound allows (JERR_NO_BACKING_STORE).
int decodeJpeg(std::string_view bytes, int denominator, QImage& out);

// Decodes at 1/denominator as decodeJpeg does and samples the rows into an
// RGB32 image of size frame, exactly as drawStretched would stretch
// decodeJpeg's output into it, without holding that output. Rows not
// reached are white. decoded, when given, is the decoding's own size.
int decodeJpegToFrame(std::string_view bytes, int denominator, QSize frame, QImage& out,
                      QSize* decoded = nullptr);

class JpegGraphic final : public Graphic {
public:
    // The stream and, once drawn, what its decoding gave.
    struct Pixels {
        std::string bytes;
        bool decoded = false;
        int denominator = 0;
        QSize decodedSize;  // libjpeg's output at that scale
        QImage image;       // sampled into the frame it was drawn into
        std::exception_ptr failure;
    };

    // Throws EJPEG for a header libjpeg refuses, and EPictureTooLarge for a
    // multi-scan (progressive) image over kMaxMultiScanJpegPixels or whose
    // coefficients would not fit the decoding's bound. A baseline image of
    // any size is taken: it is decoded a few rows at a time.
    void loadFromBytes(std::string_view bytes) override;
    // Decodes at the first draw into a target of that size, straight to
    // the target's pixels; a draw into another size decodes again. A decoding error is thrown from that draw,
    // which then draws nothing; later draws show what was decoded before it.
    void draw(QPainter& painter, const QRect& target) override;
    std::uint64_t maxFileBytes() const override;
    [[noreturn]] void refuseTooLarge(std::uint64_t fileBytes) const override;
    int width() const override { return header_.width; }
    int height() const override { return header_.height; }

    const JpegHeader& header() const { return header_; }
    // The decoded image's size, empty before the first draw.
    QSize decodedSize() const;

private:
    JpegHeader header_;
    std::shared_ptr<Pixels> pixels_;
    bool failureThrown_ = false;
};

}  // namespace graphics
