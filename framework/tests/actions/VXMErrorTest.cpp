/*
 * Runs the logger against a real log file and checks both what reaches that file and what
 * GetLastText hands back. The sink belongs to the class, not to a logger object, so the fixture
 * points it at a file in its own temp directory before a test and back to standard error after it.
 * Each test then makes a local logger, logs through it and compares the lines read back without
 * their time stamps. The file holds escaped UTF-8 text, while the kept text stays native;
 * passwords are masked in both.
 */
#include "VXMError.h"
#include "LogFixture.h"
#include "VXFieldInfo.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

// LogMessage finds these texts by id. 12 and 13 have a place for the argument and 14 has none, so
// its argument is dropped; an id that is absent, such as 99, gets a text saying so.
const AfxStringEntry kMessages[] = {
    {12, "Error encountered on this Action: %s"},
    {13, "Applying Action: %s"},
    {14, "Syntax Error in Search Condition"},
};
AFX_STRING_TABLE(kMessages);

// A text column named "h_Password" over `value`.
tagVXFieldInfo PasswordColumn(char* value, std::int32_t size, std::int32_t* indicator) {
    // The descriptor keeps the two pointers, not copies, so the caller's buffer and indicator must
    // outlive it.
    tagVXFieldInfo column;
    column.m_name = "h_Password";
    column.m_cType = 1;
    column.m_data = value;
    column.m_bufferLength = size;
    column.m_lengthOrIndicator = indicator;
    return column;
}

class LoggerTest : public ::testing::Test {
protected:
    // A fatal assertion here skips the test body, so no test runs with its lines going to another
    // sink.
    void SetUp() override {
        CString error;
        ASSERT_EQ(CVXMError::SetLogFile(m_log.string().c_str(), error), 0) << error.GetString();
    }
    void TearDown() override { CVXMError::SetLogToStandardError(); }

    // The texts of the logged lines, after their time stamps.
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (const std::string& line : ReadLines(m_log)) {
            // The stamp "YYYY-MM-DD hh:mm:ss " is 10 + 1 + 8 + 1 = 20 characters. A line no longer
            // than that is kept whole, so that a malformed entry shows up in the comparison.
            texts.push_back(line.size() > 20 ? line.substr(20) : line);
        }
        return texts;
    }

    // Must stay declared before m_log, whose initializer calls m_dir.Path(); members are
    // initialized in declaration order.
    TempDir m_dir;
    std::filesystem::path m_log = m_dir.Path() / "actions.log";
};

TEST_F(LoggerTest, LinesCarryTimeSeverityAndText) {
    CVXMError logger;
    logger.LogMessage(13, CVXMError::kInformation, "Audit");
    logger.LogText("engine failed", CVXMError::kError);
    // The sink is still open here, so an entry has to be written out by the time the log call
    // returns.
    const auto lines = ReadLines(m_log);
    ASSERT_EQ(lines.size(), 2u);
    const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (INFO|ERROR) .*)");
    EXPECT_TRUE(std::regex_match(lines[0], stamp)) << lines[0];
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{"INFO Applying Action: Audit", "ERROR engine failed"}));
    CString text;
    int severity = 0;
    logger.GetLastText(text, severity);
    EXPECT_STREQ(text, "engine failed");
    EXPECT_EQ(severity, CVXMError::kError);
    // Reset drops the kept text; severity -1 then tells "nothing logged" from a real severity.
    logger.Reset();
    logger.GetLastText(text, severity);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(severity, -1);
}

// Data that looks like a format reaches the log as it is.
TEST_F(LoggerTest, ArgumentIsNeverReadAsAFormat) {
    CVXMError logger;
    // With printf-style formatting of the argument, %n would write through a parameter nobody
    // passed. The two calls after it cover a text without a placeholder and a null argument, which
    // counts as empty.
    logger.LogMessage(12, CVXMError::kError, "%s%n%x %d");
    logger.LogMessage(14, CVXMError::kError, "ignored");
    logger.LogMessage(12, CVXMError::kError, nullptr);
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{"ERROR Error encountered on this Action: %s%n%x %d",
                                        "ERROR Syntax Error in Search Condition",
                                        "ERROR Error encountered on this Action: "}));
}

TEST_F(LoggerTest, UnknownIdIsLoggedAsSuch) {
    CVXMError logger;
    logger.LogMessage(99, CVXMError::kError, "x");
    EXPECT_EQ(Texts(), std::vector<std::string>{"ERROR Message 99 is not in the message table"});
}

// A text with line ends stays one line of the log.
TEST_F(LoggerTest, LineEndsInTextsCannotForgeEntries) {
    CVXMError logger;
    // Written raw, the line feed would start a second line that looks like an entry of its own.
    // Each control becomes visible characters instead: \n, \r and \x01.
    logger.LogText("bad\n2026-01-01 00:00:00 INFO forged\r\x01", CVXMError::kError);
    EXPECT_EQ(Texts(),
              std::vector<std::string>{"ERROR bad\\n2026-01-01 00:00:00 INFO forged\\r\\x01"});
    CString text;
    int severity = 0;
    logger.GetLastText(text, severity);
    // Only the file is escaped; the kept text still has its real line ends.
    EXPECT_STREQ(text, "bad\n2026-01-01 00:00:00 INFO forged\r\x01");
}

// Texts are native and the log UTF-8; the bytes Windows-1252 leaves
// undefined are escaped as the other controls are.
TEST_F(LoggerTest, NativeTextsAreLoggedInUtf8) {
    CVXMError logger;
    // Byte E9 becomes C3 A9 and 80 becomes E2 82 AC, the euro sign. 81 has no character in
    // Windows-1252, so it is logged as the four characters \x81.
    logger.LogText("Caf\xE9 \x80 \x93ok\x94 \xC9T\xC9 \x81", CVXMError::kError);
    EXPECT_EQ(Texts(), std::vector<std::string>{"ERROR Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cok"
                                                "\xE2\x80\x9D \xC3\x89T\xC3\x89 \\x81"});
}

TEST_F(LoggerTest, PasswordColumnValuesNeverReachTheLog) {
    char secret[32] = "s3cr3t";
    char other[32] = "hunter2";
    char plain[32] = "Ada";
    std::int32_t nts = VX_NTS;
    std::int32_t nullIndicator = VX_NULL_DATA;
    tagVXFieldInfo password = PasswordColumn(secret, sizeof secret, &nts);
    // The copies share the password column's indicator. This one is recognised by its script name
    // alone, since its column name does not contain "Password".
    tagVXFieldInfo scripted = password;
    scripted.m_name = "Secret Column";
    scripted.m_scriptName = "UserPassword";
    scripted.m_data = other;
    tagVXFieldInfo name = password;
    name.m_name = "Name";
    name.m_data = plain;
    // The buffer holds "Ada" but the indicator says NULL, so there is no value to protect. If the
    // buffer were read regardless, "Ada" would be masked in the text below.
    tagVXFieldInfo nulled = password;
    nulled.m_data = plain;
    nulled.m_lengthOrIndicator = &nullIndicator;
    CPtrArray fields;
    fields.Add(&password);
    fields.Add(&scripted);
    fields.Add(&name);
    fields.Add(&nulled);

    CVXMError logger;
    logger.ProtectValues(fields);
    logger.LogText("value s3cr3t and hunter2 of Ada", CVXMError::kError);
    logger.LogMessage(12, CVXMError::kError, "s3cr3t");
    CString text;
    int severity = 0;
    logger.GetLastText(text, severity);
    EXPECT_STREQ(text, "Error encountered on this Action: ********");
    // Reset also forgets the protected values: the next line logs s3cr3t in clear. A logger that
    // is reset needs them given again.
    logger.Reset();
    logger.LogText("s3cr3t", CVXMError::kInformation);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"ERROR value ******** and ******** of Ada",
                                                 "ERROR Error encountered on this Action: ********",
                                                 "INFO s3cr3t"}));
}

// Masked are the places a text puts a password, and a known password of four
// characters or more where it stands whole; a short one spoils no word.
TEST_F(LoggerTest, PasswordsAreMaskedWhereTheyArePutAndAsWholeTokens) {
    char shortValue[8] = "e";
    char longValue[16] = "s3cr3t";
    std::int32_t nts = VX_NTS;
    tagVXFieldInfo column = PasswordColumn(shortValue, sizeof shortValue, &nts);
    tagVXFieldInfo other = PasswordColumn(longValue, sizeof longValue, &nts);
    CPtrArray fields;
    fields.Add(&column);
    fields.Add(&other);
    CVXMError logger;
    logger.ProtectValues(fields);
    logger.ProtectSecret("pw");
    logger.ProtectSecret("hunter2");
    logger.ProtectSecret("my pass");

    struct Case {
        const char* text;
        const char* logged;
    };
    // A known value is masked only as a whole token, so s3cr3ts and hunter22 stay. After a key
    // such as PWD= the value goes whether known or not: up to the closing brace in {my;odd}, and
    // up to the blank in "unknown-secret and more". "Spwd" is no such key, and an empty value
    // stays empty. The mask is eight asterisks for "e" and "hunter2" alike, so it does not tell
    // the length.
    const Case cases[] = {
        {"Applying Action: Notify everyone", "Applying Action: Notify everyone"},
        {"Error encountered on this Action: e", "Error encountered on this Action: e"},
        {"value s3cr3t and s3cr3ts and xs3cr3t", "value ******** and s3cr3ts and xs3cr3t"},
        {"hunter2! (hunter22)", "********! (hunter22)"},
        {"DSN=audit;UID=ann;PWD=e;", "DSN=audit;UID=ann;PWD=********;"},
        {"Server=db;User Id=ann;Password=pw;Timeout=5",
         "Server=db;User Id=ann;Password=********;Timeout=5"},
        {"connect(PWD={my;odd}) failed", "connect(PWD={********}) failed"},
        {"{\"Name\": \"Audit\", \"Password\": \"pw\"}",
         "{\"Name\": \"Audit\", \"Password\": \"********\"}"},
        {"Password: hunter2 was refused", "Password: ******** was refused"},
        {"pwd = unknown-secret and more", "pwd = ******** and more"},
        {"h_Password=e, Name=e", "h_Password=********, Name=e"},
        {"PWD=my pass; his my pass here", "PWD=********; his ******** here"},
        {"the password was wrong; Spwd=abc", "the password was wrong; Spwd=abc"},
        {"PWD=;", "PWD=;"},
    };
    for (const Case& c : cases) {
        logger.LogText(c.text, CVXMError::kError);
        CString text;
        int severity = 0;
        logger.GetLastText(text, severity);
        EXPECT_STREQ(text, c.logged) << c.text;
    }
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        expected.push_back(std::string("ERROR ") + c.logged);
    }
    EXPECT_EQ(Texts(), expected);
}

TEST_F(LoggerTest, UnopenableFileKeepsTheSink) {
    CString error;
    // The directory "none" does not exist, so the file cannot be opened. Both refusals must leave
    // the earlier sink in place, which the line logged afterwards proves.
    EXPECT_EQ(CVXMError::SetLogFile((m_dir.Path() / "none" / "x.log").string().c_str(), error), -1);
    EXPECT_FALSE(error.IsEmpty());
    EXPECT_EQ(CVXMError::SetLogFile("", error), -1);
    CVXMError logger;
    logger.LogText("still here", CVXMError::kInformation);
    EXPECT_EQ(Texts(), std::vector<std::string>{"INFO still here"});
}

TEST(FillArgument, OnlyTheFirstPlaceholderTakesTheArgument) {
    struct Case {
        const char* text;
        const char* argument;
        const char* expected;
    };
    // The inserted text is not scanned again: in the fifth case the argument "%s" replaces the
    // placeholder by itself and the result equals the input. "%d" and a lone "%" are left as they
    // are.
    const Case cases[] = {
        {"no place", "x", "no place"},      {"%s first", "A", "A first"},
        {"last %s", "B", "last B"},         {"%s and %s", "C", "C and %s"},
        {"100% %d %s", "%s", "100% %d %s"}, {"null %s!", nullptr, "null !"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(CVXMError::FillArgument(c.text, c.argument), c.expected) << c.text;
    }
}

} // namespace
