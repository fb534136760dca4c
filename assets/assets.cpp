#include "assets/assets.hpp"

#include <QByteArray>
#include <QResource>
#include <QString>

namespace assets {
namespace {

const QString kBackground = QStringLiteral(":/painel/assets/background.png");
const QString kPlaceholder = QStringLiteral(":/painel/assets/placeholder.jpg");

[[noreturn]] void notFound(const QString& path) {
    throw EResNotFound(base::format("Resource %s not found", qPrintable(path)));
}

QImage loadBackground() {
    QImage image(kBackground, "PNG");
    if (image.isNull()) notFound(kBackground);
    return image.convertToFormat(QImage::Format_ARGB32);
}

QByteArray loadPlaceholder() {
    const QResource resource(kPlaceholder);
    if (!resource.isValid()) notFound(kPlaceholder);
    if (resource.compressionAlgorithm() == QResource::NoCompression) {
        // Stored as is: point at the bytes in the binary, no copy.
        return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                       qsizetype(resource.size()));
    }
    return resource.uncompressedData();
}

}  // namespace

QImage background() {
    // Decoded once; QImage shares its pixels, so callers get cheap copies.
    static const QImage image = loadBackground();
    return image;
}

std::string_view placeholderJpeg() {
    static const QByteArray bytes = loadPlaceholder();
    return {bytes.constData(), std::size_t(bytes.size())};
}

}  // namespace assets
