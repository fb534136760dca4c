/*
 * Encodes RGB rows as a JPEG stream held in a std::string, through libjpeg with its own error and
 * destination managers. libjpeg's errors jump back by longjmp into encodeJpeg, which throws EJPEG
 * with the formatted message; the Compressor destroys the libjpeg state on every way out. The
 * destination gathers output in a 16 KiB chunk and appends it to the string each time it fills and
 * once more at the end. Settings follow libjpeg's order: size and input colour space, defaults,
 * then colour space, sampling, quality and progression, before compression starts.
 */
#include "graphics/jpeg_encoder.hpp"

#include "base/exception.hpp"
#include "graphics/graphic.hpp"

#include <cerrno>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

namespace graphics {
namespace {

// libjpeg reports errors by calling error_exit, which must not return; the
// encoder is C, so it is left with longjmp back into encodeJpeg, which
// throws from there.
struct ErrorManager {
    // The libjpeg manager must come first: onError reaches the whole struct by casting info->err.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void onError(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// Collects the stream in a string, a chunk at a time. (libjpeg's own memory
// destination leaves its buffer unreachable when encoding fails midway.)
struct StringDestination {
    // First member, so that info->dest can be cast back to the whole struct.
    jpeg_destination_mgr base;
    std::string* stream;
    JOCTET chunk[16384];
};

StringDestination& destinationOf(j_compress_ptr info) {
    return *reinterpret_cast<StringDestination*>(info->dest);
}

void startChunk(j_compress_ptr info) {
    StringDestination& destination = destinationOf(info);
    destination.base.next_output_byte = destination.chunk;
    destination.base.free_in_buffer = sizeof destination.chunk;
}

// Appends count bytes of the chunk; false when there is no memory for them.
bool keep(StringDestination& destination, std::size_t count) noexcept {
    try {
        destination.stream->append(reinterpret_cast<const char*>(destination.chunk), count);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void outOfMemory(j_compress_ptr info) {
    info->err->msg_code = JERR_OUT_OF_MEMORY;
    // error_exit is onError, so this jumps back to encodeJpeg and never returns.
    info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
}

boolean chunkFull(j_compress_ptr info) {
    // Called when the chunk is full, so all of it is kept; TRUE tells libjpeg there is room again.
    if (!keep(destinationOf(info), sizeof destinationOf(info).chunk)) outOfMemory(info);
    startChunk(info);
    return TRUE;
}

void streamEnds(j_compress_ptr info) {
    StringDestination& destination = destinationOf(info);
    // Only the used part is kept: with 1000 bytes still free, 15384 of the 16384 are appended.
    if (!keep(destination, sizeof destination.chunk - destination.base.free_in_buffer))
        outOfMemory(info);
}

// The encoder's state, released however the encoding ends.
struct Compressor {
    jpeg_compress_struct info{};
    ErrorManager errors{};
    StringDestination destination{};

    explicit Compressor(std::string& stream) {
        info.err = jpeg_std_error(&errors.base);
        errors.base.error_exit = onError;
        destination.stream = &stream;
        destination.base.init_destination = startChunk;
        destination.base.empty_output_buffer = chunkFull;
        destination.base.term_destination = streamEnds;
    }
    ~Compressor() { jpeg_destroy_compress(&info); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
};

}  // namespace

std::string encodeJpeg(int width, int height, const JpegRows& rows, JpegOptions options) {
    std::string stream;
    Compressor compressor(stream);
    jpeg_compress_struct& info = compressor.info;
    // A nonzero return means onError jumped here; setjmp comes before jpeg_create_compress so
    // failures while creating land here too.
    if (setjmp(compressor.errors.jump)) throw EJPEG(compressor.errors.message);
    jpeg_create_compress(&info);
    info.dest = &compressor.destination.base;
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // After jpeg_set_defaults, which picks the colour space from the input's.
    if (options.grayscale) jpeg_set_colorspace(&info, JCS_GRAYSCALE);
    // Factors of 1 on every component give 4:4:4; grayscale's single component is left as the
    // defaults made it.
    if (options.fullChroma && !options.grayscale)
        for (int i = 0; i < info.num_components; ++i)
            info.comp_info[i].h_samp_factor = info.comp_info[i].v_samp_factor = 1;
    // TRUE keeps the quantization tables within baseline's limits.
    jpeg_set_quality(&info, options.quality, TRUE);
    if (options.progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Rows are asked for from 0 upward; libjpeg's row type is non-const but only read from.
        JSAMPROW row = const_cast<JSAMPROW>(rows(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return stream;
}

std::string encodeJpeg(int width, int height, std::span<const std::uint8_t> rgb,
                       JpegOptions options) {
    // For 4 x 2 pixels exactly 24 bytes are needed, and row 1 then starts at byte 12.
    if (width <= 0 || height <= 0 ||
        rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3)
        throw EJPEG("bad picture size");
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    return encodeJpeg(
        width, height, [&](int y) { return rgb.data() + stride * static_cast<std::size_t>(y); },
        options);
}

void writeJpegFile(const std::string& file, int width, int height,
                   std::span<const std::uint8_t> rgb, JpegOptions options) {
    // Encoding finishes before the file is opened, so a refused picture leaves an existing file as
    // it was.
    const std::string stream = encodeJpeg(width, height, rgb, options);
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) throw base::EOSError(errno, std::strerror(errno));
    int error = 0;
    if (std::fwrite(stream.data(), 1, stream.size(), out) != stream.size()) error = errno;
    // A close error is reported only when the write itself succeeded, so the first error wins.
    if (std::fclose(out) != 0 && error == 0) error = errno;
    if (error != 0) throw base::EOSError(error, std::strerror(error));
}

}  // namespace graphics
