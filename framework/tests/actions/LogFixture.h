#pragma once

#include <filesystem>
#include <string>
#include <vector>

// A temp directory for one test, removed afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // Writes `text` to `name` in the directory; the file's path.
    std::string Write(const std::string& name, const std::string& text) const;

private:
    std::filesystem::path m_path;
};

// The lines of a text file, without their line ends.
std::vector<std::string> ReadLines(const std::filesystem::path& path);
