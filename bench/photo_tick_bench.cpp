// What the photo costs per tick for a 12-megapixel JPEG: the file read,
// loaded and drawn into the 227 x 175 frame, as the panel does twice a
// second. Compared: the loader (decoding reused for unchanged bytes, scaled
// decoding), a scaled decoding of bytes that changed, and a plain full-size
// decoding of the same file at every tick.
#include "graphics/bitmap_graphic.hpp"
#include "graphics/jpeg_graphic.hpp"
#include "graphics/picture_file.hpp"
#include "graphics/picture_loader.hpp"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include <jpeglib.h>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
const QRect kFrame(0, 0, 227, 175);

// A photo-like picture: smooth shapes with fine grain, so the stream has
// the size and entropy of a camera's.
std::string makePhoto() {
    std::mt19937 random(12);
    std::uniform_int_distribution<int> grain(-12, 12);
    std::vector<JSAMPLE> row(kWidth * 3);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    auto clamp = [](int v) { return static_cast<JSAMPLE>(v < 0 ? 0 : v > 255 ? 255 : v); };
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < kWidth; ++x) {
            const double a = std::sin(x * 0.004) * std::cos(y * 0.003);
            const double b = std::sin((x + y) * 0.0021);
            row[3 * x] = clamp(static_cast<int>(128 + 100 * a) + grain(random));
            row[3 * x + 1] = clamp(static_cast<int>(128 + 90 * b) + grain(random));
            row[3 * x + 2] = clamp(static_cast<int>(110 + 60 * a * b) + grain(random));
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

// Milliseconds per call of tick, over runs calls after one warm-up call;
// the warm-up's own time is returned through first.
double measure(int runs, const std::function<void()>& tick, double* first = nullptr) {
    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    tick();
    const double warm = std::chrono::duration<double, std::milli>(clock::now() - start).count();
    if (first) *first = warm;
    start = clock::now();
    for (int i = 0; i < runs; ++i) tick();
    return std::chrono::duration<double, std::milli>(clock::now() - start).count() / runs;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const auto folder = std::filesystem::temp_directory_path() / "painel-photo-bench";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "foto.jpg").string();
    const std::string photo = makePhoto();
    std::ofstream(path, std::ios::binary).write(photo.data(), static_cast<std::streamsize>(photo.size()));
    std::printf("photo: %d x %d JPEG, %.1f MB, frame %d x %d\n", kWidth, kHeight, photo.size() / 1e6,
                kFrame.width(), kFrame.height());

    QImage canvas(kFrame.size(), QImage::Format_RGB32);
    auto paint = [&](graphics::Graphic& picture) {
        QPainter painter(&canvas);
        painter.fillRect(kFrame, Qt::white);
        picture.draw(painter, kFrame);
    };

    // The panel's way: one loader for the whole run.
    graphics::PictureLoader loader;
    double firstTick = 0;
    const double reused = measure(20, [&] {
        auto picture = loader.load(path);
        paint(*picture);
    }, &firstTick);

    // A photo that changes at every tick: read, header, scaled decoding, draw.
    const double scaled = measure(5, [&] {
        const std::string bytes = graphics::readPictureFile(path);
        graphics::JpegGraphic jpeg;  // nothing to reuse
        jpeg.loadFromBytes(bytes);
        paint(jpeg);
    });

    // A plain full-size decoding at every tick, then the same nearest-pixel
    // squeeze into the frame.
    const double full = measure(3, [&] {
        const std::string bytes = graphics::readPictureFile(path);
        graphics::readJpegHeader(bytes);
        QImage image;
        graphics::decodeJpeg(bytes, 1, image);
        QPainter painter(&canvas);
        painter.fillRect(kFrame, Qt::white);
        graphics::drawStretched(painter, kFrame, image);
    });

    std::printf("per tick, loader, same file (read + compare + draw):  %8.2f ms\n", reused);
    std::printf("first tick, loader (read + 1/8 scaled decode + draw):  %8.2f ms\n", firstTick);
    std::printf("per tick, changed file (read + 1/8 scaled decode):    %8.2f ms\n", scaled);
    std::printf("per tick, plain full-size decode (read + decode):     %8.2f ms\n", full);
    std::printf("at two ticks a second: %.1f ms/s with the loader, %.1f ms/s with full decoding\n",
                2 * reused, 2 * full);
    std::filesystem::remove_all(folder);
    return 0;
}
