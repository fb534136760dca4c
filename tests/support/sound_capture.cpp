#include "support/sound_capture.hpp"

#include "support/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <fstream>
#include <iterator>

namespace painel_test {

namespace {

std::string captureFile() { return SoundCapture::home() + "/captured.raw"; }

}  // namespace

const std::string& SoundCapture::home() {
    static const TempFolder folder;
    static const bool configured = [] {
        // Each opening of the device appends what it plays to the capture:
        // the file plugin truncates a plain file at every open, and a pipe
        // keeps what earlier calls wrote. The null device under it takes
        // the samples as a card would.
        std::ofstream(folder.file(".asoundrc"))
            << "pcm.!default {\n"
               "    type file\n"
               "    slave.pcm \"null\"\n"
               "    file \"| cat >> '"
            << folder.file("captured.raw")
            << "'\"\n"
               "    format \"raw\"\n"
               "}\n"
               "pcm."
            << kHeldDevice
            << " {\n"
               "    type file\n"
               "    slave.pcm \"null\"\n"
               "    file \"| read line < '"
            << folder.file("gate") << "'; cat >> '" << folder.file("captured.raw")
            << "'\"\n"
               "    format \"raw\"\n"
               "}\n"
               "pcm."
            << kMissingDevice
            << " {\n"
               "    type hw\n"
               "    card 31\n"
               "}\n";
        ::mkfifo(folder.file("gate").c_str(), 0600);
        ::setenv("HOME", folder.path().c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        return true;
    }();
    (void)configured;
    return folder.path();
}

SoundCapture::SoundCapture() {
    std::ofstream(captureFile(), std::ios::trunc);
    // Read and write: opening does not wait for a reader, and what is
    // written waits in the FIFO for the next opening of the held device.
    gate_ = ::open((home() + "/gate").c_str(), O_RDWR | O_CLOEXEC);
}

SoundCapture::~SoundCapture() {
    if (gate_ >= 0) ::close(gate_);
}

void SoundCapture::release(int count) {
    const std::string lines(static_cast<std::size_t>(count), '\n');
    if (::write(gate_, lines.data(), lines.size()) != static_cast<ssize_t>(lines.size()))
        throw std::runtime_error("the held device's gate cannot be written");
}

std::vector<std::int16_t> SoundCapture::samples() const {
    std::ifstream in(captureFile(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> out(bytes.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                           static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8);
    return out;
}

}  // namespace painel_test
