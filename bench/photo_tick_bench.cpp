// The photo's share of a tick: what the photo frame's worker costs to load a
// picture file for the 227 x 175 frame and draw it there, against plain libjpeg
// decoding the same file (read, header, decoding every row into memory, as
// djpeg does without writing it out), at full size and at 1/8, libjpeg's
// smallest scale. Prints table rows for bench/run.
//
//   photo_tick_bench FOLDER PAIRS
//
// FOLDER keeps the generated pictures between runs.

#include "bench/bench_pictures.hpp"
#include "bench/bench_stats.hpp"

#include "controls/photo_worker.hpp"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <jpeglib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
const QRect kFrame(0, 0, 227, 175);

fs::path ensureFile(const fs::path& path, const std::function<std::string()>& make) {
    if (!fs::exists(path)) {
        const std::string bytes = make();
        const fs::path part = path.string() + ".part";
        std::ofstream(part, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        fs::rename(part, path);
    }
    return path;
}

std::string readFile(const fs::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw std::runtime_error("cannot open " + path.string());
    std::string bytes(static_cast<std::size_t>(fs::file_size(path)), '\0');
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    bytes.resize(got);
    return bytes;
}

struct JpegFailure {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// What djpeg does for a file, without writing the pixels out: read it,
// parse the header, decode every row at 1/denominator into memory.
std::size_t plainDecode(const fs::path& path, int denominator) {
    const std::string bytes = readFile(path);
    jpeg_decompress_struct cinfo;
    JpegFailure failure;
    cinfo.err = jpeg_std_error(&failure.mgr);
    failure.mgr.error_exit = [](j_common_ptr c) {
        std::longjmp(reinterpret_cast<JpegFailure*>(c->err)->jump, 1);
    };
    jpeg_create_decompress(&cinfo);
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&cinfo);
        throw std::runtime_error("libjpeg refused " + path.string());
    }
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned>(denominator);
    jpeg_start_decompress(&cinfo);
    const std::size_t stride =
        static_cast<std::size_t>(cinfo.output_width) * cinfo.output_components;
    std::unique_ptr<JSAMPLE[]> image(new JSAMPLE[stride * cinfo.output_height]);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = image.get() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    const std::size_t size = stride * cinfo.output_height + image[stride / 2];
    jpeg_destroy_decompress(&cinfo);
    return size;
}

double timed(const std::function<void()>& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: photo_tick_bench FOLDER PAIRS\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    try {
        const fs::path folder = argv[1];
        const int pairs = std::atoi(argv[2]);
        fs::create_directories(folder);
        // More photos taking turns than the worker keeps decodings of, so
        // that each turn decodes.
        std::vector<fs::path> photos;
        for (const char* name : {"foto-a.jpg", "foto-b.jpg", "foto-c.jpg", "foto-d.jpg"}) {
            const int seed = 12 + static_cast<int>(photos.size());
            photos.push_back(ensureFile(
                folder / name, [seed] { return bench::makePhoto(kWidth, kHeight, seed); }));
        }
        const fs::path& photoA = photos.front();
        const fs::path bigBitmap = ensureFile(folder / "foto-12mpx.bmp",
                                              [] { return bench::makeBitmap(kWidth, kHeight); });
        const fs::path boundBitmap =
            ensureFile(folder / "foto-4mpx.bmp", [] { return bench::makeBitmap(2048, 2048); });

        QImage canvas(kFrame.size(), QImage::Format_RGB32);
        // A tick's photo work: the frame's worker loads the file (it decides
        // what to read and decode, reusing what it kept) and draws it at
        // the frame's size; the frame then copies those pixels. A refusal
        // is the tick's result.
        std::mutex mutex;
        std::condition_variable doneOne;
        std::optional<controls::DecodedPhoto> outcome;
        controls::PhotoWorker worker([&](controls::DecodedPhoto photo) {
            std::lock_guard lock(mutex);
            outcome = std::move(photo);
            doneOne.notify_one();
        });
        bool refused = false;
        auto tick = [&](const fs::path& path) {
            std::unique_lock lock(mutex);
            outcome.reset();
            worker.decode(path.string(), kFrame.size());
            doneOne.wait(lock, [&] { return outcome.has_value(); });
            if (outcome->failure) refused = true;
            if (outcome->image.isNull()) return;
            QPainter painter(&canvas);
            painter.drawImage(kFrame, outcome->image);
        };

        // A photo that changes at every tick: four in turn, each decoded.
        bench::Pairs changedEighth, changedFull;
        for (int i = 0; i < pairs; ++i) {
            const fs::path& path = photos[static_cast<std::size_t>(i) % photos.size()];
            double ours = 0, eighth = 0, full = 0;
            if (i % 2) {
                eighth = timed([&] { plainDecode(path, 8); });
                full = timed([&] { plainDecode(path, 1); });
                ours = timed([&] { tick(path); });
            } else {
                ours = timed([&] { tick(path); });
                eighth = timed([&] { plainDecode(path, 8); });
                full = timed([&] { plainDecode(path, 1); });
            }
            changedEighth.add(ours, eighth);
            changedFull.add(ours, full);
        }
        const auto mb = [](const fs::path& p) {
            char text[16];
            std::snprintf(text, sizeof text, "%.1f", static_cast<double>(fs::file_size(p)) / 1e6);
            return std::string(text);
        };
        bench::printRow(
            "photo tick, changed 12 Mpx JPEG (" + mb(photoA) + " MB) vs plain 1/8 decode",
            changedEighth, "ms", "worker: read, header, 1/8 decode, draw");
        bench::printRow("photo tick, changed 12 Mpx JPEG vs plain full decode", changedFull, "ms");

        // The same file at every tick: nothing but a look at the file and a
        // draw, against the cheapest plain way to show it again (decoding
        // at 1/8).
        bench::Pairs sameJpeg;
        tick(photoA);
        for (int i = 0; i < pairs; ++i) {
            double ours = 0, peer = 0;
            if (i % 2) {
                peer = timed([&] { plainDecode(photoA, 8); });
                ours = timed([&] { tick(photoA); });
            } else {
                ours = timed([&] { tick(photoA); });
                peer = timed([&] { plainDecode(photoA, 8); });
            }
            sameJpeg.add(ours, peer);
        }
        bench::printRow("photo tick, same 12 Mpx JPEG vs plain 1/8 decode", sameJpeg, "ms");

        // Bitmaps, unchanged: the largest the old bound admitted, and a
        // 12 Mpx one, which it refused.
        bench::Pairs sameBitmap, sameBig;
        refused = false;
        tick(boundBitmap);
        tick(bigBitmap);
        if (refused) throw std::runtime_error("a bitmap was refused");
        for (int i = 0; i < pairs; ++i) {
            sameBitmap.add(timed([&] { tick(boundBitmap); }), 0);
            sameBig.add(timed([&] { tick(bigBitmap); }), 0);
        }
        auto single = [](const std::string& figure, const bench::Pairs& p,
                         const std::string& note) {
            char text[32];
            std::snprintf(text, sizeof text, "%.2f ms", bench::median(p.ours));
            bench::printPlainRow(figure, text, "-", "-", note);
        };
        single("photo tick, same 2048x2048 BMP (" + mb(boundBitmap) + " MB)", sameBitmap,
               "file looked at, not read; frame-sized picture copied");
        single("photo tick, same 12 Mpx BMP (" + mb(bigBitmap) + " MB)", sameBig,
               "file looked at, not read; frame-sized picture copied");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "photo_tick_bench: %s\n", e.what());
        return 1;
    }
}
