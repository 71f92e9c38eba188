/*
 * Drives ActionSendMail against a test record and compares the mails that come out, as files in a
 * pickup directory or as messages a loopback SMTP server took, with the expected headers, bodies
 * and log lines. The fixture writes an options file naming the pickup directory and the SMTP
 * settings, so a test that needs other settings calls Options before it sends. Send passes script
 * expressions over the record's fields; Picked then reads back what was written. A refused mail
 * has to leave three traces: the answer -1, its log lines and no new mail.
 */
#include "ActionFixture.h"
#include "Courivo.h"
#include "ReceivedMail.h"
#include "SmtpSink.h"
#include "VXMAction.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Lines = std::vector<std::string>;

// Ends in a line break so that Options can put its keys straight below. The doubled backslashes
// are C++ escapes; the file holds single ones.
constexpr char kSection[] = "[SOFTWARE\\Morvent Technology, Inc.\\Tavrix\\Server\\SMTPInfo]\n";

// A record (Status, Owner) and a pickup directory the options name.
class MailActionTest : public ActionTest {
protected:
    // The pickup directory has to exist before Picked runs, since directory_iterator throws on a
    // missing one. That also lets the tests of refused mails tell "no mail" from "no directory".
    // Options("") leaves a file with the pickup directory as its only key.
    MailActionTest() {
        fs::create_directories(Dir() / "pickup");
        m_owner = &Add(TestField("Owner", "owner@x.org"));
        Add(TestField("Status", "Open"));
        Options("");
    }
    // Section header and pickup line are passed again on each call, so a caller gives just its
    // extra keys, each ended by a line break. Settings from an earlier call have to be repeated if
    // they are still wanted.
    void Options(const std::string& lines) {
        WriteOptions(Dir() / "options.ini",
                     kSection + ("PICKUP_DIRECTORY = " + (Dir() / "pickup").string() + "\n") +
                         lines);
    }
    // The address, subject and body arguments are script expressions, not plain text. Owner
    // without quotes reads the field of that name, while a literal address needs quotes of its own
    // inside the C++ string. An empty argument stands for no expression, which is an error for To
    // but not for the others.
    int Send(CVXMAction& action, const char* to, const char* cc = "", const char* bcc = "",
             const char* subject = "", const char* body = "", int type = VX_MAIL_PICKUP) {
        // The count is taken before the call because the action may add a variable to m_fields for
        // the evaluation. It has to be back at the old count on success and on failure, or a
        // second Send in the same test would start from a different record. EXPECT is used since
        // ASSERT cannot stand in a function that returns a value.
        const int size = m_fields.GetSize();
        const int answer = action.ActionSendMail(m_fields, type, to, cc, bcc, subject, body);
        EXPECT_EQ(m_fields.GetSize(), size) << "the variable is taken out again";
        return answer;
    }
    // The texts of the pickup directory's mails.
    Lines Picked() const {
        Lines texts;
        // The order of directory entries is unspecified, so a test may index the result only when
        // it has checked that there is a single mail.
        for (const auto& entry : fs::directory_iterator(Dir() / "pickup")) {
            // Binary mode keeps the CR LF pairs as written; the tests compare them literally.
            std::ifstream file(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << file.rdbuf();
            texts.push_back(text.str());
        }
        return texts;
    }
    static bool Has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }

    // Points at the Owner field that Add put into the record, so that a test can change the value
    // after the fixture is built.
    TestField* m_owner = nullptr;
};

TEST_F(MailActionTest, ExpressionsBuildTheMail) {
    Catalogue({json{{"Name", "Notify"},
                    {"FirstKey", "job"},
                    {"SecondKey", "People"},
                    {"OperationMask", 7},
                    {"Kinds", 4},
                    {"MailTo", "\"a@x.org;;b@x.org;\""},
                    {"MailCc", "Owner"},
                    {"MailBcc", "\"hidden@x.org\""},
                    {"MailSubject", "\"Status: \" & Status"},
                    {"MailBody", "\"Record is \" & Status"}}
                   .dump()},
              "", json{{"MailType", VX_MAIL_PICKUP}}.dump());
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    EXPECT_EQ(
        action.ExecuteAfter(&m_cats, VX_OP_UPDATE, "job", "People", m_fields, nullptr, nullptr), 0)
        << ::testing::PrintToString(Log());
    const Lines mails = Picked();
    ASSERT_EQ(mails.size(), 1u);
    // The body part begins with the end of a header line and the blank line after it, which proves
    // that the text stands in the body and not among the headers. The final CR LF is added by the
    // mail, not by the expression.
    for (const char* part :
         {"To: a@x.org, b@x.org\r\n", "Cc: owner@x.org\r\n", "Bcc: hidden@x.org\r\n",
          "Subject: Status: Open\r\n", "\r\n\r\nRecord is Open\r\n"}) {
        EXPECT_TRUE(Has(mails[0], part)) << part << mails[0];
    }
    EXPECT_EQ(Log(), (Lines{"INFO Applying Action: Notify"}));
}

TEST_F(MailActionTest, EmptyToFailsWithMessage3AndSendsNothing) {
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    // A valid subject is given, so the failure can come only from To. No expression at all counts
    // as an evaluation error here, not as an empty list.
    EXPECT_EQ(Send(action, "", "", "", "\"s\""), -1);
    EXPECT_TRUE(InOrder(Log(), {"ERROR Problem encountered during VBScript evaluation",
                                "ERROR Problem encountered during script interpretation for To "
                                "field"}));
    EXPECT_TRUE(Picked().empty());
}

TEST_F(MailActionTest, FailingExpressionLogsItsMessageAndStops) {
    struct Case {
        const char* cc;
        const char* bcc;
        const char* subject;
        const char* body;
        const char* message;
    };
    // "= =" is not a valid expression. Each case breaks one field and keeps To valid, so the last
    // log line has to name exactly that field.
    const Case cases[] = {
        {"= =", "", "", "", "ERROR Problem encountered during script interpretation for cc field"},
        {"", "= =", "", "", "ERROR Problem encountered during script interpretation for bcc field"},
        {"", "", "= =", "",
         "ERROR Problem encountered during script interpretation for Subject field"},
        {"", "", "",
         "= =", "ERROR Problem encountered during script interpretation for Body field"},
    };
    for (const Case& c : cases) {
        // Starting from an empty log, back() cannot pick up the line of the case before.
        ClearLog();
        CVXMAction action(VX_SCRIPT_VBSCRIPT);
        EXPECT_EQ(Send(action, "\"a@x.org\"", c.cc, c.bcc, c.subject, c.body), -1);
        EXPECT_EQ(Log().back(), c.message);
    }
    EXPECT_TRUE(Picked().empty());
}

// The constants give a body its line breaks; a misspelt name is an error.
TEST_F(MailActionTest, BodyTakesLineBreaksFromTheConstants) {
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    // vbTab becomes one tab and vbCrLf one CR LF, so the body has two lines, and the mail ends the
    // second with a CR LF of its own.
    EXPECT_EQ(Send(action, "Owner", "", "", "\"s\"",
                   "\"Status:\" & vbTab & Status & vbCrLf & \"Owner: \" & Owner"),
              0)
        << ::testing::PrintToString(Log());
    const Lines mails = Picked();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(ReceivedMail(mails[0]).body, "Status:\tOpen\r\nOwner: owner@x.org\r\n");
    // The expression is 18 characters long, yet the expected message names column 20: the column
    // counts in a longer line that the engine was given. Changing what is put before the
    // expression changes this number.
    EXPECT_EQ(Send(action, "Owner", "", "", "\"s\"", "\"a\" & vbCrLn & \"b\""), -1);
    EXPECT_TRUE(InOrder(Log(), {"ERROR VBScript runtime error at line 1, column 20: Variable is "
                                "undefined: 'vbCrLn'",
                                "ERROR Problem encountered during script interpretation for Body "
                                "field"}))
        << ::testing::PrintToString(Log());
    EXPECT_EQ(Picked().size(), 1u);
}

TEST_F(MailActionTest, EmptySubjectValueSetsNoSubject) {
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    // The expression is a pair of quotes, which evaluates without error to an empty text. The
    // header is then left out altogether instead of being written with no value.
    EXPECT_EQ(Send(action, "Owner", "", "", "\"\"", "\"body\""), 0);
    const Lines mails = Picked();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_FALSE(Has(mails[0], "Subject:")) << mails[0];
    EXPECT_TRUE(Has(mails[0], "To: owner@x.org\r\n"));
}

// A record value must not add headers of its own.
TEST_F(MailActionTest, LineBreaksFromTheRecordAreRefused) {
    // Buffer and indicator are set together so that both describe the same text, here 23 bytes
    // without the terminator. strlen counts the line break like other characters.
    std::strcpy(m_owner->buffer, "a@x.org\r\nBcc: spy@y.org");
    m_owner->indicator = static_cast<std::int32_t>(std::strlen(m_owner->buffer));
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    EXPECT_EQ(Send(action, "Owner"), -1);
    EXPECT_TRUE(InOrder(Log(), {"ERROR A receiver holds a line break and is refused",
                                "ERROR Problem encountered during script interpretation for To "
                                "field"}));
    // The same value is now tried as the subject with a valid To, since a line break there would
    // start a new header just as well.
    EXPECT_EQ(Send(action, "\"a@x.org\"", "", "", "Owner"), -1);
    EXPECT_EQ(Log().back(),
              "ERROR Problem encountered during script interpretation for Subject field");
    EXPECT_TRUE(Picked().empty());
}

// Each element of a list is one mailbox or the mail does not go.
TEST_F(MailActionTest, ElementsThatAreNoMailboxAreRefused) {
    struct Case {
        const char* to;
        const char* refusal;
    };
    const Case cases[] = {
        {"\"Ann <a@x.org>, evil@y.org\"",
         "ERROR A receiver \"Ann <a@x.org>, evil@y.org\" is not a mail address: it holds more "
         "than one address"},
        {"\"a@harbour.example> NOTIFY=SUCCESS ORCPT=rfc822;x@y.example\"",
         "ERROR A receiver \"a@harbour.example> NOTIFY=SUCCESS ORCPT=rfc822\" is not a mail "
         "address: text follows the address: \"> NOTIFY=SUCCESS ORCPT=rfc822\""},
        {"\"ok@x.org;Bad Name\"",
         "ERROR A receiver \"Bad Name\" is not a mail address: it has no '@' after \"Bad\""},
    };
    for (const Case& c : cases) {
        ClearLog();
        CVXMAction action(VX_SCRIPT_VBSCRIPT);
        EXPECT_EQ(Send(action, c.to), -1) << c.to;
        EXPECT_EQ(Log(), (Lines{c.refusal, "ERROR Problem encountered during script "
                                           "interpretation for To field"}));
    }
    EXPECT_TRUE(Picked().empty());
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    // The counterpart to the refusals: a display name with a space is accepted when the address
    // stands in angle brackets, and a bare address gets an empty name.
    EXPECT_EQ(Send(action, "\"Ann Lee <ann@x.org>; bob@x.org\""), 0)
        << ::testing::PrintToString(Log());
    const Lines mails = Picked();
    ASSERT_EQ(mails.size(), 1u);
    const ReceivedMail mail(mails[0]);
    EXPECT_EQ(mail.to,
              (std::vector<ReceivedMail::Mailbox>{{"Ann Lee", "ann@x.org"}, {"", "bob@x.org"}}));
}

// The body is not cut at the old 1,024 bytes, and its long line reaches the
// reader whole though no line of the file is that long.
TEST_F(MailActionTest, LongBodyArrivesWhole) {
    CVXMAction action(VX_SCRIPT_JAVASCRIPT);
    // join puts its separator between the elements, so 5001 empty elements give 5000 times "x";
    // with "END" the body has 5003 characters.
    EXPECT_EQ(Send(action, "\"a@x.org\"", "", "", "", "new Array(5001).join(\"x\") + \"END\""), 0)
        << ::testing::PrintToString(Log());
    const Lines mails = Picked();
    ASSERT_EQ(mails.size(), 1u);
    const ReceivedMail mail(mails[0]);
    EXPECT_EQ(mail.body, std::string(5000, 'x') + "END\r\n");
    // 76 is the usual MIME limit for an encoded line. It is measured on the mail as it was sent,
    // while mail.body is the decoded text.
    EXPECT_LE(mail.longestLine, 76u);
}

TEST_F(MailActionTest, NoMailObjectLogsMessage31) {
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    // To is valid, so the type 0 is the one thing that can fail, and the exact log shows that no
    // expression error came along.
    EXPECT_EQ(Send(action, "\"a@x.org\"", "", "", "", "", 0), -1);
    EXPECT_EQ(Log(), (Lines{"ERROR Mail type 0 is not supported",
                            "ERROR Unable to open the Mail Profile"}));
}

// The loopback server of the SMTP tests, or a skip when it cannot run.
#define TVX_NEED_SMTP_SERVER()                                                                     \
    if (!SmtpSink::Available()) {                                                                  \
        GTEST_SKIP() << "python3-aiosmtpd is not installed (scripts/deps installs it): the "       \
                        "SMTP tests need that real server on loopback";                            \
    }

TEST_F(MailActionTest, SmtpSenderComesFromTheOptions) {
    // This has to be a macro in the test body: GTEST_SKIP returns from the function it stands in,
    // and from a helper the test would just carry on.
    TVX_NEED_SMTP_SERVER();
    SmtpSink sink(Dir() / "sink");
    ASSERT_TRUE(sink.Ready());
    const std::string server = "SMTP_SERVER = 127.0.0.1\nSMTP_TLS = none\nSMTP_TIMEOUT = 10\n"
                               "SMTP_PORT = " +
                               std::to_string(sink.Port()) + "\n";
    Options(server);
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    EXPECT_EQ(Send(action, "Owner", "", "", "\"one\"", "", VX_MAIL_SMTP), 0)
        << ::testing::PrintToString(Log());
    // The action object stays the same and only the options change between the two sends, so the
    // new sender has to take effect on the next send without a new object.
    Options(server + "SMTP_FROM = jobs@x.org\n");
    EXPECT_EQ(Send(action, "Owner", "", "", "\"two\"", "", VX_MAIL_SMTP), 0)
        << ::testing::PrintToString(Log());
    const Lines mails = sink.Messages();
    ASSERT_EQ(mails.size(), 2u);
    // Envelope and header are checked apart. Without SMTP_FROM the envelope sender is the empty
    // "<>"; with it, the address appears both there and in the From header.
    EXPECT_TRUE(Has(mails[0], "X-Envelope-From: <>\r\n")) << "an empty sender\n" << mails[0];
    EXPECT_FALSE(Has(mails[0], "From: jobs"));
    EXPECT_TRUE(Has(mails[1], "X-Envelope-From: jobs@x.org\r\n")) << mails[1];
    EXPECT_TRUE(Has(mails[1], "From: jobs@x.org\r\n"));
    EXPECT_TRUE(Has(mails[1], "X-Envelope-To: owner@x.org\r\n"));
}

// A subject and a body line of 1,199 characters each: the server takes them.
TEST_F(MailActionTest, LongSubjectAndBodyLineReachARealServer) {
    TVX_NEED_SMTP_SERVER();
    SmtpSink sink(Dir() / "sink");
    ASSERT_TRUE(sink.Ready());
    Options("SMTP_SERVER = 127.0.0.1\nSMTP_TLS = none\nSMTP_TIMEOUT = 10\nSMTP_PORT = " +
            std::to_string(sink.Port()) + "\n");
    CVXMAction action(VX_SCRIPT_JAVASCRIPT);
    // 1200 empty elements joined by "Status " give 1199 copies of seven characters, 8393 in all,
    // in one line with a space at its end.
    const char* line = "new Array(1200).join(\"Status \")";
    EXPECT_EQ(Send(action, "Owner", "", "", line, line, VX_MAIL_SMTP), 0)
        << ::testing::PrintToString(Log());
    const Lines mails = sink.Messages();
    ASSERT_EQ(mails.size(), 1u);
    const ReceivedMail mail(mails[0]);
    std::string expected;
    for (int i = 0; i < 1199; ++i) {
        expected += "Status ";
    }
    // The expected text keeps the trailing space, so folding the subject or encoding the body must
    // not trim it.
    EXPECT_EQ(mail.subject, expected);
    EXPECT_EQ(mail.body, expected + "\r\n");
    EXPECT_LE(mail.longestLine, 76u);
}

TEST_F(MailActionTest, FailedSendLogsTheLibrarysTextThenMessage6) {
    TVX_NEED_SMTP_SERVER();
    int port = 0;
    {
        // The block ends the sink's life before the send, and just its port number is kept. The
        // delivery then goes to a port whose server is gone.
        SmtpSink gone(Dir() / "gone");
        port = gone.Port();
    }
    Options("SMTP_SERVER = 127.0.0.1\nSMTP_TLS = none\nSMTP_TIMEOUT = 5\nSMTP_PORT = " +
            std::to_string(port) + "\n");
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    EXPECT_EQ(Send(action, "Owner", "", "", "", "", VX_MAIL_SMTP), -1);
    const Lines log = Log();
    ASSERT_EQ(log.size(), 2u);
    // rfind with position 0 tests the start alone, since the rest of the line is the library's
    // text and may differ between systems.
    EXPECT_EQ(log[0].rfind("ERROR SMTP delivery to 127.0.0.1 failed", 0), 0u) << log[0];
    EXPECT_EQ(log[1], "ERROR Problem encountered during mail delivery");
}

} // namespace
