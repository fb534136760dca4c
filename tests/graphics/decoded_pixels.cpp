// Prints, for each picture the decoders' fuzz replays run (the samples of
// each kind and a fixed series of mutations of them), a digest of the input
// and of the pixels the kind's decoder makes of it, or its refusal. Two
// builds of the decoders (amd64 and an arm64 build run under emulation,
// tools/arm64-check.sh) must print the same lines: the decoders' pixels may
// not depend on the machine.
//
//   decoded_pixels [MUTATIONS]          (default 300 per kind)
#include "base/exception.hpp"
#include "graphics/bitmap_graphic.hpp"
#include "graphics/icon_graphic.hpp"
#include "graphics/jpeg_graphic.hpp"
#include "support/files.hpp"
#include "support/fuzz_mutator.hpp"

#include <QByteArray>
#include <QCryptographicHash>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

std::string digest(QByteArrayView bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)
        .toHex()
        .left(16)
        .toStdString();
}

// The size, format and every visible byte of each row (not the padding at
// the rows' ends, which the decoders never write).
std::string pixelDigest(const QImage& image) {
    if (image.isNull()) return "null";
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const qsizetype rowBytes = (qsizetype(image.width()) * image.depth() + 7) / 8;
    for (int y = 0; y < image.height(); ++y)
        hash.addData(
            QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)), rowBytes));
    return std::to_string(image.width()) + "x" + std::to_string(image.height()) + "/" +
           std::to_string(int(image.format())) + "/" + hash.result().toHex().left(16).toStdString();
}

// What one kind's decoder makes of the bytes: its images, or its refusal.
using Decoder = std::function<std::string(const std::string&)>;

std::string refusal(const base::Exception& failure) {
    return std::string("refused ") + failure.kind() + " " +
           digest(QByteArrayView(failure.message()));
}

std::string decodeBitmap(const std::string& bytes) {
    try {
        return pixelDigest(graphics::decodeBitmapFile(bytes));
    } catch (const base::Exception& failure) {
        return refusal(failure);
    }
}

std::string decodeIcon(const std::string& bytes) {
    try {
        return pixelDigest(graphics::buildIconImage(bytes));
    } catch (const base::Exception& failure) {
        return refusal(failure);
    }
}

// Every scale libjpeg is asked for, each with its error number.
std::string decodeJpeg(const std::string& bytes) {
    std::string line;
    for (int denominator : {1, 2, 4, 8}) {
        try {
            QImage image;
            const int error = graphics::decodeJpeg(bytes, denominator, image);
            line += " 1/" + std::to_string(denominator) + ":" + std::to_string(error) + ":" +
                    pixelDigest(image);
        } catch (const base::Exception& failure) {
            line += " 1/" + std::to_string(denominator) + ":" + refusal(failure);
        }
    }
    return line;
}

std::vector<std::string> samples(const std::string& prefix) {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(painel_test::samplePath("")))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> found;
    for (const auto& path : paths) found.push_back(painel_test::readFile(path));
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    const int mutations = argc > 1 ? std::atoi(argv[1]) : 300;
    const std::pair<const char*, Decoder> kinds[] = {
        {"bmp_", decodeBitmap}, {"ico_", decodeIcon}, {"jpeg_", decodeJpeg}};
    for (const auto& [prefix, decode] : kinds) {
        const auto corpus = samples(prefix);
        if (corpus.size() < 2) {
            std::fprintf(stderr, "decoded_pixels: no samples %s* in %s\n", prefix,
                         painel_test::samplePath("").c_str());
            return 1;
        }
        // The same series as the fuzz replay's, from its seed.
        std::mt19937 random(20261213);
        for (int index = -int(corpus.size()); index < mutations; ++index) {
            const std::string input =
                index < 0 ? corpus[corpus.size() + index]
                          : painel_test::mutate(corpus[random() % corpus.size()], corpus, random);
            std::printf("%s%d %s %s\n", prefix, index, digest(QByteArrayView(input)).c_str(),
                        decode(input).c_str());
        }
    }
    return 0;
}
