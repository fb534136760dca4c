/*
 * Implements the file helpers. TempFolder creates a unique folder with mkdtemp and removes its
 * whole tree when destroyed. WorkingDirectory restores the previous current directory. The readers
 * and writers move whole files as raw bytes and throw runtime_error on failure.
 */
#include "support/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace painel_test {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "painel-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX inside the buffer, so pattern holds the created
    // folder's name afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::filesystem::remove_all(path_, ec);
}

WorkingDirectory::WorkingDirectory(const std::filesystem::path& path)
    : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
}

WorkingDirectory::~WorkingDirectory() {
    std::error_code ec;
    // Restoring through the error_code overload keeps the destructor from throwing.
    std::filesystem::current_path(previous_, ec);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream's state is checked after the write, so both a failed open and a failed write
    // throw.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string samplePath(const std::string& name) {
    // Joins the file name to the sample folder's path, which the build supplies as
    // PAINEL_TEST_SAMPLES.
    return std::string(PAINEL_TEST_SAMPLES) + "/" + name;
}

std::string readSample(const std::string& name) { return readFile(samplePath(name)); }

int holdWriteLock(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // An open-file-description lock with start and length zero covers the whole file. It conflicts
    // even with other descriptors of this same process, and F_OFD_SETLK fails at once instead of
    // waiting. On success the caller owns and closes the descriptor.
    if (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace painel_test
