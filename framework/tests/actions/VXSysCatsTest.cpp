/*
 * Loads small JSON catalogues from a temp directory and checks the definitions, the defaults and
 * the refusals that come out. A test writes its text with the fixture's Write, passes the returned
 * path to Load and then reads actions, data sources and the mail type from the same object. A load
 * either succeeds as a whole with 0, or answers -1 with a message and leaves the object empty.
 */
#include "VXSysCats.h"
#include "LogFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class CatalogueTest : public ::testing::Test {
protected:
    // The file name is fixed, so a second Write in one test replaces the earlier catalogue.
    std::string Write(const std::string& text) { return m_dir.Write("catalogue.json", text); }

    TempDir m_dir;
};

TEST_F(CatalogueTest, LoadsEveryFieldInFileOrder) {
    // In the raw string the backslashes reach the JSON parser, which turns \"cat\" into "cat" with
    // plain quotes. The first action sets its fields to distinct values, so that two fields
    // swapped while reading would show; the second gives only a name and shows the defaults.
    const std::string path = Write(R"({
  "Actions": [
    {"Name": "First", "FirstKey": "job", "SecondKey": "People", "SearchCondition": "a = 1",
     "OperationMask": 5, "Kinds": 33, "ScriptText": "x = 1", "ActionScriptType": 1,
     "NativeScript": "@Now", "MailTo": "to", "MailCc": "cc", "MailBcc": "bcc",
     "MailSubject": "subject", "MailBody": "body", "AttachmentPath": "path",
     "AttachmentName": "name", "DataSourceName": "Audit", "ProcedureName": "AddPet",
     "ParameterList": "id;\"cat\"", "Reserved": "r", "RunBefore": "yes",
     "ReflexiveUpdateScript": "u", "ReflexiveDeleteScript": "d", "FirstSourceId": 1,
     "SecondSourceId": 2, "AttachmentScript": "s", "Enabled": 0},
    {"Name": "Second"}
  ],
  "DataSources": [
    {"Name": "Audit", "SecondDatabaseString": "two", "DatabasePath": "/srv/a.db",
     "ServerName": "srv", "UserName": "ann", "PasswordEnv": "VXCATS_TEST_PASSWORD",
     "ConnectionType": 12, "BackEndType": 901}
  ],
  "Mail": {"MailType": 3}
})");
    CVXSysCats cats;
    ASSERT_EQ(cats.Load(path.c_str()), 0) << cats.GetErrorMessage().GetString();
    ASSERT_EQ(cats.GetActionCount(), 2);
    const CVXActionDef& a = *cats.GetAction(0);
    EXPECT_STREQ(a.Name, "First");
    EXPECT_STREQ(a.FirstKey, "job");
    EXPECT_STREQ(a.SecondKey, "People");
    EXPECT_STREQ(a.SearchCondition, "a = 1");
    EXPECT_EQ(a.OperationMask, 5);
    EXPECT_EQ(a.Kinds, 33);
    EXPECT_STREQ(a.ScriptText, "x = 1");
    EXPECT_EQ(a.ActionScriptType, 1);
    EXPECT_STREQ(a.NativeScript, "@Now");
    EXPECT_STREQ(a.MailTo, "to");
    EXPECT_STREQ(a.MailCc, "cc");
    EXPECT_STREQ(a.MailBcc, "bcc");
    EXPECT_STREQ(a.MailSubject, "subject");
    EXPECT_STREQ(a.MailBody, "body");
    EXPECT_STREQ(a.AttachmentPath, "path");
    EXPECT_STREQ(a.AttachmentName, "name");
    EXPECT_STREQ(a.DataSourceName, "Audit");
    EXPECT_STREQ(a.ProcedureName, "AddPet");
    EXPECT_STREQ(a.ParameterList, "id;\"cat\"");
    EXPECT_STREQ(a.Reserved, "r");
    EXPECT_STREQ(a.RunBefore, "yes");
    EXPECT_STREQ(a.ReflexiveUpdateScript, "u");
    EXPECT_STREQ(a.ReflexiveDeleteScript, "d");
    EXPECT_EQ(a.FirstSourceId, 1);
    EXPECT_EQ(a.SecondSourceId, 2);
    EXPECT_STREQ(a.AttachmentScript, "s");
    EXPECT_EQ(a.Enabled, 0);
    const CVXActionDef& b = *cats.GetAction(1);
    EXPECT_STREQ(b.Name, "Second");
    // An action without "Enabled" is enabled, whereas the explicit 0 of the first action must
    // survive; absent and 0 are different things.
    EXPECT_EQ(b.Enabled, 1);
    EXPECT_EQ(b.Kinds, 0);
    // With two actions, index 2 is one past the end and gives null.
    EXPECT_EQ(cats.GetAction(2), nullptr);

    ASSERT_EQ(cats.GetDataSourceCount(), 1);
    const CVXDataSourceDef* source = cats.FindDataSource("Audit");
    ASSERT_NE(source, nullptr);
    // Data source names are compared with their case.
    EXPECT_EQ(cats.FindDataSource("audit"), nullptr);
    EXPECT_STREQ(source->SecondDatabaseString, "two");
    EXPECT_STREQ(source->DatabasePath, "/srv/a.db");
    EXPECT_STREQ(source->ServerName, "srv");
    EXPECT_STREQ(source->UserName, "ann");
    EXPECT_EQ(source->ConnectionType, 12);
    // The number is carried as it stands, even though 901 has no name in VXODBCType.
    EXPECT_EQ(source->BackEndType, 901);
    EXPECT_EQ(cats.GetMailType(), VX_MAIL_SMTP);

    // The catalogue names only an environment variable, and GetPassword reads it at the call, not
    // at Load: the same definition gives an empty text now and "pw" once the variable is set. The
    // first unsetenv rules out a value inherited from the environment; the last keeps the variable
    // from reaching later tests in this process.
    unsetenv("VXCATS_TEST_PASSWORD");
    EXPECT_TRUE(source->GetPassword().IsEmpty());
    setenv("VXCATS_TEST_PASSWORD", "pw", 1);
    EXPECT_STREQ(source->GetPassword(), "pw");
    unsetenv("VXCATS_TEST_PASSWORD");
}

TEST_F(CatalogueTest, EmptyObjectIsAnEmptyCatalogue) {
    CVXSysCats cats;
    // Each top-level member may be left out; without "Mail" the mail type is 0.
    ASSERT_EQ(cats.Load(Write("{}").c_str()), 0);
    EXPECT_EQ(cats.GetActionCount(), 0);
    EXPECT_EQ(cats.GetDataSourceCount(), 0);
    EXPECT_EQ(cats.GetMailType(), 0);
}

// Each refusal names the line and column of the offending token.
TEST_F(CatalogueTest, RefusalsNameTheirPosition) {
    struct Case {
        const char* text;
        const char* position;
        const char* reason;
    };
    // The column is that of the token's last character. In the second case "1" takes columns 12 to
    // 14 of its line, hence 14; in the fourth, 70000 takes 20 to 24, hence 24. Where the position
    // ends in "column " only the line is checked. With a missing comma, the line is that of the
    // token found in its place.
    const Case cases[] = {
        {"{\"Actions\": [\n {\"Name\": \"a\",\n  \"Colour\": \"red\"}]}", "line 3, column 10",
         "unknown field \"Colour\""},
        {"{\"Actions\": [\n {\"Kinds\": \"1\"}]}", "line 2, column 14",
         "\"Kinds\" must be a number"},
        {"{\"Actions\": [\n {\"Name\": 7}]}", "line 2, column 11", "\"Name\" must be a string"},
        {"{\"Actions\": [\n {\"OperationMask\": 70000}]}", "line 2, column 24",
         "\"OperationMask\" must lie between 0 and 65535"},
        {"{\"Actions\": [\n {\"ActionScriptType\": 2}]}", "line 2, column ",
         "\"ActionScriptType\" must lie between 0 and 1"},
        {"{\"Actions\": [\n {\"FirstSourceId\": -1}]}", "line 2, column ", "between 0 and 65535"},
        {"{\"Actions\": [\n {\"Enabled\": 1.5}]}", "line 2, column ", "a fractional number"},
        {"{\"Actions\": [\n {\"Enabled\": true}]}", "line 2, column ", "a boolean"},
        {"{\"Actions\": [\n {\"Name\": {\"x\": 1}}]}", "line 2, column ", "an object"},
        {"{\"Actions\": [\n {\"Name\": [\"x\"]}]}", "line 2, column ", "an array"},
        {"{\"Actions\": [\n {\"Name\": \"a\", \"Name\": \"b\"}]}", "line 2, column ",
         "field \"Name\" given twice"},
        {"{\"Actions\": [\n {\"Name\": \"a\\u0000b\"}]}", "line 2, column ", "NUL"},
        {"{\"Actions\": [\n \"text\"]}", "line 2, column ", "each definition must be an object"},
        {"{\"Actions\": {}}", "line 1, column ", "\"Actions\" must be an array"},
        {"{\"Mail\": []}", "line 1, column ", "\"Mail\" must be an object"},
        {"{\"Mail\": {\"Kind\": 3}}", "line 1, column ", "unknown field \"Kind\""},
        {"{\"Colour\": 1}", "line 1, column ", "unknown field \"Colour\""},
        {"[]", "line 1, column 1", "the catalogue must be a JSON object"},
        {"{\"DataSources\": [\n {\"Name\": \"a\",\n  \"Password\": \"secret\"}]}",
         "line 3, column ", "PasswordEnv"},
        {"{\"DataSources\": [\n {\"BackEndType\": \"901\"}]}", "line 2, column ",
         "\"BackEndType\" must be a number"},
        {"{\"Actions\": [\n {\"Name\": \"a\"\n  \"Kinds\": 1}]}", "line 3, column ",
         "syntax error"},
        {"{\"Actions\": []", "line 1, column ", "syntax error"},
        {"{\"Actions\": []} x", "line 1, column ", "syntax error"},
        {"{\"Actions\": [\n {\"MailSubject\": \"\xCE\xB1 \xCE\xB2\"}]}", "line 2, column ",
         "\"MailSubject\" holds characters that Windows-1252 cannot hold"},
    };
    for (const Case& c : cases) {
        CVXSysCats cats;
        const std::string path = Write(c.text);
        EXPECT_EQ(cats.Load(path.c_str()), -1) << c.text;
        const std::string message = cats.GetErrorMessage().GetString();
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find(c.position), std::string::npos) << c.text << " -> " << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << c.text << " -> " << message;
        // Matters for the case with a "Password" field: the message points to PasswordEnv but must
        // not repeat the value it refused.
        EXPECT_EQ(message.find("secret"), std::string::npos) << message;
        // Definitions read before the offending token are not kept either, such as the data source
        // named "a".
        EXPECT_EQ(cats.GetActionCount(), 0);
        EXPECT_EQ(cats.GetDataSourceCount(), 0);
    }
}

// The catalogue is UTF-8; the texts it gives are native (Windows-1252), so
// keys and script literals match and store what the user wrote.
TEST_F(CatalogueTest, TextsAreReadIntoTheNativeCharacterSet) {
    // The literal is broken before "ft" because a hex escape takes every hex digit that follows,
    // and f is one. C3 A9 is read as E9, E2 80 93 as 96, C3 BC as FC and E2 82 AC as 80.
    const std::string path = Write("{\"Actions\": [{\"Name\": \"R\xC3\xA9union\", "
                                   "\"SecondKey\": \"R\xC3\xA9unions.Compte\", "
                                   "\"ScriptText\": \"Title & \\\" \xE2\x80\x93 gepr\xC3\xBC"
                                   "ft \xE2\x82\xAC\\\"\"}]}");
    CVXSysCats cats;
    ASSERT_EQ(cats.Load(path.c_str()), 0) << cats.GetErrorMessage().GetString();
    ASSERT_EQ(cats.GetActionCount(), 1);
    const CVXActionDef* action = cats.GetAction(0);
    EXPECT_STREQ(action->Name, "R\xE9union");
    EXPECT_STREQ(action->SecondKey, "R\xE9unions.Compte");
    EXPECT_STREQ(action->ScriptText, "Title & \" \x96 gepr\xFC"
                                     "ft \x80\"");
}

TEST_F(CatalogueTest, FailedLoadLeavesNothingOfTheEarlierOne) {
    CVXSysCats cats;
    ASSERT_EQ(cats.Load(Write(R"({"Actions": [{"Name": "a"}]})").c_str()), 0);
    ASSERT_EQ(cats.GetActionCount(), 1);
    // The first action of this text is valid and the misspelt "Nam" comes after it. The count of 0
    // shows that neither "b" nor the "a" of the earlier load remains.
    EXPECT_EQ(cats.Load(Write(R"({"Actions": [{"Name": "b"}, {"Nam": "c"}]})").c_str()), -1);
    EXPECT_EQ(cats.GetActionCount(), 0);
    // A file that cannot be read is refused like a malformed one, with its name in the message.
    EXPECT_EQ(cats.Load((m_dir.Path() / "missing.json").string().c_str()), -1);
    EXPECT_NE(cats.GetErrorMessage().Find("missing.json"), -1);
}

} // namespace
