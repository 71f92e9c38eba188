/*
 * Gives each test its own temp directory and helpers to write files into it and read them back by
 * line.
 */
#include "LogFixture.h"

#include <atomic>
#include <fstream>
#include <unistd.h>

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    // The process id separates test programs running side by side, and the counter separates
    // directories within one process.
    m_path = std::filesystem::temp_directory_path() /
             ("vxactions-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir() {
    // The error code overload does not throw for file system errors, which would end the program
    // inside a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::Write(const std::string& name, const std::string& text) const {
    const std::filesystem::path path = m_path / name;
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the path is returned. Binary mode keeps line ends as given.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

std::vector<std::string> ReadLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    return lines;
}
