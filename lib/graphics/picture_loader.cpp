#include "graphics/picture_loader.hpp"

#include "graphics/picture_file.hpp"

#include <QCryptographicHash>

#include <algorithm>

namespace graphics {
namespace {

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

PictureLoad::PictureLoad(PictureFile& file, std::string name, PictureKind kind, QSize frame)
    : file_(file), name_(std::move(name)), frame_(frame), graphic_(makeGraphic(kind)) {
    if (frame_.isValid() && graphic_->loadsForFrame()) return;
    bytes_ = file_.read(graphic_->maxFileBytes());
    if (!bytes_) rethrowNamed(name_, [&] { graphic_->refuseTooLarge(file_.stamp().size); });
    read_ = true;
}

PictureLoad::~PictureLoad() = default;

std::uint64_t PictureLoad::size() const { return bytes_ ? bytes_->size() : file_.size(); }

QByteArray PictureLoad::digest() const {
    if (bytes_)
        return QCryptographicHash::hash(
            QByteArrayView(bytes_->data(), static_cast<qsizetype>(bytes_->size())),
            QCryptographicHash::Sha256);
    // A mebibyte at a time: the file may be far larger than any decoding.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::string chunk(std::size_t{1} << 20, '\0');
    for (std::uint64_t at = 0; at < file_.size(); at += chunk.size()) {
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), file_.size() - at));
        if (!file_.read(at, count, chunk.data())) return {};
        hash.addData(QByteArrayView(chunk.data(), static_cast<qsizetype>(count)));
    }
    return hash.result();
}

std::unique_ptr<Graphic> PictureLoad::decode() {
    try {
        rethrowNamed(name_, [&] {
            if (bytes_)
                graphic_->loadFromBytes(*bytes_);
            else
                graphic_->loadForFrame(file_, frame_);
        });
        read_ = true;
    } catch (const base::Exception& e) {
        // Refused from its header alone: nothing more was read.
        if (!dynamic_cast<const EPictureTooLarge*>(&e)) read_ = true;
        // The shop's program may be writing the file right now: what was
        // read is no picture to refuse, and it is read again next time.
        if (file_.changedSinceOpened()) return nullptr;
        throw;
    }
    if (file_.changedSinceOpened()) return nullptr;
    return std::move(graphic_);
}

std::unique_ptr<Graphic> PictureLoader::load(const std::string& name, QSize frame) {
    const PictureKind kind = pictureKindOf(name);
    if (kind == PictureKind::SystemPicture) return makeGraphic(PictureKind::SystemPicture);
    PictureFile file(name);
    PictureLoad load(file, name, kind, frame);
    struct CountRead {
        PictureLoad& load;
        std::uint64_t& count;
        ~CountRead() { count += load.readFile() ? 1 : 0; }
    } counted{load, filesRead_};
    return load.decode();
}

}  // namespace graphics
