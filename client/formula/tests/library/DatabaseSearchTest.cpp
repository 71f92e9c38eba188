// The class library's search, through QzDatabase only (as the stores call it).

#include <gtest/gtest.h>

#include <map>

#include "QzDatabase.h"
#include "QzDocument.h"
#include "QzDocumentArray.h"
#include "QzFormula.h"
#include "QzNoteArray.h"
#include "QzScrivaSession.h"
#include "QzSearchOptions.h"
#include "QzStandinAdmin.h"
#include "QzStatusException.h"
#include "QzText.h"
#include "TempDir.h"

namespace {

// Each test gets a server whose data lies in its own temporary directory, with one database opened
// through a session. Pages are written with Page and looked up with Search, which turns the result
// into one string of subjects.
class DatabaseSearchTest : public testing::Test {
protected:
    static constexpr const char* kServer = "Tessaly01/Acme";

    void SetUp() override {
        QzSetThrowAllErrorsGlobal(0);
        QzStandinAdmin::ClearServers();
        m_dir.MakeDirs("data");
        ASSERT_EQ(QzStandinAdmin::RegisterServer(kServer, (m_dir / "data").c_str(),
                                                 "CN=Tessaly01/O=Acme"),
                  0u);
        ASSERT_EQ(QzStandinAdmin::CreateDirectories(kServer, "tessaly\\alpha"), 0u);
        QzDatabaseInfo info;
        info.title = "Alpha place";
        QzDatabase made;
        ASSERT_EQ(QzStandinAdmin::CreateDatabase(kServer, "tessaly\\alpha\\main.qdb", info, &made),
                  0u);
        // The creating object is closed first, so the tests work on the database as the session
        // finds it by server and path.
        made.Close();
        m_session.SetUserName("CN=Ann Author/O=Acme");
        ASSERT_EQ(m_session.GetDatabase("tessaly\\alpha\\main.qdb", &m_db, kServer), 0u);
        ASSERT_EQ(m_db.Open(128, ""), 0u);
    }

    void TearDown() override {
        // The database is closed before the server registration it was opened through is cleared.
        m_db.Close();
        QzStandinAdmin::ClearServers();
        QzSetThrowAllErrorsGlobal(0);
    }

    // A page as the stores write it; a response of `parent` when given.
    void Page(const std::string& name, const char* form, const char* folder,
              const std::string& parent = "") {
        QzDocument page;
        ASSERT_EQ(m_db.CreateDocument(&page), 0u);
        ASSERT_EQ(page.SetForm("h_PageUI"), 0u);
        ASSERT_EQ(page.CreateItem("h_Type", QzText("0"), 8, 0x20000), 0u);
        ASSERT_EQ(page.CreateItem("h_Form", QzText(form), 8, 0x20000), 0u);
        ASSERT_EQ(page.CreateItem("h_FolderUNID", QzText(folder), 8, 0x20000), 0u);
        ASSERT_EQ(page.CreateItem("Subject", QzText(name.c_str()), 8, 0x20000), 0u);
        if (!parent.empty()) {
            // The parent must have been made by an earlier Page call, since at() throws for an
            // unknown name. A failed ASSERT here leaves only Page, not the test that called it.
            ASSERT_EQ(page.MakeResponse(m_pages.at(parent)), 0u);
        }
        ASSERT_EQ(page.Save(0), 0u);
        m_pages[name] = page;
    }

    // Subjects of the documents found, in the order returned.
    std::string Search(const char* formula) {
        QzDocumentArray found;
        QzSearchOptions options;
        options.SetNoteType(1);
        // With the throw switch off a bad formula comes back as a status, which the tests compare
        // as "error <status>".
        const QzStatus status = m_db.Search(QzFormula(formula), options, &found);
        if (status != 0) {
            return "error " + std::to_string(status);
        }
        std::string names;
        for (DWORD i = 0; i < found.GetCount(); ++i) {
            QzDocument document = found[i];
            QzText subject;
            if (document.Open(0) != 0 || document.GetItemValue("Subject", &subject) != 0) {
                return "unreadable";
            }
            // Subjects are joined by one space, so "P Q" means two documents; page names in these
            // tests therefore contain no spaces.
            names += (names.empty() ? "" : " ") + std::string(subject.GetText(0));
        }
        return names;
    }

    TempDir m_dir;
    QzScrivaSession m_session;
    QzDatabase m_db;
    std::map<std::string, QzDocument> m_pages;
};

TEST_F(DatabaseSearchTest, BaseSelectionsOfTheStores) {
    // Two main pages, P filed in U and Q in V, with one response each: RK under P and RQ under Q.
    // All four have h_Type "0" and differ in h_Form, folder and parent.
    Page("P", "I", "U");
    Page("Q", "I", "V");
    Page("RK", "K", "", "P");
    Page("RQ", "K", "", "Q");
    // Responses carry an empty folder id: only P is filed in U.
    EXPECT_EQ(Search(R"((h_Type ="0" | @AllDescendants & Form = "h_PageUI" & h_FolderUNID = "U"))"),
              "P");
    // The first two conditions pick P and Q, and @AllDescendants adds their responses RK and RQ.
    EXPECT_EQ(Search(R"((h_Type ="0" & h_Form = "I" | @AllDescendants ))"), "P Q RK RQ");
    // This shows that & and | group from left to right with equal rank: the folder test applies to
    // everything before it, so Q (folder V) and both responses (empty folder) drop out. If & bound
    // more tightly, Q would be found as well.
    EXPECT_EQ(Search(R"((h_Type ="0" & h_Form = "I" | @AllDescendants & h_FolderUNID = "U"))"),
              "P");
    // The filter applies to the parent too: P is not selected, so neither is RK.
    EXPECT_EQ(Search(R"((h_Type ="0" & h_Form = "I" | @AllDescendants ) & (Subject = "RK"))"), "");
    EXPECT_EQ(Search(R"(h_Type="h_Member")"), "");
    // @DbName lists the server and then the path. The last element, tessaly\alpha\main.qdb, is
    // split at the backslashes, and the last part is main.qdb.
    EXPECT_EQ(
        Search(
            R"(@Subset((@Explode((@Subset(@DbName;-1));"\\"));-1)="main.qdb" & @DBTitle="Alpha place" & Subject="P")"),
        "P");
    // The first element is the full name given at registration, not the short form in kServer.
    EXPECT_EQ(Search(R"(@Subset(@DbName; 1) = "CN=Tessaly01/O=Acme" & Subject="Q")"), "Q");
}

TEST_F(DatabaseSearchTest, CompileErrorsAreStatusesOrThrownWithTheSwitch) {
    Page("P", "I", "U");
    EXPECT_EQ(Search("Subfolder Level 1"), "error " + std::to_string(QZ_ERR_FORMULA_SYNTAX));
    EXPECT_EQ(Search("@IsMainTopic"), "error " + std::to_string(QZ_ERR_UNKNOWN_FUNCTION));
    QzSetThrowAllErrorsGlobal(1);
    QzDocumentArray found;
    QzSearchOptions options;
    EXPECT_THROW(m_db.Search(QzFormula("a = "), options, &found), QzStatusException);
    // A search that finds nothing is no failure, also with the switch on.
    EXPECT_EQ(m_db.Search(QzFormula("Subject = \"none\""), options, &found), 0u);
    EXPECT_EQ(found.GetCount(), 0u);
    // The switch goes off again before the database is closed, so that the next failures are
    // returned and can be compared instead of being thrown.
    QzSetThrowAllErrorsGlobal(0);
    m_db.Close();
    EXPECT_EQ(m_db.Search(QzFormula("@All"), options, &found), QZ_ERR_DB_NOT_OPEN);
    // The database is closed here too, so this also fixes the order of the checks: a null result
    // array is reported before the closed database. The cast chooses between the overloads for
    // document and note arrays.
    EXPECT_EQ(m_db.Search(QzFormula("@All"), options, static_cast<QzDocumentArray*>(nullptr)),
              QZ_ERR_INVALID_ARG);
}

TEST_F(DatabaseSearchTest, DesignNotesThroughTheNoteArray) {
    Page("P", "I", "U");
    QzNote view;
    ASSERT_EQ(m_db.CreateNote(8, &view), 0u);
    ASSERT_EQ(view.CreateItem("$TITLE", QzText("h_Discussion"), 8, 0x20000), 0u);
    ASSERT_EQ(view.Save(0), 0u);
    QzUniversalID unid;
    ASSERT_EQ(view.GetUniversalID(&unid), 0u);
    QzNoteArray found;
    QzSearchOptions options;
    // The mask contains bit 8, the class the view was created with, while the later mask 1 does
    // not. The formula stays the same, so only the note type decides whether the view is found.
    options.SetNoteType(0xE0008);
    const std::string formula = "@Text(@DocumentUniqueID) = \"" + unid.GetText() + "\"";
    ASSERT_EQ(m_db.Search(QzFormula(formula.c_str()), options, &found), 0u);
    ASSERT_EQ(found.GetCount(), 1u);
    EXPECT_EQ(found[0].GetNoteID(), view.GetNoteID());
    options.SetNoteType(1);
    ASSERT_EQ(m_db.Search(QzFormula(formula.c_str()), options, &found), 0u);
    EXPECT_EQ(found.GetCount(), 0u);
}

} // namespace
