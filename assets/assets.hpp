#pragma once
// The two pictures the panel form carries, built into the binary so the panel
// needs no files beside it. Remade by tools/make_assets.

#include <QImage>

#include <string_view>

#include "base/exception.hpp"

namespace assets {

// An embedded picture is missing from the binary: a build fault.
BASE_DECLARE_EXCEPTION(EResNotFound, base::Exception);

// The background: 1280 x 1023 pixels, 32 bits per pixel (QImage::Format_ARGB32),
// brushed metal with white panels where the panel's data controls sit.
QImage background();

// The photo frame's picture until a first photo is loaded: the bytes of a
// 345 x 88 baseline JPEG, valid for the life of the program.
std::string_view placeholderJpeg();

}  // namespace assets
