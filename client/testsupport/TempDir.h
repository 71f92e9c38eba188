/*
 * Gives a test its own directory under the system's temporary path, builds paths and files inside
 * it, and deletes the whole tree on destruction.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// A scratch directory removed at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qzclient-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer.
        char* made = mkdtemp(pattern.data());
        m_path = made != nullptr ? made : "";
    }
    ~TempDir() {
        std::error_code ignored;
        // The overload with an error code reports failure without throwing from the destructor.
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& relative) const { return m_path + "/" + relative; }

    void MakeDirs(const std::string& relative) const {
        std::filesystem::create_directories(m_path + "/" + relative);
    }
    void WriteFile(const std::string& relative, const std::string& bytes) const {
        std::ofstream(m_path + "/" + relative, std::ios::binary) << bytes;
    }

private:
    std::string m_path;
};
