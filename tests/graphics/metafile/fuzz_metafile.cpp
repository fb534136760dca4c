// libFuzzer target: every input is loaded and, when accepted, played.

#include "graphics/metafile/metafile_fuzz_entry.hpp"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Text drawing needs a GUI application for its fonts; no window is shown.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    metafile_test::playFuzzInput(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
