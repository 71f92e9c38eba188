// Both stores over a server that names its users, as the driver uses them
// through the factory: what each user's data sets select and fetch, which
// writes each access level gets through, and a page whose readers change
// between the query and the fetch.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FieldList.h"
#include "ObArray.h"
#include "OdbcTypes.h"
#include "QzDatabase.h"
#include "QzDocument.h"
#include "QzPlaceBuilder.h"
#include "QzPlaceReader.h"
#include "QzStandinAdmin.h"
#include "QzStatus.h"
#include "TempDir.h"
#include "Tessaly.h"
#include "VXAttach.h"
#include "VzDataSet.h"
#include "VzFactory.h"
#include "VzField.h"
#include "VzFolder.h"
#include "VzForm.h"

namespace {

// SetUp builds the data directory under this name, and both OpenAs and Stored open the database by
// it, so the uses have to agree.
constexpr const char* kServer = "gate-srv";

std::string Text(const CString& text) {
    return static_cast<const char*>(text);
}

class StoreAccessTest : public ::testing::TestWithParam<VXODBCType> {
protected:
    // The throw-all-errors switch is read before it is set to 0, since TearDown puts the old value
    // back. A failed ASSERT here makes the test body be skipped, but TearDown still runs.
    void SetUp() override {
        m_savedSwitch = QzGetThrowAllErrorsGlobal();
        QzSetThrowAllErrorsGlobal(0);
        QzStandinAdmin::ClearServers();
        m_dir.WriteFile("options.ini", "");
        // The options file is empty and lies in the test's own directory. The last argument
        // overwrites a value the environment already has.
        setenv("TVX_OPTIONS", (m_dir / "options.ini").c_str(), 1);
        QzPlaceReader reader;
        QzPlaceDescription place;
        ASSERT_EQ(reader.ReadFile(std::string(TVX_SOURCE_DIR) + "/testdata/access.place", place),
                  0u)
            << reader.GetErrorMessage();
        // One place file serves both editions. The version has to be changed after ReadFile has
        // filled the description and before BuildDataDirectory uses it.
        place.version = GetParam() == VXODBC_VANTRY_CORVALE ? 8 : 7;
        ASSERT_EQ(m_builder.BuildDataDirectory(kServer, m_dir / "data", "GATE-SRV", 80, {place}),
                  0u)
            << m_builder.GetErrorMessage();
    }

    // Close comes first, so that the place and session are closed while their server is still
    // registered. The default user name is set back because OpenAs changes it outside the fixture.
    void TearDown() override {
        Close();
        QzStandinAdmin::SetDefaultUserName("Anonymous");
        QzStandinAdmin::ClearServers();
        QzSetThrowAllErrorsGlobal(m_savedSwitch);
        unsetenv("TVX_OPTIONS");
    }

    // The place as `login`, with the session the factory makes for the
    // edition; its error text, or empty when it opened.
    std::string OpenAs(const char* login, const char* password) {
        // Drops the objects of the previous user, which lets a test call OpenAs once per login.
        // Data sets obtained from Pages before this call are gone afterwards.
        Close();
        QzStandinAdmin::SetDefaultUserName(login);
        EXPECT_EQ(m_factory.CreateVzSession(GetParam(), "program", login, password, m_session), 0);
        // The session and the place report success with 1, while the factory's methods report it
        // with 0.
        EXPECT_EQ(m_session->Open(), 1);
        EXPECT_EQ(
            m_factory.CreateVzDatabase(m_session, "gate", kServer, "main.qdb", "tessaly", m_place),
            0);
        // After a refusal the place and session stay in their members, and the next Close or
        // TearDown releases them.
        if (m_place->OpenDatabase() != 1) {
            return Text(m_place->GetErrorMessage());
        }
        EXPECT_EQ(m_place->BuildFolderCollection(), 1);
        return "";
    }

    // Releases in the reverse order of creation: data sets, then the place, then the session it
    // points to. The Release calls set the members to null, so a second Close does nothing.
    void Close() {
        // The loop variable is a reference to the element itself, because the factory writes null
        // through it.
        for (IVzDataSet*& dataSet : m_dataSets) {
            m_factory.ReleaseVzDataSet(dataSet);
        }
        m_dataSets.clear();
        if (m_place != nullptr) {
            m_place->CloseDatabase();
            m_factory.ReleaseVzDatabase(m_place);
        }
        if (m_session != nullptr) {
            m_session->Close();
            m_factory.ReleaseVzSession(m_session);
        }
    }

    // A data set on the form Page of the folder Docs, queried (search road).
    CVzDataSet* Pages() {
        // Both loops run to the end, so the last entry with the wanted name wins. Without a match
        // the pointer stays null and is handed to the factory like that.
        IVzFolder* docs = nullptr;
        for (int i = 0; i < m_place->FolderArray.GetSize(); ++i) {
            auto* folder = static_cast<IVzFolder*>(m_place->FolderArray[i]);
            if (folder->GetDisplayName() == "Docs") {
                docs = folder;
            }
        }
        IVzForm* page = nullptr;
        for (int i = 0; i < m_place->FormArray.GetSize(); ++i) {
            auto* form = static_cast<IVzForm*>(m_place->FormArray[i]);
            if (form->GetDisplayName() == "Page") {
                page = form;
            }
        }
        IVzDataSet* made = nullptr;
        // The factory goes by this type and does not look at the session, so it has to be the
        // edition that OpenAs opened.
        const VzType type = GetParam() == VXODBC_VANTRY_CORVALE ? VZ_VANTRY_CORVALE : VZ_TESSALY;
        EXPECT_EQ(m_factory.CreateVzDataSet(type, page, docs, made), 0);
        // Stored before the query runs, so that Close releases the data set even when the query
        // fails.
        m_dataSets.push_back(made);
        auto* dataSet = static_cast<CVzDataSet*>(made);
        EXPECT_EQ(dataSet->Query(0, ""), 1) << Text(dataSet->GetErrorMessage());
        return dataSet;
    }

    // The titles the data set fetches, in order, and "(2)" for a document
    // the fetch answers 2 for (it cannot be opened); `each` runs on every
    // row.
    std::vector<std::string> Fetch(CVzDataSet* dataSet,
                                   const std::function<void(const std::string&)>& each = {}) {
        std::vector<std::string> titles;
        FieldList fields;
        CVzField* title = fields.Add("h_Name", "h_Subject");
        // The fetch fills the fields of the same list each time, so the title has to be read
        // before the next call. A result of 2 still moves on to the next row; any result but 1 and
        // 2 ends the loop.
        for (long fetched = dataSet->FetchNextItem(0, fields.Array()); fetched == 1 || fetched == 2;
             fetched = dataSet->FetchNextItem(0, fields.Array())) {
            titles.emplace_back(fetched == 1 ? title->TextValue.GetText() : "(2)");
            // The callback runs while its row is the current one. The write test relies on this
            // when it updates, attaches to and deletes the document just fetched.
            if (each && fetched == 1) {
                each(titles.back());
            }
        }
        return titles;
    }

    // The page as stored, past every access-control list. (The stores'
    // writes leave the client's throw-all-errors switch on.)
    QzDocument Stored(const char* label) {
        QzSetThrowAllErrorsGlobal(0);
        QzDatabase database;
        // The path joins what OpenAs passes in pieces: install path "tessaly", place path "gate"
        // and database "main.qdb".
        EXPECT_EQ(QzStandinAdmin::OpenDatabase(kServer, "tessaly\\gate\\main.qdb", &database), 0u);
        QzDocument document;
        // When the page is not found, the document is returned unopened. Callers see a deleted
        // page by IsOpen being false.
        if (database.GetDocumentByUNID(m_builder.GetPageUnid("main.qdb", label).c_str(),
                                       &document) == 0) {
            document.Open(0);
        }
        return document;
    }

    TempDir m_dir;
    QzPlaceBuilder m_builder;
    CVzFactory m_factory;
    // The session, the place and the data sets are raw pointers owned by the fixture and freed in
    // Close.
    IVzSession* m_session = nullptr;
    ITessaly* m_place = nullptr;
    // Several data sets can be alive at once, as with the writer and the rows in the write test,
    // so all of them are kept until Close.
    std::vector<IVzDataSet*> m_dataSets;
    int m_savedSwitch = 0;
};

// The lists are compared in fetch order. Mia lacks Named and Group although the write test lets
// her change every page it tries, so the access level does not lift a page's readers.
TEST_P(StoreAccessTest, EachUserSelectsThePagesItsNamesReach) {
    struct Case {
        const char* login;
        const char* password;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"Mia Manager", "mia-secret", {"Open", "Role", "Authored"}},
        {"Al Author", "al-secret", {"Open", "Authored"}},
        {"Rita Reader", "rita-secret", {"Open", "Named", "Group", "Authored"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.login);
        ASSERT_EQ(OpenAs(c.login, c.password), "");
        EXPECT_EQ(Fetch(Pages()), c.titles);
    }
}

// A wrong password and an unknown user give the same text. Nora's password is accepted, and it is
// the database that turns her away, which shows in the different text.
TEST_P(StoreAccessTest, WrongPasswordAndNoAccessOpenNothing) {
    EXPECT_EQ(OpenAs("Rita Reader", "wrong"),
              "The server did not accept the user name and password");
    EXPECT_EQ(OpenAs("Zed Nobody", "rita-secret"),
              "The server did not accept the user name and password");
    EXPECT_EQ(OpenAs("Nora None", "nora-secret"), "You are not authorized to access the database");
}

// The users work in turn on the same stored pages, so the order of the cases counts: Rita, after
// whom Authored must still exist, comes before Al, who deletes it.
TEST_P(StoreAccessTest, WritesThatTheLevelOrTheAuthorsRefuseFailAndLeaveThePage) {
    struct Case {
        const char* login;
        const char* password;
        // `updateNamed` is about the page Authored and `updateOther` about the page Open; `attach`
        // and `remove` are tried on Authored.
        bool insert, updateNamed, updateOther, attach, remove;
    };
    const Case cases[] = {
        {"Rita Reader", "rita-secret", false, false, false, false, false},
        {"Al Author", "al-secret", true, true, false, true, true},
        {"Mia Manager", "mia-secret", true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.login);
        ASSERT_EQ(OpenAs(c.login, c.password), "");
        FieldList values;
        values.AddValue("h_Name", "h_Subject", (std::string("By ") + c.login).c_str());
        QzDocument none;
        CVzDataSet* writer = Pages();
        const long inserted = writer->Insert(*values.Array(), none);
        EXPECT_EQ(inserted, c.insert ? 0 : -1) << Text(writer->GetErrorMessage());
        if (!c.insert) {
            EXPECT_NE(Text(writer->GetErrorMessage())
                          .find("You are not authorized to create documents in the database"),
                      std::string::npos)
                << Text(writer->GetErrorMessage());
        }
        CVzDataSet* rows = Pages();
        Fetch(rows, [&](const std::string& title) {
            // Other rows, such as Named for Rita, have no expectation here and are left alone.
            if (title != "Authored" && title != "Open") {
                return;
            }
            FieldList change;
            // The login serves as the value, so that a note left by an earlier user cannot pass
            // for this user's write when it is read back below.
            change.AddValue("c_Note", "h_TextInput", c.login);
            const bool allowed = title == "Authored" ? c.updateNamed : c.updateOther;
            EXPECT_EQ(rows->Update(*change.Array()), allowed ? 0 : -1)
                << title << ": " << Text(rows->GetErrorMessage());
            if (!allowed) {
                EXPECT_NE(Text(rows->GetErrorMessage())
                              .find("You are not authorized to change the document"),
                          std::string::npos)
                    << Text(rows->GetErrorMessage());
            }
            // Deleting comes last, because the update and the attachment need the page to be
            // there.
            if (title == "Authored") {
                // The file is handed over to the store, which removes it.
                m_dir.WriteFile("notes.txt", "notes");
                // The array holds plain pointers, and the test deletes the attachment object
                // itself after the call.
                CObArray files;
                auto* file = new CVXAttach();
                file->PutAttachName("notes.txt");
                file->PutAttachPath((m_dir / "notes.txt").c_str());
                files.Add(file);
                CObArray none;
                EXPECT_EQ(rows->AttachFile(files, none, 0), c.attach ? 0 : -1)
                    << Text(rows->GetErrorMessage());
                delete file;
                EXPECT_EQ(rows->DeleteCurrentDoc(), c.remove ? 0 : -1)
                    << Text(rows->GetErrorMessage());
            }
        });
        QzText note;
        EXPECT_EQ(Stored("open").GetItemValue("c_Note", &note) == 0 &&
                      note.GetText(0) == std::string(c.login),
                  c.updateOther);
        QzDocument authored = Stored("authored");
        EXPECT_EQ(authored.IsOpen(), !c.remove);
        // This works out to false in all three cases: Rita may not attach, and the other two
        // delete the page. HasAttachments is asked only of a document that is open.
        EXPECT_EQ(authored.IsOpen() && authored.HasAttachments(), !c.remove && c.attach);
    }
}

// A page an author inserts with readers that leave it out is still written
// and filed. Version 8 writes "h_Readers" as a readers item (with its
// default readers, which name neither Al nor Mia's role); version 7 writes
// it as plain text, which restricts nobody.
TEST_P(StoreAccessTest, ReadersAnInsertWritesAreTheStoresReadersItems) {
    ASSERT_EQ(OpenAs("Al Author", "al-secret"), "");
    FieldList values;
    values.AddValue("h_Name", "h_Subject", "Secret");
    values.AddValue("h_Readers", "h_TextInput", "CN=Rita Reader/O=Gate");
    QzDocument none;
    CVzDataSet* writer = Pages();
    ASSERT_EQ(writer->Insert(*values.Array(), none), 0) << Text(writer->GetErrorMessage());
    const bool version8 = GetParam() == VXODBC_VANTRY_CORVALE;
    struct Case {
        const char* login;
        const char* password;
        bool seesSecret;
    };
    // Rita's case shows that the page was stored. Without it, a count of 0 for Al and Mia in
    // version 8 could also mean that the insert wrote nothing.
    for (const Case& c :
         {Case{"Al Author", "al-secret", !version8}, Case{"Mia Manager", "mia-secret", !version8},
          Case{"Rita Reader", "rita-secret", true}}) {
        SCOPED_TRACE(c.login);
        ASSERT_EQ(OpenAs(c.login, c.password), "");
        const std::vector<std::string> titles = Fetch(Pages());
        EXPECT_EQ(std::count(titles.begin(), titles.end(), "Secret"), c.seesSecret ? 1 : 0);
    }
}

// Rita's query finds Named; before her fetch reaches it the manager takes
// her off its readers. Version 8 skips the page; version 7 answers 2 for it
// (a document that cannot be opened) and goes on.
TEST_P(StoreAccessTest, PageHiddenBetweenQueryAndFetch) {
    ASSERT_EQ(OpenAs("Rita Reader", "rita-secret"), "");
    // Pages runs the query at once, so Named is among the results before its readers change below.
    CVzDataSet* rows = Pages();
    QzSetThrowAllErrorsGlobal(0);
    // The change goes through a database handle of its own, not through Rita's session.
    QzDatabase database;
    ASSERT_EQ(QzStandinAdmin::OpenDatabase(kServer, "tessaly\\gate\\main.qdb", &database), 0u);
    QzDocument named;
    ASSERT_EQ(
        database.GetDocumentByUNID(m_builder.GetPageUnid("main.qdb", "named").c_str(), &named), 0u);
    ASSERT_EQ(named.Open(0), 0u);
    ASSERT_EQ(named.CreateItem("h_Readers", QzText(std::vector<std::string>{"[Auditors]"}), 0x448,
                               0x20000),
              0u);
    // The new readers have to be saved before the fetch, which works on the stored page.
    ASSERT_EQ(named.Save(0), 0u);
    // In version 7 the "(2)" stands second, exactly where Named stood in Rita's list in the first
    // test.
    const std::vector<std::string> expected =
        GetParam() == VXODBC_VANTRY_CORVALE
            ? std::vector<std::string>{"Open", "Group", "Authored"}
            : std::vector<std::string>{"Open", "(2)", "Group", "Authored"};
    EXPECT_EQ(Fetch(rows), expected);
}

// Each test runs once per edition, and the suffix Version7 or Version8 in its name tells which one
// failed.
INSTANTIATE_TEST_SUITE_P(Editions, StoreAccessTest,
                         ::testing::Values(VXODBC_TESSALY, VXODBC_VANTRY_CORVALE),
                         [](const ::testing::TestParamInfo<VXODBCType>& info) {
                             return info.param == VXODBC_VANTRY_CORVALE ? "Version8" : "Version7";
                         });

} // namespace
