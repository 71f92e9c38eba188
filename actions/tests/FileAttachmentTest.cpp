/*
 * Tests the file-attachment action from the catalogue entry to the call of AttachFile. Each test
 * loads one action with a name and a path expression, runs it through ExecuteAfter and checks the
 * answer, the log and what reached the data source. Fake record sets and statements stand in for
 * that data source and write into one shared Attached, which outlives them. The fake deletes each
 * file it is given, so a user's file that still exists afterwards shows that the action passed on
 * a copy.
 */
#include "ActionFixture.h"
#include "VXAccessDef.h"
#include "VXAttach.h"
#include "VXCodes.h"
#include "VXMAction.h"
#include "VXRecordSet.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr char kFailed17[] = "ERROR Problem encountered during File Attachment";

// What AttachFile was given: name and path of each attachment.
struct Attached {
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> contents; // what each attached file held
    int fetches = 0;
};

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A record set that records the attachments it is given and answers
// `answer`.
class RecordingRecordSet : public CVXRecordSet {
public:
    RecordingRecordSet(CVXAccessDef* accessDef, Attached& attached, long answer = 0)
        : CVXRecordSet(accessDef)
        , m_attached(attached)
        , m_answer(answer) {
        // The text the action is expected to log when AttachFile does not answer 0.
        SetNativeErrorText("the data source refused the file");
    }
    long FetchNextRecord() override {
        // Counted so that a test can see that the record was fetched before attaching.
        ++m_attached.fetches;
        return 0;
    }
    long AttachFile(CObArray& attachments) override {
        for (int i = 0; i < attachments.GetSize(); ++i) {
            const auto* attach = static_cast<const CVXAttach*>(attachments[i]);
            const std::string path = attach->GetAttachPath().GetString();
            m_attached.files.emplace_back(attach->GetAttachName().GetString(), path);
            // The content is read now because the file is removed just below and the test can no
            // longer open it.
            m_attached.contents.push_back(FileText(path));
            // The place store deletes the local file it attached.
            std::error_code ignored;
            fs::remove(path, ignored);
        }
        return m_answer;
    }

private:
    Attached& m_attached;
    long m_answer;
};

// A statement whose record set is a recording one.
class RecordingAccessDef : public CVXAccessDef {
public:
    RecordingAccessDef(VXAccessType access, Attached& attached)
        : CVXAccessDef(VX_ACCESSDEF_TABLE, nullptr, access, nullptr)
        , m_attached(attached) {}
    long OpenRecordSet(CVXRecordSet*& recordSet) override {
        ++opened;
        // Kept in the base class's member too, since the test asks GetRecordSet afterwards whether
        // the action closed it.
        m_recordSet = new RecordingRecordSet(this, m_attached);
        recordSet = m_recordSet;
        return 0;
    }
    int opened = 0;

private:
    Attached& m_attached;
};

// A record (File), an attachment directory "in" the options allow, and a
// file outside it.
class FileAttachmentTest : public ActionTest {
protected:
    FileAttachmentTest() {
        fs::create_directories(Dir() / "in" / "sub");
        fs::create_directories(Dir() / "out");
        std::ofstream(Dir() / "in" / "report.txt") << "report";
        std::ofstream(Dir() / "in" / "sub" / "deep.txt") << "deep";
        std::ofstream(Dir() / "out" / "secret.txt") << "secret";
        // The link itself lies in the allowed directory, but its target does not.
        fs::create_symlink(Dir() / "out" / "secret.txt", Dir() / "in" / "link.txt");
        // Resolved because the temp directory may itself be reached through a link; expected paths
        // are built from this form.
        m_in = fs::canonical(Dir() / "in").string();
        // As an expression, File yields the relative path report.txt.
        Add(TestField("File", "report.txt"));
        Allow(m_in);
    }
    void Allow(const std::string& directories) {
        WriteOptions(Dir() / "options.ini",
                     "[SOFTWARE\\Morvent Technology, Inc.\\Tavrix\\Server\\ActionOptions]\n"
                     "AttachmentDirectories = " +
                         directories + "\n");
    }
    int Attach(CVXMAction& action, CVXAccessDef* accessDef, CVXRecordSet* recordSet) {
        // Compared after every run, so failing runs must restore the array too.
        const int size = m_fields.GetSize();
        const int answer = action.ExecuteAfter(&m_cats, VX_OP_INSERT, "job", "People", m_fields,
                                               accessDef, recordSet);
        EXPECT_EQ(m_fields.GetSize(), size) << "the variable is taken out again";
        return answer;
    }
    // The catalogue with one file-attachment action of these expressions.
    void Action(const std::string& name, const std::string& path) {
        // The two keys equal the names that Attach passes to ExecuteAfter, so the action is found.
        // Building the entry as JSON escapes the quotes within the expressions.
        Catalogue({nlohmann::json{{"Name", "Attach"},
                                  {"FirstKey", "job"},
                                  {"SecondKey", "People"},
                                  {"OperationMask", 7},
                                  {"Kinds", 8},
                                  {"AttachmentName", name},
                                  {"AttachmentPath", path}}
                       .dump()});
    }
    int Run(const std::string& path, CVXRecordSet* recordSet, CVXAccessDef* accessDef = nullptr) {
        Action("\"Report\"", path);
        CVXMAction action(VX_SCRIPT_VBSCRIPT);
        return Attach(action, accessDef, recordSet);
    }
    // Turns a path into a string literal of the script; without the quotes it would be evaluated
    // as an expression.
    static std::string Q(const std::string& text) { return "\"" + text + "\""; }

    std::string m_in;
    Attached m_attached;
};

// No record set is passed in, so the action has to get one from the insert statement, fetch once,
// attach and close it.
TEST_F(FileAttachmentTest, AfterAnInsertTheStatementsRecordSetIsOpenedAndClosed) {
    RecordingAccessDef insert(VX_ACCESS_INSERT, m_attached);
    EXPECT_EQ(Run("File", nullptr, &insert), 0) << ::testing::PrintToString(Log());
    EXPECT_EQ(insert.opened, 1);
    EXPECT_EQ(insert.GetRecordSet(), nullptr) << "closed again";
    EXPECT_EQ(m_attached.fetches, 1);
    ASSERT_EQ(m_attached.files.size(), 1u);
    EXPECT_EQ(m_attached.files[0].first, "Report");
    // The data source gets a private copy, so its deleting it leaves the user's file.
    EXPECT_EQ(m_attached.contents[0], FileText(m_in + "/report.txt"))
        << "relative to the directory";
    // The path handed over differs from the user's file although the content is the same.
    EXPECT_NE(m_attached.files[0].second, m_in + "/report.txt");
    EXPECT_TRUE(fs::exists(Dir() / "in" / "report.txt")) << "never deleted";
}

TEST_F(FileAttachmentTest, PathsAreConfinedToTheConfiguredDirectories) {
    struct Case {
        std::string path;
        std::string attached; // empty: refused
    };
    const std::string dir = Dir().string();
    // The accepted paths cover an absolute one, one with ".." that stays inside, and a relative
    // one. The refused ones leave the directory directly, through ".." or through the link, or
    // name a missing file, the directory itself or a sibling.
    const Case cases[] = {
        {dir + "/in/report.txt", m_in + "/report.txt"},
        {dir + "/in/sub/../sub/deep.txt", m_in + "/sub/deep.txt"},
        {"sub/deep.txt", m_in + "/sub/deep.txt"},
        {dir + "/out/secret.txt", ""},
        {dir + "/in/../out/secret.txt", ""},
        {"../out/secret.txt", ""},
        {dir + "/in/link.txt", ""},
        {dir + "/in/missing.txt", ""},
        {dir + "/in", ""},
        {"/etc/passwd", ""},
        {dir + "/inside.txt", ""},
    };
    // A plain prefix test would accept this file, because "/inside.txt" begins with "/in". It has
    // to exist, or the case would be refused merely as missing.
    std::ofstream(Dir() / "inside.txt") << "a sibling whose name starts like the directory";
    for (const Case& c : cases) {
        ClearLog();
        // The record is shared by all cases, and each accepted case expects exactly one file in
        // it.
        m_attached.files.clear();
        m_attached.contents.clear();
        RecordingRecordSet rows(nullptr, m_attached);
        const int answer = Run(Q(c.path), &rows);
        if (c.attached.empty()) {
            EXPECT_EQ(answer, -1) << c.path;
            EXPECT_TRUE(m_attached.files.empty()) << c.path;
            EXPECT_TRUE(
                InOrder(Log(), {kFailed17, "ERROR Error encountered on this Action: Attach"}))
                << c.path << ::testing::PrintToString(Log());
        } else {
            EXPECT_EQ(answer, 0) << c.path << ::testing::PrintToString(Log());
            ASSERT_EQ(m_attached.files.size(), 1u) << c.path;
            // Contents are compared instead of paths, since the attached path is that of the copy.
            EXPECT_EQ(m_attached.contents[0], FileText(c.attached)) << c.path;
            EXPECT_TRUE(fs::exists(c.attached)) << c.path << " never deleted";
        }
    }
    EXPECT_TRUE(fs::exists(Dir() / "out" / "secret.txt"));
}

// The empty options file replaces the one written by the fixture. With no directory at all the
// path is refused; with "sub" set on the record set, report.txt one level above is still refused
// and only sub/deep.txt passes. One attached file after three runs confirms this.
TEST_F(FileAttachmentTest, WithoutTheOptionOnlyTheRecordSetsDirectoryIsAllowed) {
    WriteOptions(Dir() / "options.ini", "");
    RecordingRecordSet rows(nullptr, m_attached);
    EXPECT_EQ(Run(Q(m_in + "/report.txt"), &rows), -1);
    EXPECT_TRUE(
        InOrder(Log(), {"ERROR No directory is configured for File Attachment paths", kFailed17}));
    rows.SetAttachmentDirectory((Dir() / "in" / "sub").string().c_str());
    EXPECT_EQ(Run(Q(m_in + "/report.txt"), &rows), -1) << "outside that directory";
    EXPECT_EQ(Run(Q(m_in + "/sub/deep.txt"), &rows), 0) << ::testing::PrintToString(Log());
    EXPECT_EQ(m_attached.files.size(), 1u);
}

TEST_F(FileAttachmentTest, FailingExpressionsAttachNothing) {
    RecordingRecordSet rows(nullptr, m_attached);
    // "= =" cannot be evaluated. It is tried first as the path and then as the name, each beside a
    // valid partner, so the log must say which of the two failed.
    Action("\"Report\"", "= =");
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    EXPECT_EQ(Attach(action, nullptr, &rows), -1);
    EXPECT_TRUE(InOrder(Log(), {"ERROR Problem encountered during script interpretation for File "
                                "Attachment Path field",
                                kFailed17}));
    // Both runs end with the same last line, so the first run's lines must not satisfy the second
    // check.
    ClearLog();
    Action("= =", "File");
    EXPECT_EQ(Attach(action, nullptr, &rows), -1);
    EXPECT_TRUE(InOrder(Log(), {"ERROR Problem encountered during script interpretation for File "
                                "Attachment Name field",
                                kFailed17}));
    EXPECT_TRUE(m_attached.files.empty());
}

// A path is never cut to fit: a cut path would name another file.
TEST_F(FileAttachmentTest, PathLongerThanTheVariableIsRefused) {
    RecordingRecordSet rows(nullptr, m_attached);
    // 1100 characters exceed the limit of 1023 bytes whatever the length of the directory in
    // front.
    const std::string padding(1100, 'a');
    EXPECT_EQ(Run(Q(m_in + "/" + padding), &rows), -1);
    EXPECT_TRUE(InOrder(Log(), {"ERROR The value of VXAttachPath is longer than 1023 bytes",
                                "ERROR Problem encountered during script interpretation for File "
                                "Attachment Path field",
                                kFailed17}))
        << ::testing::PrintToString(Log());
    EXPECT_TRUE(m_attached.files.empty());
}

TEST_F(FileAttachmentTest, NoRecordSetOrARefusedFileFails) {
    // Unlike the insert statement, an update statement is not opened to get a record set: the run
    // fails and opened stays 0. Having no statement either fails with the same text, hence the
    // count of 2.
    RecordingAccessDef update(VX_ACCESS_UPDATE, m_attached);
    EXPECT_EQ(Run("File", nullptr, &update), -1);
    EXPECT_EQ(Run("File", nullptr, nullptr), -1);
    EXPECT_EQ(Count(Log(), "ERROR No record set to attach the file to"), 2);
    EXPECT_EQ(update.opened, 0);

    // Any answer but 0 from AttachFile is a failure, not only -1.
    for (const long answer : {-1L, static_cast<long>(VX_NATIVE_ERROR)}) {
        ClearLog();
        RecordingRecordSet refusing(nullptr, m_attached, answer);
        EXPECT_EQ(Run("File", &refusing), -1) << answer;
        EXPECT_TRUE(InOrder(Log(), {"ERROR the data source refused the file", kFailed17}))
            << ::testing::PrintToString(Log());
    }
    // The fake removes its file even when it refuses, so the user's file must survive this path
    // too.
    EXPECT_TRUE(fs::exists(Dir() / "in" / "report.txt")) << "never deleted";
}

} // namespace
