/*
 * Checks the registry calls against an INI-style options file, in which a section header is a key
 * path under HKEY_LOCAL_MACHINE and the lines below it are that key's values. The fixture points
 * the environment variable kOptionsVariable at a file in a scratch directory; a test writes the
 * file, then opens keys and reads from them. The table of number cases sends each row through two
 * ways of reading, open plus query and the one-call form, and expects the same status from both.
 * The other tests cover buffer sizes, value types, subkeys, file changes and refused calls.
 */
#include "Registry.h"

#include "TestDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>

namespace {

// The same string serves as key path in the calls and as section header in the file, so the two
// match by construction. Each doubled backslash is a single one in the text.
const std::string kZel = "SOFTWARE\\Morvent Technology, Inc.\\Tavrix\\Server\\ZelOptions";
const std::string kVantry = "SOFTWARE\\Morvent Technology, Inc.\\Tavrix\\Server\\VantryOptions";

// GoogleTest builds a new fixture object for each test, so each test gets its own scratch
// directory and no options file is left over from the test before.
class RegistryTest : public ::testing::Test {
protected:
    // Sets the path but creates no file. A test that skips WriteOptions therefore runs with the
    // variable naming a file that does not exist, which is how the missing-file case is made.
    void SetUp() override {
        m_options = m_directory.Path() + "/options.ini";
        setenv(kOptionsVariable, m_options.c_str(), 1);
    }
    // The environment belongs to the whole process, so the variable must go before the scratch
    // directory it points into is deleted with the fixture.
    void TearDown() override { unsetenv(kOptionsVariable); }

    void WriteOptions(const std::string& content) { m_directory.Write("options.ini", content); }

    // Reads a number as the callers do: open the key path, then query the value.
    static LSTATUS ReadNumber(const std::string& path, const char* name, DWORD& value) {
        HKEY key = nullptr;
        LSTATUS status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key);
        if (status != ERROR_SUCCESS) {
            // A failed open must not leave a handle behind, since the early return closes nothing.
            EXPECT_EQ(key, nullptr);
            return status;
        }
        DWORD size = sizeof value;
        // The type filter turns a value that is no 32-bit number into ERROR_UNSUPPORTED_TYPE; the
        // malformed rows of the table depend on it. The null subkey means the value is read from
        // the opened key itself.
        status = RegGetValueA(key, nullptr, name, RRF_RT_REG_DWORD, nullptr, &value, &size);
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        return status;
    }

    // Unlike ReadNumber, this sets no type filter and needs a key that is already open. A text
    // longer than the four bytes of a DWORD comes back as ERROR_MORE_DATA, not as a type error.
    static LSTATUS QueryNumber(HKEY key, const char* name, DWORD& value, DWORD* type = nullptr) {
        DWORD size = sizeof value;
        return RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<BYTE*>(&value), &size);
    }

    // Constructed before SetUp runs and destroyed after TearDown, so the path is valid for as long
    // as the variable refers to it.
    TestDirectory m_directory;
    std::string m_options;
};

struct NumberCase {
    const char* name;
    std::optional<std::string> file; // none: no options file
    // The key path to open, which may differ on purpose from the section written in the file.
    std::string path;
    LSTATUS status;
    // Compared on ERROR_SUCCESS alone; rows that expect a failure carry 0 as a filler.
    DWORD value;
};

// Test names carry the case; the printed parameter does too.
void PrintTo(const NumberCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// RegistryTest already derives from testing::Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second Test base.
class RegistryNumberTest : public RegistryTest, public ::testing::WithParamInterface<NumberCase> {};

// The path goes into the header unchanged, and the lines must bring their own line ends.
// Section("A", "Value = 1\n") gives "[A]\nValue = 1\n".
std::string Section(const std::string& path, const std::string& lines) {
    return "[" + path + "]\n" + lines;
}

std::string Zel(const std::string& lines) {
    return Section(kZel, lines);
}

// The table below is built from these strings at start-up. Objects in one source file are
// initialized from top to bottom, so they must stay above it. This line has 305 characters before
// its line end.
const std::string kLongLine = "Text=" + std::string(300, 'x') + "\n";
// The whole line has 62 characters, far fewer than kLongLine, so a refusal here is due to the
// length of the name.
const std::string kLongName = std::string(60, 'N') + "=1\n";
// The length is passed explicitly because the first byte is zero; without it the string would be
// empty and the case would test nothing.
const std::string kJunk("\0\xff[\n=\x01\n", 7);

// Every case reads the value "Value"; a value of 77 would mean the wrong entry was taken.
const NumberCase kNumberCases[] = {
    {"FileMissingGivesNotFound", std::nullopt, kZel, ERROR_FILE_NOT_FOUND, 0},
    {"SectionMissingGivesNotFound", "[Other]\nValue=1\n", kZel, ERROR_FILE_NOT_FOUND, 0},
    {"ValueMissingGivesNotFound", Zel("Other = 1\n"), kZel, ERROR_FILE_NOT_FOUND, 0},
    {"DecimalNumber", Zel("Value = 8192\n"), kZel, ERROR_SUCCESS, 8192},
    {"HexNumber", Zel("Value = 0x2000\n"), kZel, ERROR_SUCCESS, 8192},
    {"HexWithUpperCasePrefixAndDigits", Zel("Value = 0XfF\n"), kZel, ERROR_SUCCESS, 255},
    {"LargestNumber", Zel("Value = 4294967295\n"), kZel, ERROR_SUCCESS, 4294967295u},
    {"ZeroIsAValue", Zel("Value = 0\n"), kZel, ERROR_SUCCESS, 0},
    {"InlineCommentIsNotPartOfTheNumber", Zel("Value = 12 ; bytes\n"), kZel, ERROR_SUCCESS, 12},
    {"TrailingLetterIsMalformed", Zel("Value = 12x\n"), kZel, ERROR_UNSUPPORTED_TYPE, 0},
    {"EmptyValueIsMalformed", Zel("Value =\n"), kZel, ERROR_UNSUPPORTED_TYPE, 0},
    {"BareHexPrefixIsMalformed", Zel("Value = 0x\n"), kZel, ERROR_UNSUPPORTED_TYPE, 0},
    {"NegativeIsMalformed", Zel("Value = -1\n"), kZel, ERROR_UNSUPPORTED_TYPE, 0},
    {"InnerBlankIsMalformed", Zel("Value = 1 2\n"), kZel, ERROR_UNSUPPORTED_TYPE, 0},
    {"DecimalBeyond32BitsIsMalformed", Zel("Value = 4294967296\n"), kZel, ERROR_UNSUPPORTED_TYPE,
     0},
    {"HexBeyond32BitsIsMalformed", Zel("Value = 0x100000000\n"), kZel, ERROR_UNSUPPORTED_TYPE, 0},
    {"ValueNameIsCaseBlind", Zel("vALUE = 5\n"), kZel, ERROR_SUCCESS, 5},
    {"FirstOfTwoEqualNamesCounts", Zel("Value = 1\nvalue = 77\n"), kZel, ERROR_SUCCESS, 1},
    {"ByteOrderMarkIsSkipped", "\xEF\xBB\xBF" + Zel("Value = 7\n"), kZel, ERROR_SUCCESS, 7},
    {"WindowsLineEnds", "[" + kZel + "]\r\nValue = 9\r\n", kZel, ERROR_SUCCESS, 9},
    {"SyntaxErrorRefusesTheFile", Zel("Value = 1\nnot a pair\n"), kZel, ERROR_BADDB, 0},
    {"IndentedLineRefusesTheFile", Zel("Other = 1\n  Value = 77\n"), kZel, ERROR_BADDB, 0},
    {"OverLongLineRefusesTheFile", Zel("Value = 1\n" + kLongLine), kZel, ERROR_BADDB, 0},
    {"OverLongNameRefusesTheFile", Zel("Value = 1\n" + kLongName), kZel, ERROR_BADDB, 0},
    {"EmptyNameRefusesTheFile", Zel("Value = 1\n= 77\n"), kZel, ERROR_BADDB, 0},
    {"BinaryJunkRefusesTheFile", Zel("Value = 1\n" + kJunk), kZel, ERROR_BADDB, 0},
    {"UnclosedSectionRefusesTheFile", Zel("Value = 1\n") + "[" + kVantry + "\nValue = 2\n", kZel,
     ERROR_BADDB, 0},
    {"ForwardSlashesNameAnotherKey",
     Section("SOFTWARE/Morvent Technology, Inc./Tavrix/Server/ZelOptions", "Value = 77\n"), kZel,
     ERROR_FILE_NOT_FOUND, 0},
    {"TrailingBackslashNamesAnotherKey", Zel("Value = 77\n"), kZel + "\\", ERROR_FILE_NOT_FOUND, 0},
    {"SectionIsCaseBlind",
     Section("software\\MORVENT technology, inc.\\tavrix\\server\\zeloptions", "Value = 3\n"), kZel,
     ERROR_SUCCESS, 3},
    {"LongPathsApartAfterTheirCommonStart",
     Section(kVantry, "Value = 1\n") + Section(kVantry + "Second", "Value = 2\n") +
         Section(kVantry + "Third", "Value = 3\n"),
     kVantry + "Second", ERROR_SUCCESS, 2},
};

TEST_P(RegistryNumberTest, ReadsOrFallsBack) {
    const NumberCase& testCase = GetParam();
    // A row without a file differs from a row with an empty one: nothing is written, so the open
    // meets a missing file.
    if (testCase.file) {
        WriteOptions(*testCase.file);
    }
    DWORD value = 0;
    EXPECT_EQ(ReadNumber(testCase.path, "Value", value), testCase.status);
    if (testCase.status == ERROR_SUCCESS) {
        EXPECT_EQ(value, testCase.value);
    }
    // The one-call form with the key path agrees.
    DWORD direct = 0;
    // The size goes in as the room available and may be changed by the call, so each read starts
    // with a fresh one.
    DWORD size = sizeof direct;
    EXPECT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, testCase.path.c_str(), "Value", RRF_RT_REG_DWORD,
                           nullptr, &direct, &size),
              testCase.status);
    if (testCase.status == ERROR_SUCCESS) {
        EXPECT_EQ(direct, testCase.value);
    }
}

// The row names become part of the test names, so they must be unique and made of letters and
// digits; GoogleTest rejects duplicates and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, RegistryNumberTest, ::testing::ValuesIn(kNumberCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Walks the size up to the limit: ask for it, offer one byte too few, then offer exactly enough.
// The 15 characters plus the terminator make 16 bytes.
TEST_F(RegistryTest, TextNeedsRoomForItsTerminator) {
    WriteOptions(Section(kZel, "SMTP_FROM = tvx@example.com\n")); // 15 characters
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kZel.c_str(), 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);

    DWORD type = REG_NONE;
    DWORD size = 0;
    // A null buffer asks for type and size, and counts as success even though the size passed in
    // is 0.
    EXPECT_EQ(RegQueryValueExA(key, "SMTP_FROM", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 16u);

    char buffer[32];
    // The filler shows which bytes a call has written.
    std::memset(buffer, '#', sizeof buffer);
    // Room for the characters but not for the terminator. The call must refuse and report 16, so
    // that a caller can retry with the right size.
    size = 15;
    EXPECT_EQ(
        RegQueryValueExA(key, "SMTP_FROM", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
        ERROR_MORE_DATA);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(buffer[0], '#') << "nothing is copied when the text does not fit";

    size = 16;
    EXPECT_EQ(
        RegQueryValueExA(key, "SMTP_FROM", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
        ERROR_SUCCESS);
    EXPECT_STREQ(buffer, "tvx@example.com");
    // Index 16 is the first byte past the terminator, so the filler there shows that the call
    // stayed within the size it was given.
    EXPECT_EQ(buffer[16], '#');
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// The file holds plain text, so the type depends on what the text looks like and on what the
// reader asks for. "0x10" reads as the number 16 or as a text of 5 bytes with its terminator,
// while "enabled" is a text alone.
TEST_F(RegistryTest, TypesAreKeptApart) {
    WriteOptions(Section(kZel, "Flag = enabled\nCount = 0x10\n"));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kZel.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);

    // A text of 8 bytes read into a 4-byte number does not fit, whatever the type.
    DWORD number = 0;
    EXPECT_EQ(QueryNumber(key, "Flag", number), ERROR_MORE_DATA);
    EXPECT_EQ(number, 0u);

    DWORD type = REG_NONE;
    EXPECT_EQ(QueryNumber(key, "Count", number, &type), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(number, 16u);

    char text[16];
    DWORD size = sizeof text;
    EXPECT_EQ(RegGetValueA(key, nullptr, "Count", RRF_RT_REG_SZ, &type, text, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ) << "a text reader gets a number's text";
    EXPECT_STREQ(text, "0x10");
    EXPECT_EQ(size, 5u);
    // Each call overwrites the size, so it is set again before the next. Left at 4 here, it would
    // be too small for the 8 bytes of "enabled" below.
    size = sizeof number;
    EXPECT_EQ(RegGetValueA(key, nullptr, "Flag", RRF_RT_REG_DWORD, nullptr, &number, &size),
              ERROR_UNSUPPORTED_TYPE);
    size = sizeof text;
    EXPECT_EQ(RegGetValueA(key, nullptr, "Flag", RRF_RT_ANY, &type, text, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_STREQ(text, "enabled");
    // Flags of 0 admit no type at all, which is a bad call and not a type mismatch.
    EXPECT_EQ(RegGetValueA(key, nullptr, "Flag", 0, nullptr, text, &size), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// A relative path is joined to the path of the open key: "Server" under SOFTWARE\Tavrix must reach
// the section SOFTWARE\Tavrix\Server.
TEST_F(RegistryTest, SubkeyOpensUnderAnOpenKey) {
    WriteOptions("[SOFTWARE\\Tavrix]\nTop = 1\n[SOFTWARE\\Tavrix\\Server]\nLevel = 3\n");
    HKEY top = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrix", 0, KEY_QUERY_VALUE, &top),
              ERROR_SUCCESS);
    HKEY server = nullptr;
    ASSERT_EQ(RegOpenKeyExA(top, "Server", 0, KEY_ALL_ACCESS, &server), ERROR_SUCCESS);
    DWORD value = 0;
    EXPECT_EQ(QueryNumber(server, "Level", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 3u);
    EXPECT_EQ(RegCloseKey(server), ERROR_SUCCESS);
    // Cleared so that the 3 from the query above cannot pass for a result of the next call.
    value = 0;
    DWORD size = sizeof value;
    EXPECT_EQ(RegGetValueA(top, "Server", "Level", RRF_RT_REG_DWORD, nullptr, &value, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 3u);
    // The variable still holds the handle closed above, so the null check shows that a failed open
    // overwrites it.
    EXPECT_EQ(RegOpenKeyExA(top, "Missing", 0, KEY_ALL_ACCESS, &server), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(server, nullptr);
    EXPECT_EQ(RegCloseKey(top), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ChangeOfTheFileIsSeenByTheNextOpen) {
    WriteOptions(Section(kVantry, "FolderLevelColumnCount = 2\n"));
    HKEY before = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kVantry.c_str(), 0, KEY_ALL_ACCESS, &before),
              ERROR_SUCCESS);
    // The new content has the same length as the old and follows at once, so file size or a coarse
    // time stamp alone would not reveal the change.
    WriteOptions(Section(kVantry, "FolderLevelColumnCount = 5\n"));

    DWORD value = 0;
    EXPECT_EQ(QueryNumber(before, "FolderLevelColumnCount", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 2u) << "an open key keeps what it read";
    EXPECT_EQ(ReadNumber(kVantry, "FolderLevelColumnCount", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 5u);
    EXPECT_EQ(RegCloseKey(before), ERROR_SUCCESS);
}

// Covers arguments the calls must reject and handles they must recognise as not open.
TEST_F(RegistryTest, BadCallsAreRefused) {
    WriteOptions(Section(kZel, "Value = 1\n"));
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kZel.c_str(), 1, KEY_ALL_ACCESS, &key),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kZel.c_str(), 0, KEY_ALL_ACCESS, nullptr),
              ERROR_INVALID_PARAMETER);

    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kZel.c_str(), 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    DWORD value = 0;
    DWORD reserved = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Value", &reserved, nullptr, reinterpret_cast<BYTE*>(&value),
                               nullptr),
              ERROR_INVALID_PARAMETER);
    // With the reserved pointer null again, a data buffer without a size is reason enough to
    // refuse.
    EXPECT_EQ(
        RegQueryValueExA(key, "Value", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), nullptr),
        ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // The variable keeps the old handle value after the close, so the next two calls present a
    // handle that was once valid.
    DWORD size = sizeof value;
    EXPECT_EQ(
        RegQueryValueExA(key, "Value", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
        ERROR_INVALID_HANDLE)
        << "a closed key is refused";
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    // The address of a local variable stands for a handle that no open returned; it must be
    // refused both for closing and as a parent key.
    int unrelated = 0;
    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(&unrelated)), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExA(reinterpret_cast<HKEY>(&unrelated), "x", 0, KEY_READ, &key),
              ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, DirectoryIsNoOptionsFile) {
    // Replaces the path from SetUp with one that exists but is a directory. The result must be the
    // same as for a missing file, not ERROR_BADDB.
    setenv(kOptionsVariable, m_directory.Path().c_str(), 1);
    DWORD value = 0;
    EXPECT_EQ(ReadNumber(kZel, "Value", value), ERROR_FILE_NOT_FOUND);
}

} // namespace
