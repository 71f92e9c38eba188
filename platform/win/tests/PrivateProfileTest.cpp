/*
 * Runs GetPrivateProfileSectionA on one table of cases, each giving the file's text, the buffer
 * size and the expected result. For each case the test writes the file into a TestDirectory, makes
 * the call, and compares the count, the exact buffer content and the last error.
 */
#include "PrivateProfile.h"

#include "TestDirectory.h"
#include "Thread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>

namespace {

struct SectionCase {
    const char* name;
    std::optional<std::string> file; // none: no such file
    DWORD size;                      // of the caller's buffer
    DWORD result;
    std::string list; // what the buffer holds, both final NULs included
    DWORD lastError;
};

// Test names carry the case; the printed parameter does too.
void PrintTo(const SectionCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// The explicit length keeps the embedded NULs. Each line is 15 characters plus its NUL, so two
// make 32, and the final NUL makes 33. The expected count of 32 leaves out only that last one.
const std::string kLines("Directory=/data\0KeyFile=user.id\0\0", 33);

// When the list is cut, the count is the buffer size less the two closing NULs: a size of 16
// leaves 14 characters of text.
const SectionCase kSectionCases[] = {
    {"MissingFileGivesZero", std::nullopt, 64, 0, std::string(2, '\0'), ERROR_FILE_NOT_FOUND},
    {"MissingSectionGivesZero", "[Other]\nDirectory=/data\n", 64, 0, std::string(2, '\0'),
     ERROR_FILE_NOT_FOUND},
    {"EmptySectionGivesZero", "[Scriva]\n; only a comment\n[Other]\nA=1\n", 64, 0,
     std::string(2, '\0'), ERROR_FILE_NOT_FOUND},
    {"UnusableFileGivesZero", "[Scriva]\nDirectory=/data\nno pair here\n", 64, 0,
     std::string(2, '\0'), ERROR_BADDB},
    {"LinesOfTheSection", "[Other]\nA=1\n[Scriva]\nDirectory = /data\nKeyFile=user.id\n", 64, 32,
     kLines, ERROR_SUCCESS},
    {"SectionNameIsCaseBlind", "[sCRIVA]\nDirectory=/data\nKeyFile=user.id\n", 64, 32, kLines,
     ERROR_SUCCESS},
    // The client's check reads into 16 characters: the list is cut, the count is not 0.
    {"SmallBufferCutsTheList", "[Scriva]\nDirectory=/data\nKeyFile=user.id\n", 16, 14,
     std::string("Directory=/dat\0\0", 16), ERROR_SUCCESS},
    {"IndentedLineIsCopiedAsItsText", "[Scriva]\nDirectory=/data\n  KeyFile=user.id\n", 64, 32,
     kLines, ERROR_SUCCESS},
};

class PrivateProfileTest : public ::testing::TestWithParam<SectionCase> {};

TEST_P(PrivateProfileTest, ReadsTheSection) {
    const SectionCase& testCase = GetParam();
    TestDirectory directory;
    std::string path = directory.Path() + "/client.ini";
    if (testCase.file) {
        directory.Write("client.ini", *testCase.file);
    }
    // Larger than the biggest size in the table, 64, so the guard character at
    // buffer[testCase.size] lies inside the array.
    char buffer[80];
    std::memset(buffer, '#', sizeof buffer);
    // No case expects this value, so a call that leaves the last error untouched fails the test,
    // even where success is expected.
    SetLastError(12345);
    EXPECT_EQ(GetPrivateProfileSectionA("Scriva", buffer, testCase.size, path.c_str()),
              testCase.result);
    // Built with an explicit length because the list contains NULs, at which a plain string
    // comparison would stop.
    EXPECT_EQ(std::string(buffer, testCase.list.size()), testCase.list);
    EXPECT_EQ(buffer[testCase.size], '#') << "nothing is written past the buffer";
    EXPECT_EQ(GetLastError(), testCase.lastError);
}

// The case names become part of the gtest names, so they must be unique and made of letters and
// digits, without blanks.
INSTANTIATE_TEST_SUITE_P(Cases, PrivateProfileTest, ::testing::ValuesIn(kSectionCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
