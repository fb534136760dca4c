/*
 * Encodes an RGB buffer into a JPEG file with libjpeg and turns the library's fatal errors into a
 * false return with a message, instead of its default exit.
 */
#include "jpeg_writer.hpp"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace paineldb {

namespace {

// base must stay first: libjpeg keeps a pointer to it, and onError casts that pointer back to the
// whole struct.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    // Jumps back to the setjmp in writeJpeg, because error_exit must not return to libjpeg.
    std::longjmp(manager->jump, 1);
}

}  // namespace

bool writeJpeg(const std::string& file, int width, int height,
               const std::vector<std::uint8_t>& rgb, int quality, std::string& error) {
    if (width <= 0 || height <= 0 ||
        rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
        error = "bad picture size";
        return false;
    }
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) {
        error = std::strerror(errno);
        return false;
    }
    jpeg_compress_struct info{};
    ErrorManager manager{};
    info.err = jpeg_std_error(&manager.base);
    manager.base.error_exit = onError;
    // Nonzero only after onError has jumped here; the compressor is destroyed and the file closed
    // before the message is returned.
    if (setjmp(manager.jump)) {
        jpeg_destroy_compress(&info);
        std::fclose(out);
        error = manager.message;
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // JSAMPROW is not const, but the library only reads the row.
        JSAMPROW row = const_cast<JSAMPROW>(
            rgb.data() + static_cast<std::size_t>(info.next_scanline) * width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // fclose can still report a write error held in the stream's buffer.
    if (std::fclose(out) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace paineldb
