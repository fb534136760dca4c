#include "graphics/picture_loader.hpp"

#include "graphics/picture_file.hpp"
#include "graphics/picture_kinds.hpp"
#include "graphics/picture_limits.hpp"

#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>
#include <exception>
#include <optional>

namespace graphics {
namespace {

QByteArray digestOf(const std::string& bytes) {
    return QCryptographicHash::hash(
        QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
        QCryptographicHash::Sha256);
}

// Of a file not read whole, a mebibyte at a time; empty when it could not
// all be read.
QByteArray digestOf(const PictureFile& file) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::string chunk(std::size_t{1} << 20, '\0');
    for (std::uint64_t at = 0; at < file.size(); at += chunk.size()) {
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), file.size() - at));
        if (!file.read(at, count, chunk.data())) return {};
        hash.addData(QByteArrayView(chunk.data(), static_cast<qsizetype>(count)));
    }
    return hash.result();
}

// Runs body; a refusal for size gets the file's name before its text, so
// that the one who reads it knows which photo to save again.
template <typename Body>
void rethrowNamed(const std::string& name, Body&& body) {
    try {
        body();
    } catch (const EPictureTooLarge& e) {
        throw EPictureTooLarge(name + ": " + e.message());
    }
}

}  // namespace

// The last file read and what its kind made of it. Only the picture on
// show is kept this way: its graphic shares the decoding with the frame's,
// so keeping it costs nothing while the frame shows it, and it is let go
// as soon as another file is read.
struct PictureLoader::Last {
    PictureKind kind = PictureKind::SystemPicture;
    QSize frame;  // what the picture was loaded for
    FileStamp stamp;
    // False while the file's modification time is too recent to tell a
    // later change from none.
    bool trusted = false;
    // Of the bytes; empty where no digest was worth taking (see load).
    QByteArray digest;
    std::unique_ptr<Graphic> picture;  // or
    std::exception_ptr refusal;

    bool sameFile(PictureKind k, const FileStamp& s) const {
        return kind == k && stamp.device == s.device && stamp.inode == s.inode;
    }
    std::unique_ptr<Graphic> again() const {
        if (refusal) std::rethrow_exception(refusal);
        return picture->reloaded();
    }
};

PictureLoader::PictureLoader() = default;
PictureLoader::~PictureLoader() = default;

std::unique_ptr<Graphic> PictureLoader::load(const std::string& name, QSize frame) {
    const PictureKind kind = pictureKindOf(name);
    if (kind == PictureKind::SystemPicture) return makeGraphic(PictureKind::SystemPicture);

    // Opened at every load, so a file that cannot be opened fails every
    // time, whatever was read from it before.
    PictureFile file(name);
    const bool sameFile = last_ && last_->sameFile(kind, file.stamp()) && last_->frame == frame;
    if (sameFile && last_->trusted && last_->stamp == file.stamp()) return last_->again();

    std::unique_ptr<Graphic> graphic = makeGraphic(kind);
    // Bitmaps are read where the frame samples them, never whole.
    const bool streamed = frame.isValid() && kind == PictureKind::Bitmap;
    std::optional<std::string> bytes;
    if (!streamed) {
        bytes = file.read(graphic->maxFileBytes());
        if (!bytes) {
            last_.reset();
            rethrowNamed(name, [&] { graphic->refuseTooLarge(file.stamp().size); });
        }
        ++filesRead_;
    }

    // A digest costs more than a bitmap's decoding, so it is taken only
    // where the same bytes are likely to come again: from a file read
    // before, or from one whose recent time has it read again next time.
    // Photos that take turns in different files are not hashed.
    const bool trusted = !file.changedTooRecentlyToTrust();
    QByteArray digest;
    if (sameFile || !trusted) digest = bytes ? digestOf(*bytes) : digestOf(file);
    // The shop's program may be writing the file right now: what was read
    // is no picture to show or to report, and it is read again next time.
    if (file.changedSinceOpened()) {
        last_.reset();
        return nullptr;
    }
    const std::uint64_t size = bytes ? bytes->size() : file.stamp().size;
    if (sameFile && !last_->digest.isEmpty() && last_->stamp.size == size &&
        last_->digest == digest) {
        last_->stamp = file.stamp();
        last_->trusted = trusted;
        return last_->again();
    }

    // The previous picture is let go before the new one is decoded.
    last_.reset();
    auto next = std::make_unique<Last>();
    next->kind = kind;
    next->frame = frame;
    next->stamp = file.stamp();
    next->stamp.size = size;
    next->trusted = trusted && size == file.stamp().size;
    next->digest = std::move(digest);
    try {
        rethrowNamed(name, [&] {
            if (!streamed || !graphic->loadForFrame(file, frame)) graphic->loadFromBytes(*bytes);
        });
        if (streamed) ++filesRead_;
        next->picture = graphic->reloaded();
    } catch (const base::Exception& e) {
        // A bitmap refused from its header alone was not read.
        if (streamed && !dynamic_cast<const EPictureTooLarge*>(&e)) ++filesRead_;
        // Content the kind refuses is refused again while it stays the same.
        next->refusal = std::current_exception();
    }
    if (streamed && file.changedSinceOpened()) return nullptr;
    last_ = std::move(next);
    if (last_->refusal) std::rethrow_exception(last_->refusal);
    return graphic;
}

}  // namespace graphics
