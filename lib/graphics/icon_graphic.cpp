/*
 * Reads a Windows icon file and turns one of its entries into a premultiplied ARGB image. Loading
 * only checks the six-byte header and keeps the bytes in a shared Built record. The first draw
 * builds the image: the directory is read, the entry with the most colours (capped at the
 * display's 32 bits) and nearest 32 x 32 is picked, and it is decoded as PNG through Qt or as a
 * packed DIB and composed over white. A failed build is stored, thrown at the first draw only, and
 * never retried; before the build, width and height come from the picked directory entry.
 */
#include "graphics/icon_graphic.hpp"

#include "graphics/dib_decoder.hpp"
#include "graphics/picture_limits.hpp"

#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace graphics {
namespace {

using detail::ByteReader;

// The size the panel's icons are meant for.
constexpr int kStandardIconSize = 32;
// The colour depth of the display icons are shown on.
constexpr int kDisplayBits = 32;

// One directory entry: its data's offset and a size clipped to the file, the declared width and
// height with 0 read as 256, the bit depth, and whether the data is a PNG stream.
struct Entry {
    std::size_t offset = 0;
    std::size_t size = 0;
    int width = 0;
    int height = 0;
    int bits = 0;
    bool png = false;
};

bool isPng(ByteReader data) {
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Data shorter than the eight signature bytes is never taken for PNG.
    if (!data.has(0, 8)) return false;
    for (std::size_t i = 0; i < 8; ++i)
        if (data.u8(i) != kSignature[i]) return false;
    return true;
}

// The size IHDR declares, big-endian, which Qt's reader allocates for.
bool pngWithinBound(ByteReader data) {
    // IHDR's width and height sit at bytes 16 and 20, after the signature (8) and the chunk's
    // length and type (8), so 24 bytes must be there.
    if (!data.has(8, 16)) return false;
    auto be32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(data.u8(at)) << 24 |
               static_cast<std::uint32_t>(data.u8(at + 1)) << 16 |
               static_cast<std::uint32_t>(data.u8(at + 2)) << 8 | data.u8(at + 3);
    };
    return withinPictureBound(be32(16), be32(20));
}

int pngBits(ByteReader data) {
    // IHDR is the first chunk: length, "IHDR", width, height, depth, colour type.
    if (!data.has(8, 18)) return 0;
    // The depth is per channel, so it is multiplied by the channels of the colour type: 8 bits of
    // type 6 (RGBA) give 32, of type 2 (RGB) 24; an unknown type gives 0, which readDirectory
    // replaces with the directory's own count.
    const int depth = data.u8(24);
    switch (data.u8(25)) {
    case 0:
    case 3: return depth;
    case 2: return depth * 3;
    case 4: return depth * 2;
    case 6: return depth * 4;
    default: return 0;
    }
}

// The entries whose data lies in the file, in the order of the directory.
std::vector<Entry> readDirectory(ByteReader file) {
    std::vector<Entry> entries;
    // Entries are 16 bytes each, starting at byte 6; a directory cut short ends the list rather
    // than failing it.
    const std::size_t count = file.u16(4);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 6 + 16 * i;
        if (!file.has(at, 16)) break;
        const std::size_t offset = file.u32(at + 12);
        // An entry whose data would start past the file's end is skipped, not kept with an empty
        // size.
        if (offset >= file.size()) continue;
        Entry e;
        e.offset = offset;
        // With a 1000-byte file, an offset of 900 and a declared size of 500, the entry keeps 100
        // bytes.
        e.size = std::min<std::size_t>(file.u32(at + 8), file.size() - offset);
        e.width = file.u8(at) ? file.u8(at) : 256;
        e.height = file.u8(at + 1) ? file.u8(at + 1) : 256;
        const ByteReader data = file.sub(e.offset, e.size);
        e.png = isPng(data);
        if (e.png) {
            e.bits = pngBits(data);
        } else if (data.has(0, 16)) {
            // Planes times bits per pixel, from a header that may lie: no
            // real icon has more than 32 bits, so clamp before multiplying out.
            const std::int64_t planes = std::max<std::int64_t>(1, data.u16(12));
            e.bits = static_cast<int>(std::min<std::int64_t>(planes * data.u16(14), 64));
        }
        // The directory's bit count at entry byte 6 is used only when the data itself told
        // nothing.
        if (e.bits == 0) e.bits = file.u16(at + 6);
        entries.push_back(e);
    }
    return entries;
}

std::optional<Entry> pickEntry(ByteReader file) {
    const auto entries = readDirectory(file);
    std::optional<Entry> best;
    // Capping at 32 makes a deeper entry tie with a 32-bit one, so the size decides between them.
    auto depth = [](const Entry& e) { return std::min(e.bits, kDisplayBits); };
    auto distance = [](const Entry& e) {
        return std::abs(e.width - kStandardIconSize) + std::abs(e.height - kStandardIconSize);
    };
    // Only a strictly better entry replaces the best, so ties keep the earlier one; with 48 x 48
    // and 32 x 32 both at 32 bits, distances 32 and 0 pick the 32 x 32. No entries give nothing.
    for (const auto& e : entries) {
        if (!best || depth(e) > depth(*best) ||
            (depth(e) == depth(*best) && distance(e) < distance(*best)))
            best = e;
    }
    return best;
}

QImage composeOverWhite(const detail::Dib& dib) {
    const int w = dib.image.width(), h = dib.image.height();
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return out;
    // Any nonzero alpha byte makes the alpha channel rule every pixel and the AND mask is ignored;
    // an all-zero alpha falls back to the mask.
    const bool useAlpha =
        std::any_of(dib.alpha.begin(), dib.alpha.end(), [](auto a) { return a != 0; });
    for (int y = 0; y < h; ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(dib.image.constScanLine(y));
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // i indexes alpha and mask row by row, the order the Dib stores them in.
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            const QRgb c = src[x];
            if (useAlpha) {
                dst[x] = qPremultiply(qRgba(qRed(c), qGreen(c), qBlue(c), dib.alpha[i]));
            } else if (!dib.mask.empty() && dib.mask[i]) {
                // Masked pixels are XORed onto the background: black ones
                // leave it as it is, others invert it.
                dst[x] = (c & 0xFFFFFF) == 0 ? qRgba(0, 0, 0, 0)
                                             : qRgb(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c));
            } else {
                dst[x] = c | 0xFF000000;
            }
        }
    }
    return out;
}

}  // namespace

QImage buildIconImage(std::string_view bytes) {
    ++decodeCounters().icon;
    const ByteReader file(bytes);
    const auto entry = pickEntry(file);
    if (!entry) throw EInvalidGraphic("Icon image is not valid");
    const ByteReader data = file.sub(entry->offset, entry->size);
    QImage image;
    if (entry->png) {
        const auto raw = data.bytes();
        // The bound is checked on IHDR's sizes before Qt allocates anything, and again on what Qt
        // actually decoded.
        if (!pngWithinBound(data) ||
            !image.loadFromData(reinterpret_cast<const uchar*>(raw.data()),
                                static_cast<int>(raw.size()), "PNG") ||
            !withinPictureBound(static_cast<std::uint64_t>(image.width()),
                                static_cast<std::uint64_t>(image.height())))
            throw EInvalidGraphic("Icon image is not valid");
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    } else {
        // The Icon role makes the decoder read the header's height as pixels plus the AND mask
        // after them.
        const auto dib = detail::decodePackedDib(data, detail::DibRole::Icon);
        if (!dib) throw EInvalidGraphic("Icon image is not valid");
        image = composeOverWhite(*dib);
    }
    if (image.isNull()) throw EInvalidGraphic("Icon image is not valid");
    return image;
}

QImage standardApplicationIcon() {
    // A plain window: frame, title bar and an empty client area.
    QImage icon(kStandardIconSize, kStandardIconSize, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.fillRect(QRect(2, 4, 28, 24), QColor(0, 0, 0));
    p.fillRect(QRect(3, 5, 26, 5), QColor(0, 0, 128));
    p.fillRect(QRect(3, 11, 26, 16), QColor(255, 255, 255));
    p.fillRect(QRect(25, 6, 3, 3), QColor(192, 192, 192));
    return icon;
}

void IconGraphic::loadFromBytes(std::string_view bytes) {
    // Header: a reserved zero word, the resource type, the entry count.
    const ByteReader file(bytes);
    // Only the header is checked here; the directory and entries are first read by width, height
    // or draw.
    if (!file.has(0, 6) || file.u16(0) != 0) throw EInvalidGraphic("Icon image is not valid");
    const std::uint16_t type = file.u16(2);
    if (type != 0 && type != 1) throw EInvalidGraphic("Icon image is not valid");
    standard_ = type == 0;
    failureThrown_ = false;
    // A fresh Built drops any image or failure of a previous load.
    built_ = std::make_shared<Built>();
    built_->bytes.assign(bytes);
}

// An oversized icon file is refused with the same text as any other invalid icon.
void IconGraphic::refuseTooLarge(std::uint64_t) const {
    throw EInvalidGraphic("Icon image is not valid");
}

void IconGraphic::build() {
    if (!built_ || built_->done) return;
    // done is set before the attempt, so a build that throws is not tried again.
    built_->done = true;
    try {
        built_->image = standard_ ? standardApplicationIcon() : buildIconImage(built_->bytes);
    } catch (...) {
        built_->failure = std::current_exception();
    }
}

void IconGraphic::draw(QPainter& painter, const QRect& target) {
    build();
    if (!built_) return;
    if (built_->failure) {
        // Later draws after the thrown failure return without painting anything.
        if (failureThrown_) return;
        failureThrown_ = true;
        std::rethrow_exception(built_->failure);
    }
    painter.save();
    // The clip keeps an icon larger than the target from painting outside it, since it is drawn
    // unscaled.
    painter.setClipRect(target, Qt::IntersectClip);
    painter.drawImage(target.topLeft(), built_->image);
    painter.restore();
}

int IconGraphic::width() const {
    // Once built, the image's own size is used; a failed build leaves a null image and so 0.
    if (built_ && built_->done) return built_->image.width();
    if (standard_) return kStandardIconSize;
    const auto entry = built_ ? pickEntry(ByteReader(built_->bytes)) : std::nullopt;
    return entry ? entry->width : 0;
}

int IconGraphic::height() const {
    if (built_ && built_->done) return built_->image.height();
    if (standard_) return kStandardIconSize;
    const auto entry = built_ ? pickEntry(ByteReader(built_->bytes)) : std::nullopt;
    return entry ? entry->height : 0;
}

}  // namespace graphics
