// Files of the source tree that tests build their places from, found through
// the source directory the build compiles into every test.
#pragma once

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace tvxtest {

// The path of `relative` (such as "client/fixtures/places/demo7.place").
inline std::string SourcePath(const std::string& relative) {
    return std::string(TVX_SOURCE_DIR) + "/" + relative;
}

// The whole text of `relative`. A missing or empty file throws, so that the
// test that needs it fails with the file's name instead of going on without.
inline std::string SourceText(const std::string& relative) {
    const std::string path = SourcePath(relative);
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        throw std::runtime_error("the fixture " + path + " cannot be opened");
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.empty()) {
        throw std::runtime_error("the fixture " + path + " is empty");
    }
    return text;
}

} // namespace tvxtest
