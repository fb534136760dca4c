#pragma once
// The thread that decodes the photo frame's pictures, so that no photo,
// however large, holds up the thread that paints. Each job loads one file
// (graphics::PictureLoader, with its reuse of an unchanged file's decoding)
// and draws it into an image of the frame's device pixels, which the frame
// then shows without any scaling.

#include "graphics/picture_file.hpp"
#include "graphics/picture_loader.hpp"

#include <QImage>
#include <QSize>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace controls {

// What a job made of one file.
struct DecodedPhoto {
    std::uint64_t job = 0;
    std::string name;
    QSize size;
    // The file as it was opened before it was read; nothing is known when
    // it could not be opened (failure then says why).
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

private:
    struct Job {
        std::uint64_t number;
        std::string name;
        QSize size;
    };
    void run();
    DecodedPhoto work(const Job& job);

    std::function<void(DecodedPhoto)> done_;
    graphics::PictureLoader loader_;  // the worker's own
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::uint64_t lastJob_ = 0;
    bool stopping_ = false;
    std::thread thread_;  // last: started once everything it uses is there
};

}  // namespace controls
