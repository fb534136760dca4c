#pragma once
// Files for tests: a folder of the test's own, the working directory moved
// for a while, whole files read and written, and the sample pictures.

#include <filesystem>
#include <string>

namespace painel_test {

// A fresh folder under the system's temporary folder, removed with
// everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const noexcept { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::filesystem::path operator/(const std::string& name) const {
        return std::filesystem::path(path_) / name;
    }

private:
    std::string path_;
};

// Makes a folder the working directory for the test's duration.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& path);
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// A picture under tests/graphics/samples, by its path or its bytes.
std::string samplePath(const std::string& name);
std::string readSample(const std::string& name);

// A write lock on the file through an open file description of its own, as
// another program writing it would hold; -1 if it cannot be taken.
int holdWriteLock(const std::string& name);

}  // namespace painel_test
