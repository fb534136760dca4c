// The longest stall of the painting thread at a photo tick, and the peak
// memory, for the photos of issue-sized cases: the real photo frame, shown
// on a Qt event loop, ticks once a second as the panel's promotion does,
// while a timer firing every millisecond measures how late the loop runs.
// "worker" is the frame as the panel uses it (showPhoto, the next photo
// prepared after each tick); "painting thread" loads and decodes on the
// tick (graphics::PictureLoader, then drawn), as the panel did before the
// worker. One case per process, so that its peak RSS is its own. Prints
// table rows for bench/run.
//
//   photo_stall_bench FOLDER CASE MODE [TICKS]
//
// FOLDER keeps the generated pictures between runs. MODE is worker or
// painting-thread.

#include "bench/bench_pictures.hpp"
#include "bench/bench_stats.hpp"

#include "controls/photo_frame.hpp"
#include "graphics/picture_loader.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// A 24-bit Windows bitmap of width x height, written whole.
void writeBitmap(const fs::path& path, int width, int height) {
    const std::string bytes = bench::makeBitmap(width, height);
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

fs::path ensure(const fs::path& path, const std::function<void(const fs::path&)>& make) {
    if (!fs::exists(path)) {
        const fs::path part = path.string() + ".part";
        make(part);
        fs::rename(part, path);
    }
    return path;
}

fs::path ensureJpeg(const fs::path& folder, int width, int height, unsigned seed, bool progressive,
                    bool full) {
    const std::string name = std::to_string(width) + "x" + std::to_string(height) +
                             (progressive ? "-prog" : "-base") + (full ? "-444-" : "-420-") +
                             std::to_string(seed) + ".jpg";
    return ensure(folder / name, [&](const fs::path& p) {
        const std::string bytes = bench::makePhoto(
            width, height, seed, {.quality = 90, .progressive = progressive, .fullChroma = full});
        std::ofstream(p, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    });
}

fs::path ensureBitmap(const fs::path& folder, int width, int height) {
    return ensure(folder / (std::to_string(width) + "x" + std::to_string(height) + ".bmp"),
                  [&](const fs::path& p) { writeBitmap(p, width, height); });
}

// Long unchanged, or changed just now.
void setTime(const fs::path& path, bool now) {
    const struct timespec old[2] = {{1600000000, 0}, {1600000000, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), now ? nullptr : old, 0);
}

long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return -1;
}

struct Case {
    std::string name;
    std::string figure;
    std::vector<fs::path> photos;  // shown in turn, one a tick
    bool touch = false;            // the file's time changed before every tick
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: photo_stall_bench FOLDER CASE MODE [TICKS]\n");
        return 2;
    }
    QApplication app(argc, argv);
    try {
        const fs::path folder = argv[1];
        const std::string which = argv[2];
        const bool worker = std::string(argv[3]) == "worker";
        const int ticks = argc > 4 ? std::atoi(argv[4]) : 8;
        fs::create_directories(folder);

        std::vector<Case> cases = {
            {"bmp-1920", "1920 x 1080 BMP, touched every tick", {}, true},
            {"bmp-2048", "2048 x 2048 BMP, touched every tick", {}, true},
            {"bmp-2048-same", "2048 x 2048 BMP, unchanged", {}, false},
            {"bmp-3000", "3000 x 2000 BMP (18 MB), changing", {}, true},
            {"bmp-4000", "4000 x 3000 BMP (36 MB), changing", {}, true},
            {"jpeg-12-420", "three 12 Mpx progressive JPEG promotions, 4:2:0", {}, false},
            {"jpeg-12-444", "three 12 Mpx progressive JPEG promotions, 4:4:4", {}, false},
            {"jpeg-24-444", "three 24 Mpx progressive JPEG promotions, 4:4:4", {}, false},
            {"jpeg-12-same", "12 Mpx JPEG, unchanged", {}, false},
            {"jpeg-48", "8000 x 6000 progressive JPEG (refused)", {}, false},
        };
        Case* chosen = nullptr;
        for (Case& c : cases)
            if (c.name == which) chosen = &c;
        if (!chosen) throw std::runtime_error("no case " + which);
        Case& c = *chosen;
        if (c.name == "bmp-1920") c.photos = {ensureBitmap(folder, 1920, 1080)};
        if (c.name == "bmp-2048" || c.name == "bmp-2048-same")
            c.photos = {ensureBitmap(folder, 2048, 2048)};
        if (c.name == "bmp-3000") c.photos = {ensureBitmap(folder, 3000, 2000)};
        if (c.name == "bmp-4000") c.photos = {ensureBitmap(folder, 4000, 3000)};
        for (unsigned seed : {1u, 2u, 3u}) {
            if (c.name == "jpeg-12-420")
                c.photos.push_back(ensureJpeg(folder, 4000, 3000, seed, true, false));
            if (c.name == "jpeg-12-444")
                c.photos.push_back(ensureJpeg(folder, 4000, 3000, seed, true, true));
            if (c.name == "jpeg-24-444")
                c.photos.push_back(ensureJpeg(folder, 6000, 4000, seed, true, true));
        }
        if (c.name == "jpeg-12-same") c.photos = {ensureJpeg(folder, 4000, 3000, 1, false, false)};
        if (c.name == "jpeg-48") c.photos = {ensureJpeg(folder, 8000, 6000, 1, true, false)};
        for (const auto& p : c.photos) setTime(p, false);

        controls::PhotoFrame frame;
        frame.resize(227, 175);
        graphics::PictureLoader loader;  // for the painting thread's loads
        QImage canvas(frame.size(), QImage::Format_RGB32);
        frame.show();

        // The loop's lateness: how long past its due time the millisecond
        // probe fires; the tick's own work is what delays it.
        QElapsedTimer clock;
        clock.start();
        qint64 lastProbe = -1;
        double worst = 0, worstSteady = 0;
        int tick = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (lastProbe >= 0 && tick > 0) {
                const double late = static_cast<double>(now - lastProbe) / 1e6 - 1.0;
                worst = std::max(worst, late);
                if (tick > 1) worstSteady = std::max(worstSteady, late);
            }
            lastProbe = now;
        });
        // The painting thread's own work for a photo: the tick, and the
        // paint that shows its photo, timed on their own, free of what the
        // machine's load adds to the lateness.
        double worstWork = 0;
        auto timedWork = [&](const std::function<void()>& work) {
            QElapsedTimer spent;
            spent.start();
            work();
            frame.repaint();
            if (tick > 0)
                worstWork = std::max(worstWork, static_cast<double>(spent.nsecsElapsed()) / 1e6);
        };
        int failures = 0;
        QTimer promotion;
        promotion.setInterval(1000);
        QObject::connect(&promotion, &QTimer::timeout, [&] {
            const fs::path& photo = c.photos[static_cast<std::size_t>(tick) % c.photos.size()];
            if (c.touch) setTime(photo, false), setTime(photo, true);
            ++tick;
            timedWork([&] {
                try {
                    if (worker) {
                        frame.showPhoto(photo.string());
                        const fs::path& next =
                            c.photos[static_cast<std::size_t>(tick) % c.photos.size()];
                        if (frame.photoPending())
                            frame.whenSettled([&, next](std::exception_ptr failure) {
                                // The paint of the photo once it is ready.
                                timedWork([] {});
                                if (failure) ++failures;
                                frame.preparePhoto(next.string());
                            });
                        else
                            frame.preparePhoto(next.string());
                    } else {
                        // Loaded and drawn at the frame's size here, as
                        // the frame did on this thread before the worker.
                        if (auto picture = loader.load(photo.string(), canvas.size())) {
                            QPainter painter(&canvas);
                            painter.fillRect(canvas.rect(), Qt::white);
                            picture->draw(painter, canvas.rect());
                        }
                    }
                } catch (...) {
                    ++failures;
                }
            });
            if (tick > ticks) app.quit();
        });
        probe.start();
        promotion.start();
        app.exec();

        char stall[32], steady[32], rss[32], work[32];
        std::snprintf(work, sizeof work, "%.2f ms", worstWork);
        std::snprintf(stall, sizeof stall, "%.1f ms", worst);
        std::snprintf(steady, sizeof steady, "%.1f ms", worstSteady);
        std::snprintf(rss, sizeof rss, "%.0f MB", static_cast<double>(statusKb("VmHWM")) / 1024);
        const std::string mode = worker ? "worker" : "painting thread";
        const std::string note = failures ? std::to_string(failures) + " ticks refused" : "";
        bench::printPlainRow("photo stall, " + c.figure + ", " + mode + ": longest", stall, "-",
                             "-", note);
        bench::printPlainRow(
            "photo stall, " + c.figure + ", " + mode + ": longest after the first tick", steady,
            "-", "-", "");
        bench::printPlainRow(
            "photo tick, " + c.figure + ", " + mode + ": longest work on the painting thread", work,
            "-", "-", "the tick, or the photo's arrival, and its paint");
        bench::printPlainRow("photo peak RSS, " + c.figure + ", " + mode, rss, "-", "-", "");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "photo_stall_bench: %s\n", e.what());
        return 1;
    }
}
