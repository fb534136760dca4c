#include "controls/photo_worker.hpp"

#include "graphics/graphic.hpp"
#include "graphics/picture_kinds.hpp"
#include "graphics/picture_loader.hpp"

#include <QPainter>

#include <algorithm>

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

PhotoWorker::Kept* PhotoWorker::find(const std::string& name, QSize size) {
    const auto it = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& kept) {
        return kept.photo.name == name && kept.photo.size == size;
    });
    if (it == kept_.end()) return nullptr;
    std::rotate(kept_.begin(), it, it + 1);
    return &kept_.front();
}

void PhotoWorker::keep(Kept kept) {
    std::erase_if(kept_, [&](const Kept& old) { return old.photo.name == kept.photo.name; });
    kept_.insert(kept_.begin(), std::move(kept));
    if (kept_.size() > kKept) kept_.resize(kKept);
}

std::optional<DecodedPhoto> PhotoWorker::kept(const std::string& name,
                                              const graphics::PictureFile& file, QSize size) {
    // A time so recent that a further change could keep it proves nothing.
    if (file.changedTooRecentlyToTrust()) return std::nullopt;
    std::lock_guard lock(mutex_);
    const Kept* kept = find(name, size);
    if (!kept || !kept->trusted || kept->photo.stamp != file.stamp()) return std::nullopt;
    return kept->photo;
}

DecodedPhoto PhotoWorker::work(const Job& job) {
    DecodedPhoto out;
    out.job = job.number;
    out.name = job.name;
    out.size = job.size;
    // What was kept of this file, as this job's outcome.
    auto reuse = [&](const DecodedPhoto& kept) {
        out.image = kept.image;
        out.failure = kept.failure;
        return out;
    };
    Kept next;
    try {
        graphics::PictureFile file(job.name);
        out.stamp = file.stamp();
        out.stamped = true;
        if (auto kept = this->kept(job.name, file, job.size)) return reuse(*kept);
        const bool trusted = !file.changedTooRecentlyToTrust();
        // Holds the file's bytes from here on, but not its decoding yet.
        graphics::PictureLoad load(file, job.name, graphics::pictureKindOf(job.name), job.size);

        // A digest costs more than a bitmap's decoding, so it is taken
        // only where the same bytes are likely to come again: from a file
        // read before, or from one whose recent time has it read again
        // next time. Photos that take turns in different files are not
        // hashed.
        bool readBefore = false;
        {
            std::lock_guard lock(mutex_);
            readBefore = find(job.name, job.size) != nullptr;
        }
        const QByteArray digest = readBefore || !trusted ? load.digest() : QByteArray();
        if (!digest.isEmpty()) {
            std::lock_guard lock(mutex_);
            Kept* same = find(job.name, job.size);
            if (same && same->digest == digest && same->photo.stamp.size == load.size()) {
                same->photo.stamp = file.stamp();
                same->trusted = trusted;
                return reuse(same->photo);
            }
        }
        next.trusted = trusted && load.size() == file.stamp().size;
        next.digest = digest;
        next.photo.stamp = file.stamp();
        next.photo.stamp.size = load.size();
        try {
            const auto picture = load.decode();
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
        } catch (const graphics::EFOpenError&) {
            throw;  // a failed read is no verdict on the content
        } catch (...) {
            // Content the kind refuses is refused again while it stays
            // the same.
            out.failure = std::current_exception();
        }
    } catch (...) {
        out.failure = std::current_exception();
        return out;
    }
    next.photo.name = out.name;
    next.photo.size = out.size;
    next.photo.stamped = true;
    next.photo.image = out.image;
    next.photo.failure = out.failure;
    std::lock_guard lock(mutex_);
    keep(std::move(next));
    return out;
}

}  // namespace controls
