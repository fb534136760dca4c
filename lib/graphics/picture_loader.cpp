#include "graphics/picture_loader.hpp"

#include "graphics/picture_file.hpp"
#include "graphics/picture_kinds.hpp"
#include "graphics/picture_limits.hpp"

#include <QByteArray>
#include <QCryptographicHash>

#include <exception>
#include <optional>

namespace graphics {
namespace {

QByteArray digestOf(const std::string& bytes) {
    return QCryptographicHash::hash(
        QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
        QCryptographicHash::Sha256);
}

}  // namespace

// The last file read and what its kind made of it. Only the picture on
// show is kept this way: its graphic shares the decoding with the frame's,
// so keeping it costs nothing while the frame shows it, and it is let go
// as soon as another file is read.
struct PictureLoader::Last {
    PictureKind kind = PictureKind::SystemPicture;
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

std::unique_ptr<Graphic> PictureLoader::load(const std::string& name) {
    const std::string extension = pictureExtension(name);
    const PictureKindEntry* entry = findPictureKind(extension);
    if (!entry) throw EInvalidGraphic("Unknown picture file extension (." + extension + ")");
    if (entry->kind == PictureKind::SystemPicture) return makeGraphic(PictureKind::SystemPicture);

    // Opened at every load, so a file that cannot be opened fails every
    // time, whatever was read from it before.
    PictureFile file(name);
    const bool sameFile = last_ && last_->sameFile(entry->kind, file.stamp());
    if (sameFile && last_->trusted && last_->stamp == file.stamp()) return last_->again();

    std::unique_ptr<Graphic> graphic = makeGraphic(entry->kind);
    auto bytes = file.read(kMaxPictureFileBytes);
    if (!bytes) {
        last_.reset();
        graphic->refuseTooLarge();
    }
    ++filesRead_;

    // A digest costs more than a bitmap's decoding, so it is taken only
    // where the same bytes are likely to come again: from a file read
    // before, or from one whose recent time has it read again next time.
    // Photos that take turns in different files are not hashed.
    const bool trusted = !file.changedTooRecentlyToTrust();
    QByteArray digest;
    if (sameFile || !trusted) digest = digestOf(*bytes);
    if (sameFile && !last_->digest.isEmpty() && last_->stamp.size == bytes->size() &&
        last_->digest == digest) {
        last_->stamp = file.stamp();
        last_->trusted = trusted;
        return last_->again();
    }

    // The previous picture is let go before the new one is decoded.
    last_.reset();
    auto next = std::make_unique<Last>();
    next->kind = entry->kind;
    next->stamp = file.stamp();
    next->stamp.size = bytes->size();
    next->trusted = trusted && bytes->size() == file.stamp().size;
    next->digest = std::move(digest);
    try {
        graphic->loadFromBytes(*bytes);
        next->picture = graphic->reloaded();
    } catch (const base::Exception&) {
        // Content the kind refuses is refused again while it stays the same.
        next->refusal = std::current_exception();
    }
    last_ = std::move(next);
    if (last_->refusal) std::rethrow_exception(last_->refusal);
    return graphic;
}

}  // namespace graphics
