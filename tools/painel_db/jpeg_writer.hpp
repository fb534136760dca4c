#pragma once
// Writes RGB pixels as a baseline JPEG file.

#include <cstdint>
#include <string>
#include <vector>

namespace paineldb {

// rgb holds width*height*3 bytes, rows top to bottom. Returns false, with
// errno-style text in error, when the file cannot be written.
bool writeJpeg(const std::string& file, int width, int height,
               const std::vector<std::uint8_t>& rgb, int quality, std::string& error);

}  // namespace paineldb
