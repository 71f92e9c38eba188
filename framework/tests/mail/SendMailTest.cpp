/*
 * Checks mail from the text a caller hands in to the bytes that leave, both as pickup files and
 * over SMTP to a loopback server. MailTest gives each test its own directory and options file and
 * creates mail objects through the factory; SmtpTest adds the server, and WideMailTest runs
 * oversized mails through both ways. Options must be written before a mail object is created,
 * since the factory reads its settings from them. What arrives is compared as raw text or through
 * ReceivedMail, which uses an independent parser.
 */
#include "SendMail.h"
#include "AwkwardValues.h"
#include "CharacterSet.h"
#include "Courivo.h"
#include "MailEncoding.h"
#include "PickupMail.h"
#include "ReceivedMail.h"
#include "SmtpSink.h"
#include "VXTypes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Reads in binary so that CRLF line ends reach the comparison unchanged. A file that cannot be
// opened gives an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// An independent decoder, so the encoder under test is not checked against itself. Each character
// adds six bits, and a byte is taken off the top once eight are there. "Q2" gives 16 and 54,
// together 1078 in 12 bits; shifted right by 4 that is 67, the letter C, and four bits wait for
// the next character.
std::string Base64Decode(const std::string& text) {
    static const std::string kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int bits = 0;
    unsigned value = 0;
    for (const char c : text) {
        const auto at = kAlphabet.find(c);
        // The padding sign '=' is not in the alphabet and ends the data; leftover bits are
        // dropped.
        if (at == std::string::npos) {
            break;
        }
        // Old bits are never cleared. They run off the top of the unsigned value, and the mask
        // below keeps just the eight wanted.
        value = (value << 6) | static_cast<unsigned>(at);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xFF);
        }
    }
    return out;
}

// A temp directory with an options file that TVX_OPTIONS names.
class MailTest : public ::testing::Test {
protected:
    MailTest() {
        static std::atomic<int> counter{0};
        // The process id separates test programs running at the same time, and the counter
        // separates the fixtures within one of them.
        m_dir = fs::temp_directory_path() /
                ("vxmail-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(m_dir / "pickup");
        // A password left in the developer's environment would otherwise take part in the tests.
        unsetenv(kSmtpPasswordVariable);
    }
    ~MailTest() override {
        unsetenv("TVX_OPTIONS");
        unsetenv(kSmtpPasswordVariable);
        // With an error code remove_all reports failure instead of throwing, which a destructor
        // must not do.
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    // Writes the SMTPInfo section with these lines.
    void Options(const std::string& lines) {
        const fs::path path = m_dir / "options.ini";
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // the variable names it. Each call replaces the whole file, and earlier settings are gone.
        std::ofstream(path) << "[SOFTWARE\\Morvent Technology, Inc.\\Tavrix\\Server\\SMTPInfo]\n"
                            << lines;
        setenv("TVX_OPTIONS", path.string().c_str(), 1);
    }
    // A mail of `type` that `fill` makes, handed over; 0 or -1 with `error`.
    int Deliver(int type, const std::function<void(CSendMail&)>& fill, CString& error) {
        CSendMail* mail = nullptr;
        // A failed creation leaves no mail object, so the reason has to come from the factory;
        // later failures are read from the mail itself.
        if (m_factory.CreateMailObject(type, "", "", mail) != 0) {
            error = m_factory.GetLastError();
            return -1;
        }
        fill(*mail);
        const int answer = mail->Send(0);
        // The error text must be fetched before the release, which takes the mail object away.
        // Results of setters inside fill are not looked at here, because a refused setter makes
        // Send fail too.
        error = mail->GetLastError();
        m_factory.ReleaseMailObject(mail);
        return answer;
    }
    std::vector<fs::path> Picked() const {
        std::vector<fs::path> files;
        // Directory order is unspecified, so tests may count on the number of files but not on
        // which comes first.
        for (const auto& entry : fs::directory_iterator(m_dir / "pickup")) {
            files.push_back(entry.path());
        }
        return files;
    }

    fs::path m_dir;
    CCourivo m_factory;
};

TEST(SendMailTest, SubjectsAreEncodedOnlyWhenNeeded) {
    EXPECT_STREQ(CSendMail::EncodeSubject("Plain ASCII subject"), "Plain ASCII subject");
    // Native text (Windows-1252) goes out in UTF-8.
    EXPECT_STREQ(CSendMail::EncodeSubject("Gr\xFC\xDF"
                                          "e"),
                 "=?UTF-8?B?R3LDvMOfZQ==?=");
    // This subject is pure ASCII and still gets encoded: left as it is, its "=?" could be read as
    // the start of an encoded word.
    EXPECT_STREQ(CSendMail::EncodeSubject("a =?b?= c"), "=?UTF-8?B?YSA9P2I/PSBj?=");

    // A long subject: encoded words of at most 75 characters, folded, no
    // UTF-8 sequence split, and together the whole subject.
    std::string subject;
    std::string utf8;
    for (int i = 0; i < 40; ++i) {
        // In Windows-1252 0xE9 is an e-acute and 0x80 the euro sign. Three native bytes become 2 +
        // 1 + 3 = 6 in UTF-8, so 40 rounds give 240 bytes and need several encoded words.
        subject += "\xE9t\x80";
        utf8 += "\xC3\xA9t\xE2\x82\xAC";
    }
    const std::string encoded = CSendMail::EncodeSubject(subject.c_str()).GetString();
    std::string decoded;
    std::istringstream words(encoded);
    // Each folded line should hold one encoded word. Its CR and the leading blank of a
    // continuation line are folding and not part of the 75 characters.
    for (std::string word; std::getline(words, word, '\n');) {
        if (!word.empty() && word.back() == '\r') {
            word.pop_back();
        }
        if (!word.empty() && word.front() == ' ') {
            word.erase(0, 1);
        }
        ASSERT_LE(word.size(), 75u) << word;
        ASSERT_EQ(word.rfind("=?UTF-8?B?", 0), 0u) << word;
        // The prefix "=?UTF-8?B?" has 10 characters and the closing "?=" has 2, hence the 12. A
        // word of 20 characters holds 8 of Base64.
        const std::string piece = Base64Decode(word.substr(10, word.size() - 12));
        // UTF-8 continuation bytes have the form 10xxxxxx. A piece starting with one would mean
        // that a character was cut between two words, which a reader decoding each word alone
        // would garble.
        ASSERT_NE(static_cast<unsigned char>(piece[0]) & 0xC0, 0x80u) << "split sequence";
        decoded += piece;
    }
    EXPECT_EQ(decoded, utf8);
}

// A null name switches the meaning of the row: it marks a text that must be refused, and address
// then holds the start of the reason.
struct MailboxCase {
    const char* text;
    const char* name;    // null: refused
    const char* address; // the refusal's reason when refused
};

TEST(MailboxTest, ParsesOneMailboxAndRefusesAnythingElse) {
    const std::string longLocal(65, 'l');
    const std::string label(61, 'd');
    // Four labels of 61, three dots between them and ".org" make 251 characters. Each label is
    // within the 63 a host name allows, so just the total length can be at fault. The local part
    // of 65 above is one over the 64 that SMTP allows.
    const std::string longDomain = label + "." + label + "." + label + "." + label + ".org";
    const MailboxCase cases[] = {
        {"a@x.org", "", "a@x.org"},
        {" Ada Lovelace <ada@x.org> ", "Ada Lovelace", "ada@x.org"},
        {" bob@x.org ", "", "bob@x.org"},
        {"<ann@x.org>", "", "ann@x.org"},
        {"\"Lee, Ann\" <ann@x.org>", "Lee, Ann", "ann@x.org"},
        {"John Q. Public <jqp@x.org>", "John Q. Public", "jqp@x.org"},
        {"Ann (work) <ann@x.org> (no (nested) reply)", "Ann", "ann@x.org"},
        {"\"john \\\"jd\\\" doe\"@x.org", "", "\"john \\\"jd\\\" doe\"@x.org"},
        {"\"plain\"@x.org", "", "plain@x.org"},
        {"o'brien+tag@mail.x-y.org", "", "o'brien+tag@mail.x-y.org"},
        {"a@[192.0.2.1]", "", "a@[192.0.2.1]"},
        {"a@[IPv6:2001:db8::1]", "", "a@[IPv6:2001:db8::1]"},
        {"Ren\xE9 M\xFCller <rene@x.org>", "Ren\xE9 M\xFCller", "rene@x.org"},
        {"Ann <a@x.org>, evil@y.org", nullptr, "it holds more than one address"},
        {"a@harbour.example> NOTIFY=SUCCESS ORCPT=rfc822", nullptr,
         "text follows the address: \"> NOTIFY=SUCCESS ORCPT=rfc822\""},
        {"a@x.org b@y.org", nullptr, "text follows the address: \"b@y.org\""},
        {"<a@x.org> tail", nullptr, "text follows the address: \"tail\""},
        {"", nullptr, "it is empty"},
        {"Ann", nullptr, "it has no '@' after \"Ann\""},
        {"a@", nullptr, "it has no domain after the '@'"},
        {"@x.org", nullptr, "it has no local part before an '@'"},
        {"a..b@x.org", nullptr, "its local part \"a..b\" is not a dot-atom"},
        {"r\xE9@x.org", nullptr, "its address holds a character beyond ASCII"},
        {"a@ex\xE4mple.org", nullptr, "its address holds a character beyond ASCII"},
        {"a@-x.org", nullptr, "its domain \"-x.org\" is not a host name"},
        {"a@x_y.org", nullptr, "its domain \"x_y.org\" is not a host name"},
        {"a@[300.1.1.1]", nullptr,
         "its address literal [300.1.1.1] is not an IPv4 or IPv6 address"},
        {"Ann <a@x.org", nullptr, "its address has no closing '>'"},
        {"a@x.org (open", nullptr, "a comment has no end"},
        {"\"tab\there\"@x.org", nullptr, "its quoted local part has no end"},
        {"Ann <a@x.org>;", nullptr, "it holds more than one address"},
    };
    for (const MailboxCase& c : cases) {
        CMailbox mailbox;
        CString reason;
        const int answer = CMailbox::Parse(c.text, mailbox, reason);
        if (c.name == nullptr) {
            EXPECT_EQ(answer, -1) << c.text;
            // The reason needs to begin with the expected text and may go on after it.
            EXPECT_EQ(std::string(reason.GetString()).rfind(c.address, 0), 0u)
                << c.text << ": " << reason.GetString();
            continue;
        }
        ASSERT_EQ(answer, 0) << c.text << ": " << reason.GetString();
        EXPECT_STREQ(mailbox.GetName(), c.name) << c.text;
        EXPECT_STREQ(mailbox.GetAddress(), c.address) << c.text;
    }
    // These two texts are put together at run time and stand outside the table. With its local
    // part and '@' the second comes to 262 characters.
    for (const std::string& text : {longLocal + "@x.org", "abcdefghij@" + longDomain}) {
        CMailbox mailbox;
        CString reason;
        EXPECT_EQ(CMailbox::Parse(text.c_str(), mailbox, reason), -1) << text;
        EXPECT_NE(reason.Find("longer than"), -1) << reason.GetString();
    }
}

TEST_F(MailTest, PickupMailIsOneCompletePrivateFile) {
    // SetSender is not called in this test, so the From header below has to come from SMTP_FROM.
    Options("PICKUP_DIRECTORY = " + (m_dir / "pickup").string() + "\nSMTP_FROM = jobs@x.org\n");
    CSendMail* mail = nullptr;
    ASSERT_EQ(m_factory.CreateMailObject(VX_MAIL_PICKUP, "", "", mail), 0)
        << m_factory.GetLastError().GetString();
    mail->Prepare();
    EXPECT_EQ(mail->AddReceiver("a@x.org"), 0);
    EXPECT_EQ(mail->AddReceiver("b@x.org"), 0);
    EXPECT_EQ(mail->AddCarbonCopy("c@x.org"), 0);
    EXPECT_EQ(mail->AddBlindCopy("d@x.org"), 0);
    EXPECT_EQ(mail->SetSubject("Caf\xE9"), 0);
    EXPECT_EQ(mail->SetBody("line 1\nline 2"), 0);
    EXPECT_EQ(mail->Send(0), 0) << mail->GetLastError().GetString();
    EXPECT_EQ(mail->Send(0), 0) << "a second mail gets a file of its own";
    m_factory.ReleaseMailObject(mail);
    // Releasing also sets the caller's pointer to null, so it cannot be used by mistake
    // afterwards.
    EXPECT_EQ(mail, nullptr);

    const auto files = Picked();
    ASSERT_EQ(files.size(), 2u);
    for (const fs::path& file : files) {
        EXPECT_EQ(file.extension(), ".eml");
        struct stat status {};
        ASSERT_EQ(stat(file.c_str(), &status), 0);
        // The mask drops the file type bits. What remains must be 0600, since the file names blind
        // receivers and holds the whole text.
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        const std::string text = ReadFile(file);
        // A pickup file keeps its Bcc line, because whoever picks it up has no other way to learn
        // of blind receivers. Over SMTP the envelope carries them and the header is left out.
        for (const char* header :
             {"From: jobs@x.org\r\n", "To: a@x.org, b@x.org\r\n", "Cc: c@x.org\r\n",
              "Bcc: d@x.org\r\n", "Subject: =?UTF-8?B?Q2Fmw6k=?=\r\n"}) {
            EXPECT_NE(text.find(header), std::string::npos) << header << text;
        }
        EXPECT_NE(text.find("\r\n\r\nline 1\r\nline 2\r\n"), std::string::npos) << text;
    }
}

// Bad settings are reported when the mail object is created and not at the first Send. The pointer
// stays null and the factory's error names the setting or directory at fault.
TEST_F(MailTest, UnusableSettingsMakeNoMailObject) {
    struct Case {
        int type;
        std::string options;
        const char* text;
    };
    const Case cases[] = {
        {VX_MAIL_PICKUP, "", "is not a directory"},
        {VX_MAIL_PICKUP, "PICKUP_DIRECTORY = /nonexistent/pickup\n", "is not a directory"},
        {0, "", "Mail type 0 is not supported"},
        {VX_MAIL_SMTP, "SMTP_PORT = 70000\n", "SMTP_PORT"},
        {VX_MAIL_SMTP, "SMTP_TLS = maybe\n", "SMTP_TLS"},
    };
    for (const Case& c : cases) {
        Options(c.options);
        // Starts as null in each round, so a factory that hands out an object despite its refusal
        // is noticed.
        CSendMail* mail = nullptr;
        EXPECT_EQ(m_factory.CreateMailObject(c.type, "", "", mail), -1) << c.options;
        EXPECT_EQ(mail, nullptr);
        EXPECT_NE(m_factory.GetLastError().Find(c.text), -1)
            << m_factory.GetLastError().GetString();
    }
}

// A line break would start a header of its own; the mail then never leaves.
TEST_F(MailTest, LineBreaksInAddressesAndSubjectAreRefused) {
    Options("PICKUP_DIRECTORY = " + (m_dir / "pickup").string() + "\n");
    using Setter = int (CSendMail::*)(const CString&);
    // All four address setters share one signature, so a table of member pointers puts each of
    // them through each bad text.
    const Setter setters[] = {&CSendMail::SetSender, &CSendMail::AddReceiver,
                              &CSendMail::AddCarbonCopy, &CSendMail::AddBlindCopy};
    for (const char* evil : {"a@x.org\r\nBcc: spy@y.org", "a@x.org\nX: 1", "a@x.org\r"}) {
        for (const Setter setter : setters) {
            CSendMail* mail = nullptr;
            ASSERT_EQ(m_factory.CreateMailObject(VX_MAIL_PICKUP, "", "", mail), 0);
            // A good receiver goes in first, so Send cannot fail merely for lack of one.
            mail->AddReceiver("ok@x.org");
            EXPECT_EQ((mail->*setter)(evil), -1);
            EXPECT_NE(mail->GetLastError().Find("line break"), -1);
            // The caller may have ignored the setter's -1. The mail object remembers the refusal
            // and Send refuses as well.
            EXPECT_EQ(mail->Send(0), -1);
            m_factory.ReleaseMailObject(mail);
        }
        CSendMail* mail = nullptr;
        ASSERT_EQ(m_factory.CreateMailObject(VX_MAIL_PICKUP, "", "", mail), 0);
        mail->AddReceiver("ok@x.org");
        EXPECT_EQ(mail->SetSubject(evil), -1);
        EXPECT_EQ(mail->Send(0), -1);
        m_factory.ReleaseMailObject(mail);
    }
    // Counted once at the end, over all rounds: not one of the mail objects may have left a file,
    // not even a partial one.
    EXPECT_TRUE(Picked().empty());
}

class SmtpTest : public MailTest {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the tests can use m_sink without
        // asking again.
        if (!SmtpSink::Available()) {
            GTEST_SKIP() << "python3-aiosmtpd is not installed (scripts/deps installs it): the "
                            "SMTP tests need that real server on loopback";
        }
    }
    void Server(const std::string& extra = "", const std::string& user = "",
                const std::string& password = "") {
        m_sink = std::make_unique<SmtpSink>(m_dir / "sink", user, password);
        ASSERT_TRUE(m_sink->Ready()) << "the loopback SMTP server did not start";
        // The port is known once the server is up, so the options are written after it. The extra
        // lines go to the end, and each must bring its own line break.
        Options("SMTP_SERVER = 127.0.0.1\nSMTP_PORT = " + std::to_string(m_sink->Port()) +
                "\nSMTP_TIMEOUT = 10\n" + extra);
    }
    // A mail to a@x.org, c@x.org (copy) and d@x.org (blind copy).
    int SendOne(CString& error) {
        return Deliver(
            VX_MAIL_SMTP,
            [](CSendMail& mail) {
                mail.SetSender("Jobs <jobs@x.org>");
                mail.Prepare();
                mail.AddReceiver("Ada <a@x.org>");
                mail.AddCarbonCopy("c@x.org");
                mail.AddBlindCopy("d@x.org");
                // The literal is split because a hex escape takes as many hex digits as follow,
                // and the 'b' of the next part is one.
                mail.SetSubject("\xDC"
                                "bersicht");
                // A line holding a single dot ends the mail in SMTP. The client has to double
                // leading dots and the server to remove them, or the text after the dot would be
                // lost.
                mail.SetBody("Hello\n.hidden dot line\n.\nend");
            },
            error);
    }
    std::unique_ptr<SmtpSink> m_sink;
};

TEST_F(SmtpTest, MailArrivesWithEnvelopeHeadersAndBody) {
    Server("SMTP_TLS = none\n");
    CString error;
    ASSERT_EQ(SendOne(error), 0) << error.GetString();
    const auto messages = m_sink->Messages();
    ASSERT_EQ(messages.size(), 1u);
    const std::string& text = messages[0];
    for (const char* line :
         {"X-Envelope-From: jobs@x.org\r\n", "X-Envelope-To: a@x.org\r\n",
          "X-Envelope-To: c@x.org\r\n", "X-Envelope-To: d@x.org\r\n", "From: Jobs <jobs@x.org>\r\n",
          "To: Ada <a@x.org>\r\n", "Cc: c@x.org\r\n", "Subject: =?UTF-8?B?w5xiZXJzaWNodA==?=\r\n",
          "\r\n\r\nHello\r\n.hidden dot line\r\n.\r\nend\r\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    EXPECT_EQ(text.find("Bcc"), std::string::npos) << "blind copies stay out of the headers";
}

// The header and the envelope name the same parsed addresses, and a text
// that is no mailbox keeps the whole mail from leaving.
TEST_F(SmtpTest, HeaderAndEnvelopeCarryExactlyTheParsedAddresses) {
    Server("SMTP_TLS = none\n");
    CString error;
    ASSERT_EQ(Deliver(
                  VX_MAIL_SMTP,
                  [](CSendMail& mail) {
                      // Outer blanks and the comment in parentheses must be gone from both
                      // envelope and header; the name Jobs and the address remain.
                      mail.SetSender(" Jobs (robot) <jobs@x.org> ");
                      mail.Prepare();
                      mail.AddReceiver("Ann Lee <ann@x.org>");
                      mail.AddReceiver("\"Lee, Bob\" <bob@x.org>");
                      mail.AddReceiver("Ren\xE9 M\xFCller <rene@x.org>");
                      mail.AddCarbonCopy("  carl@x.org ");
                      mail.AddBlindCopy("<dora@x.org>");
                      mail.SetSubject("s");
                  },
                  error),
              0)
        << error.GetString();
    auto messages = m_sink->Messages();
    ASSERT_EQ(messages.size(), 1u);
    const ReceivedMail mail(messages[0]);
    using Mailboxes = std::vector<ReceivedMail::Mailbox>;
    EXPECT_EQ(mail.envelopeFrom, "jobs@x.org");
    EXPECT_EQ(mail.envelopeTo, (std::vector<std::string>{"ann@x.org", "bob@x.org", "rene@x.org",
                                                         "carl@x.org", "dora@x.org"}));
    EXPECT_EQ(mail.from, (Mailboxes{{"Jobs", "jobs@x.org"}}));
    // The quoted comma must not split Lee, Bob into two mailboxes. The native bytes 0xE9 and 0xFC
    // come back as UTF-8 pairs, since GMime returns decoded names in that form.
    EXPECT_EQ(mail.to, (Mailboxes{{"Ann Lee", "ann@x.org"},
                                  {"Lee, Bob", "bob@x.org"},
                                  {"Ren\xC3\xA9 M\xC3\xBCller", "rene@x.org"}}))
        << messages[0];
    EXPECT_EQ(mail.cc, (Mailboxes{{"", "carl@x.org"}}));
    EXPECT_TRUE(mail.bcc.empty());

    // Each mail also has a valid receiver. It must not be sent to that one alone, as the caller
    // would take a partial delivery for a complete one.
    for (const char* evil : {"Ann <a@x.org>, evil@y.org", "a@x.org> NOTIFY=SUCCESS ORCPT=rfc822"}) {
        EXPECT_EQ(Deliver(
                      VX_MAIL_SMTP,
                      [evil](CSendMail& mail) {
                          mail.Prepare();
                          mail.AddReceiver("ok@x.org");
                          EXPECT_EQ(mail.AddReceiver(evil), -1);
                      },
                      error),
                  -1);
        EXPECT_NE(error.Find("is not a mail address"), -1) << error.GetString();
    }
    CString refusal;
    // Nothing but a bad sender is set here. The error read after Send must still be the sender's
    // refusal and not a complaint about the missing receiver.
    EXPECT_EQ(
        Deliver(
            VX_MAIL_SMTP, [](CSendMail& mail) { mail.SetSender("jobs@x.org ORCPT=x"); }, refusal),
        -1);
    EXPECT_NE(refusal.Find("The sender \"jobs@x.org ORCPT=x\" is not a mail address"), -1)
        << refusal.GetString();
    EXPECT_EQ(m_sink->Messages().size(), 1u) << "nothing more went out";
}

// What goes in as subject and body comes back the same from a standard
// parser; a subject with a line break is refused and nothing goes out.
TEST_F(SmtpTest, AwkwardTextsComeBackAsTheyWent) {
    Server("SMTP_TLS = none\n");
    std::size_t sent = 0;
    for (const tvxtest::AwkwardValue& value : tvxtest::AwkwardValues("text")) {
        if (value.value.find('\0') != std::string::npos) {
            continue; // a native text ends at its NUL
        }
        // Texts reach the mail natively (Windows-1252); what that set cannot
        // hold never gets this far.
        std::string native;
        // The conversion answers TRUE when the whole text fits the native set; other values are
        // passed over and not sent in a damaged form.
        if (ConvertUtf8ToCp1252(value.value, native) != TRUE) {
            continue;
        }
        // One text serves as both subject and body. A body may hold line breaks, so it is the
        // subject that gets such a value refused.
        const bool breaks = value.value.find_first_of("\r\n") != std::string::npos;
        CString error;
        const int answer = Deliver(
            VX_MAIL_SMTP,
            [&](CSendMail& mail) {
                mail.Prepare();
                mail.AddReceiver("a@x.org");
                mail.SetSubject(native.c_str());
                mail.SetBody(native.c_str());
            },
            error);
        if (breaks) {
            EXPECT_EQ(answer, -1) << value.why;
            continue;
        }
        ASSERT_EQ(answer, 0) << value.why << ": " << error.GetString();
        const auto messages = m_sink->Messages();
        // The server keeps earlier mails, so the total has to grow by exactly one for each
        // accepted value. Refused and skipped values leave the count alone.
        ASSERT_EQ(messages.size(), ++sent) << value.why;
        const ReceivedMail mail(messages.back());
        EXPECT_EQ(mail.subject, value.value) << value.why;
        // A body that is not empty gains a closing CRLF on the way, while an empty one stays
        // empty.
        EXPECT_EQ(mail.body, value.value.empty() ? "" : value.value + "\r\n") << value.why;
        EXPECT_LE(mail.longestLine, CMailEncoding::kLineLength) << value.why;
    }
    // Without this the test would pass even if the loop had skipped or refused each value.
    EXPECT_GT(sent, 0u);
}

TEST_F(SmtpTest, PasswordComesFromTheEnvironmentOrAPrivateFile) {
    Server("SMTP_TLS = none\nSMTP_USER = mailer\n", "mailer", "s3cret-pw");
    setenv(kSmtpPasswordVariable, "s3cret-pw", 1);
    CString error;
    EXPECT_EQ(SendOne(error), 0) << error.GetString();
    // The variable must be gone before the next send, so that the file is the only place the
    // password can come from.
    unsetenv(kSmtpPasswordVariable);

    const fs::path file = m_dir / "password";
    // The file ends in a line break, and the login recorded below shows that it is not taken as
    // part of the password.
    std::ofstream(file) << "s3cret-pw\n";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    // Options rewrites the whole file, so server and port are named again for the server that is
    // still running.
    Options("SMTP_SERVER = 127.0.0.1\nSMTP_PORT = " + std::to_string(m_sink->Port()) +
            "\nSMTP_TLS = none\nSMTP_USER = mailer\nSMTP_PASSWORD_FILE = " + file.string() + "\n");
    EXPECT_EQ(SendOne(error), 0) << error.GetString();
    EXPECT_EQ(m_sink->Messages().size(), 2u);
    EXPECT_EQ(m_sink->Logins(),
              (std::vector<std::string>{"mailer s3cret-pw ok\n", "mailer s3cret-pw ok\n"}));

    // A file others may read is refused, and its content is named nowhere.
    fs::permissions(file, fs::perms::group_read, fs::perm_options::add);
    // Adding group read turns mode 0600 into 0640, which is enough for a refusal although the
    // content is still right.
    EXPECT_EQ(SendOne(error), -1);
    EXPECT_NE(error.Find("mode 0600"), -1) << error.GetString();
    EXPECT_EQ(error.Find("s3cret"), -1);

    // A wrong password fails the send without showing either password.
    setenv(kSmtpPasswordVariable, "wrong-pw", 1);
    // SMTP_PASSWORD_FILE is left out, so the variable is used. The short timeout limits how long a
    // failed login can hold up the test.
    Options("SMTP_SERVER = 127.0.0.1\nSMTP_PORT = " + std::to_string(m_sink->Port()) +
            "\nSMTP_TLS = none\nSMTP_TIMEOUT = 3\nSMTP_USER = mailer\n");
    EXPECT_EQ(SendOne(error), -1);
    EXPECT_EQ(error.Find("wrong-pw"), -1) << error.GetString();
    // Still the two mails from before: neither the refused file nor the wrong password let one
    // through.
    EXPECT_EQ(m_sink->Messages().size(), 2u);
}

TEST_F(SmtpTest, FailuresAreReportedAndNeverFallBackToPlainText) {
    // The server offers no STARTTLS: the default security refuses to send.
    Server();
    CString error;
    EXPECT_EQ(SendOne(error), -1);
    EXPECT_NE(error.Find("failed"), -1) << error.GetString();
    // A failure code alone would not show that the mail stayed here; the empty server proves that
    // it was not sent unencrypted.
    EXPECT_TRUE(m_sink->Messages().empty());

    // The port is read before the server goes away. Connecting to it afterwards meets nobody, and
    // with SMTP_TLS = none the connection is the one thing left to fail.
    const int port = m_sink->Port();
    m_sink.reset();
    Options("SMTP_SERVER = 127.0.0.1\nSMTP_PORT = " + std::to_string(port) +
            "\nSMTP_TLS = none\nSMTP_TIMEOUT = 5\n");
    EXPECT_EQ(SendOne(error), -1) << "nobody listens";
    EXPECT_NE(error.Find("SMTP delivery to 127.0.0.1 failed"), -1) << error.GetString();
}

// One mail whose parts are too long or too wide for a plain message.
struct WideMail {
    // Also used as the last part of the test's name, so it may hold letters, digits and
    // underscores but no blanks.
    const char* name;
    std::string subject;
    std::string body;
    std::vector<std::string> receivers;
};

void PrintTo(const WideMail& mail, std::ostream* out) {
    *out << mail.name;
}

std::vector<WideMail> WideMails() {
    std::string words;
    // The phrase has 15 characters, so the loop ends at 80 times 15 = 1200. Cutting to 1199 takes
    // off the last blank, and the subject ends in a word.
    while (words.size() < 1199) {
        words += "Status changed ";
    }
    words.resize(1199);
    std::vector<std::string> many;
    many.reserve(60);
    // Sixty addresses of 25 or 26 characters come to 1550 even without separators, so the To
    // header cannot fit one line.
    for (int i = 0; i < 60; ++i) {
        many.push_back("receiver" + std::to_string(i) + "@harbour.example");
    }
    std::string accents;
    // One round is 6 bytes of UTF-8 but 4 of native text, so 300 rounds give 1800 bytes here and
    // 1200 once converted. The text ends in a blank, which encoding has to preserve.
    for (int i = 0; i < 300; ++i) {
        accents += "\xC3\xA9t\xC3\xA9 ";
    }
    return {
        {"SubjectOfWords", words, "short", {"a@x.org"}},
        {"SubjectOfOneWord", std::string(1199, 'S'), "short", {"a@x.org"}},
        {"SubjectNotAscii", accents, "short", {"a@x.org"}},
        {"BodyLine", "s", std::string(1199, 'b') + "\nnext line", {"a@x.org"}},
        {"BodyNotAscii", "s", accents + "\n= sign\ttab and trailing blank \n", {"a@x.org"}},
        {"ManyReceivers", "s", "short", many},
        {"SubjectWithOddBlanks", " lead  double   triple trail ", "short", {"a@x.org"}},
        {"FoldedAtDoubleBlanks", words + "  " + words, "short", {"a@x.org"}},
    };
}

class WideMailTest : public SmtpTest, public ::testing::WithParamInterface<WideMail> {
protected:
    // Hands the case's mail to a mail object of `type`; 0 or -1.
    int Deliver(int type, CString& error) {
        // The qualified name is needed, because this overload hides the one of the base class with
        // its three arguments.
        return MailTest::Deliver(
            type,
            [](CSendMail& mail) {
                mail.SetSender("jobs@x.org");
                mail.Prepare();
                for (const std::string& receiver : GetParam().receivers) {
                    mail.AddReceiver(receiver.c_str());
                }
                mail.SetSubject(Native(GetParam().subject).c_str());
                mail.SetBody(Native(GetParam().body).c_str());
            },
            error);
    }
    // The case's texts are UTF-8 as a user types them; mail objects take native text.
    static std::string Native(const std::string& utf8) {
        std::string native;
        // Each case must fit Windows-1252. A new case with other characters fails here and not as
        // a puzzling difference in the received mail.
        EXPECT_EQ(ConvertUtf8ToCp1252(utf8, native), TRUE) << utf8;
        return native;
    }
    // The body as the mail carries it: CRLF line ends, one at the end.
    static std::string Lines(const std::string& text) {
        std::string out;
        for (const char c : text) {
            // Meant for texts with plain '\n' ends, as a CRLF would get a second CR. "a\nb"
            // becomes "a\r\nb\r\n", and a text that already ends in a line break gets no further
            // one.
            out += c == '\n' ? std::string("\r\n") : std::string(1, c);
        }
        return out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0 ? out : out + "\r\n";
    }
    void ExpectWhole(const std::string& raw) {
        const ReceivedMail mail(raw);
        ASSERT_TRUE(mail.parsed) << raw;
        // Checked on the raw bytes, before any unfolding or decoding hides the real line length.
        EXPECT_LE(mail.longestLine, CMailEncoding::kLineLength) << raw;
        EXPECT_EQ(mail.subject, GetParam().subject);
        EXPECT_EQ(mail.body, Lines(GetParam().body));
        ASSERT_EQ(mail.to.size(), GetParam().receivers.size()) << raw;
        for (std::size_t i = 0; i < mail.to.size(); ++i) {
            EXPECT_EQ(mail.to[i].address, GetParam().receivers[i]);
        }
    }
};

// A server refuses lines of more than 998 bytes: headers fold, bodies go
// quoted-printable, and the pickup file has the very form that is sent.
TEST_P(WideMailTest, ArrivesWholeAndInShortLines) {
    // One options file serves both ways of delivery, so differences between the two mails cannot
    // come from different settings.
    Server("SMTP_TLS = none\nPICKUP_DIRECTORY = " + (m_dir / "pickup").string() + "\n");
    CString error;
    ASSERT_EQ(Deliver(VX_MAIL_SMTP, error), 0) << error.GetString();
    const auto messages = m_sink->Messages();
    ASSERT_EQ(messages.size(), 1u);
    ExpectWhole(messages[0]);

    ASSERT_EQ(Deliver(VX_MAIL_PICKUP, error), 0) << error.GetString();
    const auto files = Picked();
    ASSERT_EQ(files.size(), 1u);
    const std::string picked = ReadFile(files[0]);
    ExpectWhole(picked);
    // Both forms alike but for the envelope lines and the time.
    const auto withoutStamp = [](const std::string& text) {
        std::string out;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            // The server adds the envelope lines and the two mails may be made in different
            // seconds, so these lines are left out on both sides.
            if (line.rfind("X-Envelope-", 0) != 0 && line.rfind("Date: ", 0) != 0) {
                out += line + "\n";
            }
        }
        return out;
    };
    // This holds for cases without blind receivers, as a Bcc line would appear in the pickup file
    // alone.
    EXPECT_EQ(withoutStamp(picked), withoutStamp(messages[0]));
}

INSTANTIATE_TEST_SUITE_P(Cases, WideMailTest, ::testing::ValuesIn(WideMails()),
                         [](const ::testing::TestParamInfo<WideMail>& info) {
                             return info.param.name;
                         });

TEST(MailEncodingTest, PlainBodiesStaySevenBitAndOthersBecomeQuotedPrintable) {
    struct Case {
        const char* body;
        const char* encoding;
        const char* wire;
    };
    // CR, LF and CRLF each count as one line end, and the last line gets its own. A byte beyond
    // ASCII or a control character switches the whole body to quoted-printable, where '=' becomes
    // =3D and a blank before a line end =20. A trailing tab alone does not switch it.
    const Case cases[] = {
        {"a\nb\r\nc\rd", "7bit", "a\r\nb\r\nc\r\nd\r\n"},
        {"", "7bit", ""},
        {"caf\xE9 = 1 \nx", "quoted-printable", "caf=C3=A9 =3D 1=20\r\nx\r\n"},
        {"tab\t\n", "7bit", "tab\t\r\n"},
        {"\x01", "quoted-printable", "=01\r\n"},
    };
    for (const Case& c : cases) {
        std::string encoding;
        EXPECT_EQ(CMailEncoding::Body(c.body, encoding), c.wire) << c.body;
        EXPECT_EQ(encoding, c.encoding) << c.body;
    }
    // Soft line breaks keep every encoded line within 76 characters.
    std::string encoding;
    // 200 characters make 400 escapes of three characters, 1200 in all. A line holds 25 escapes,
    // 75 characters, plus the '=' of the soft break, so 400 / 25 gives the 16 lines expected
    // below.
    const std::string wire =
        CMailEncoding::Body(CString(std::string(200, '\xE9').c_str()), encoding);
    std::istringstream lines(wire);
    std::size_t pieces = 0;
    for (std::string line; std::getline(lines, line); ++pieces) {
        EXPECT_LE(line.size(), 77u) << line; // with its CR
    }
    EXPECT_EQ(pieces, 16u) << wire; // each native e-acute is two UTF-8 bytes, "=C3=A9"
}

} // namespace
