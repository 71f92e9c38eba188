#pragma once

#include <string>

// Helpers shared by the converter tests: fixtures, a private directory, the
// unrtf reader and the visible text of HTML.

// Path of a file in platform/com/tests/data/rtf.
std::string RtfFixturePath(const std::string& name);
std::string RtfReadFile(const std::string& path);
void RtfWriteFile(const std::string& path, const std::string& bytes);

// A fresh directory, removed with its files when the object goes.
class CRtfTempDir {
public:
    CRtfTempDir();
    ~CRtfTempDir();
    CRtfTempDir(const CRtfTempDir&) = delete;
    CRtfTempDir& operator=(const CRtfTempDir&) = delete;
    std::string Path(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Runs `unrtf --html` on the file: its exit status, its HTML (UTF-8) and what it
// wrote to standard error.
int RtfRunUnrtf(const std::string& rtfPath, std::string& html, std::string& errors);

// Whether LibreOffice's soffice is installed (it is not needed to build or
// test; the tests that use it skip without it).
bool RtfHaveLibreOffice();
// Converts the file with `soffice --headless --convert-to <filter>` into
// `directory` (its profile goes there too): the exit status, and the file made
// in `converted` (empty when none).
int RtfRunLibreOffice(const std::string& path, const std::string& filter,
                      const std::string& directory, std::string& converted);

// The visible text of an HTML document's body in UTF-8, white space collapsed to
// single blanks (no-break spaces included) and trimmed. `encoding` names the
// document's character set.
std::string RtfHtmlText(const std::string& html, const char* encoding);
std::string RtfCollapseSpace(const std::string& utf8);
