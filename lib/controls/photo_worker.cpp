#include "controls/photo_worker.hpp"

#include "graphics/graphic.hpp"

#include <QPainter>

#include <sys/resource.h>
#include <unistd.h>

namespace controls {

PhotoWorker::PhotoWorker(std::function<void(DecodedPhoto)> done)
    : done_(std::move(done)), thread_([this] { run(); }) {}

PhotoWorker::~PhotoWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_one();
    thread_.join();
}

std::uint64_t PhotoWorker::decode(const std::string& name, QSize size) {
    std::uint64_t number = 0;
    {
        std::lock_guard lock(mutex_);
        number = ++lastJob_;
        jobs_.push_back({number, name, size});
    }
    wake_.notify_one();
    return number;
}

void PhotoWorker::run() {
    // The painting thread must win the machine's few cores: a photo shown
    // a little later is better than a screen that stutters.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        done_(work(job));
    }
}

DecodedPhoto PhotoWorker::work(const Job& job) {
    DecodedPhoto out;
    out.job = job.number;
    out.name = job.name;
    out.size = job.size;
    try {
        {
            // The stamp the frame compares at its tick. Taken before the
            // loader reads: a change in between makes the stamps differ,
            // and the tick then has the file decoded again.
            const graphics::PictureFile file(job.name);
            out.stamp = file.stamp();
            out.stamped = true;
        }
        const auto picture = loader_.load(job.name, job.size);
        if (!picture) {
            out.changedWhileRead = true;
            return out;
        }
        QImage image(job.size, QImage::Format_RGB32);
        const QRect frame(QPoint(0, 0), job.size);
        if (!picture->coversOpaquely(frame)) image.fill(Qt::white);
        {
            QPainter painter(&image);
            picture->draw(painter, frame);
        }
        out.image = std::move(image);
    } catch (...) {
        out.failure = std::current_exception();
    }
    return out;
}

}  // namespace controls
