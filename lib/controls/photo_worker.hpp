#pragma once
// The thread that decodes the photo frame's pictures, so that no photo,
// however large, holds up the thread that paints. Each job opens one file
// once, loads it (graphics::PictureLoad) and draws it into an image of the
// frame's device pixels, which the frame then shows without any scaling.
//
// The worker keeps the last few decodings, the frame's one cache of them:
// a file unchanged since (its stamp, when old enough to vouch for its
// content) or holding the same bytes again is not decoded again, and
// content a kind refused is refused again without being read.

#include "graphics/picture_file.hpp"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace controls {

// What a job made of one file.
struct DecodedPhoto {
    std::uint64_t job = 0;
    std::string name;
    QSize size;
    // The file as the job opened it; nothing is known when it could not be
    // opened (failure then says why).
    graphics::FileStamp stamp;
    bool stamped = false;
    // The frame's pixels; null after a failure or when the file changed
    // while it was read.
    QImage image;
    std::exception_ptr failure;
    // The file was written while it was read: nothing to show or to report.
    bool changedWhileRead = false;
};

class PhotoWorker {
public:
    // done is called on the worker's thread with each finished job, in the
    // order they were asked for.
    explicit PhotoWorker(std::function<void(DecodedPhoto)> done);
    // Waits for the job in progress; the jobs still queued are dropped.
    ~PhotoWorker();
    PhotoWorker(const PhotoWorker&) = delete;
    PhotoWorker& operator=(const PhotoWorker&) = delete;

    // Queues the file's decoding into size device pixels; returns the job's
    // number, which its DecodedPhoto carries.
    std::uint64_t decode(const std::string& name, QSize size);

    // The decoding (or refusal) kept for the file open as file under name,
    // at size, when the file's stamp vouches that it is unchanged since;
    // nullopt when a job has to read it. Any thread.
    std::optional<DecodedPhoto> kept(const std::string& name, const graphics::PictureFile& file,
                                     QSize size);

private:
    struct Job {
        std::uint64_t number;
        std::string name;
        QSize size;
    };
    // One decoding kept, with what tells its content apart.
    struct Kept {
        DecodedPhoto photo;
        // False while the file's time was too recent to tell a later
        // change from none, or the bytes read were not the stamp's size.
        bool trusted = false;
        QByteArray digest;  // empty where none was worth taking
    };
    void run();
    DecodedPhoto work(const Job& job);
    // The kept entry for name at size, moved first in line; nullptr if none.
    Kept* find(const std::string& name, QSize size);
    void keep(Kept kept);

    std::function<void(DecodedPhoto)> done_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::uint64_t lastJob_ = 0;
    bool stopping_ = false;
    // The last decodings, the latest first: the photo on show, the one
    // prepared, and one more, so that photos taking turns, as a short
    // promotion list's do, are decoded once, not at every turn. At most
    // kKept frames of pixels. Guarded by mutex_.
    static constexpr std::size_t kKept = 3;
    std::vector<Kept> kept_;
    std::thread thread_;  // last: started once everything it uses is there
};

}  // namespace controls
