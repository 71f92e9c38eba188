// The driver's session and database: database paths, back-end types, opening
// and closing, and the table collection of real places.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DriverFixture.h"
#include "ITessaly.h"
#include "IVzForm.h"
#include "IVzSession.h"
#include "OdbcTypes.h"
#include "VXAccessDefVz.h"
#include "VXClassFactory.h"
#include "VXField.h"
#include "VXQzSessionManager.h"
#include "VXRecordSet.h"
#include "VXTableVz.h"
#include "VzManagerLock.h"
#include "VzType.h"

namespace {

// Checks the driver's session and database objects, first without any store (path splitting,
// product texts, class factory) and then over places that Build makes from a text description. The
// usual path is Build, a session, a database over it, Open, BuildTableCollection, then GetTableDef
// for single tables. Tests that call OpenDatabase share the fixture's m_session and m_database;
// the others keep both on the stack, the session declared first so that it outlives its databases.
// This text describes the place most of them open: the forms Page and Issue and the folders
// Documents and Library, whose names the table tests spell out.
const char* const kAlpha = R"(place alpha
  version 7
member "Ann Lee"
  system "CN=Ann Lee/O=Harbour"
group "Harbour Team"
  system "Harbour Team"
  members "CN=Ann Lee/O=Harbour"
form "Page"
form "Issue"
  field Severity h_Number
folder Documents
folder Library
)";

// Keeps the order and any repeats of the collection, so a caller can count a name to find
// duplicates. GetNextTable moves the position on, and its first non-zero result ends the loop; the
// position itself is not tested here.
std::vector<std::string> TableNames(CVXDatabase& database) {
    std::vector<std::string> names;
    POSITION position = database.GetStartTablePosition();
    CVXTable* table = nullptr;
    while (database.GetNextTable(position, table) == 0) {
        names.emplace_back(table->GetTableName());
    }
    return names;
}

// The session is built directly in the caller's variable, because C++17 makes no copy or move of a
// returned temporary.
CVXSessionVz MakeSession() {
    return CVXSessionVz(static_cast<VXConnectionType>(0), "program", "user", "secret");
}

TEST(DatabasePathTest, SplitsAtTheFirstTwoBackslashes) {
    struct Case {
        const char* path;
        const char* dataDirectory;
        const char* place;
        const char* file;
    };
    // One backslash separates place and file, two put a data directory in front, and later ones
    // belong to the file: "d\Alpha\x\y.qdb" gives "d", "Alpha" and "x\y.qdb". A file part that is
    // absent becomes "main.qdb", but one that is present and empty, as in "d\Alpha\", stays empty.
    const Case cases[] = {
        {"tessaly\\Alpha\\main.qdb", "tessaly", "Alpha", "main.qdb"},
        {"\\Alpha\\main.qdb", "", "Alpha", "main.qdb"},
        {"Alpha", "", "Alpha", "main.qdb"},
        {"Alpha\\sub1.qdb", "", "Alpha", "sub1.qdb"},
        {"d\\Alpha\\x\\y.qdb", "d", "Alpha", "x\\y.qdb"},
        {"d\\Alpha\\", "d", "Alpha", ""},
        {"", "", "", "main.qdb"},
    };
    CVXSessionVz session(static_cast<VXConnectionType>(0), "program", "user", "secret");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The constructor alone splits the path. No place is opened, so an absent data directory
        // still reads as empty here; it gets its default only through Open.
        CVXDatabaseVz database(&session, VXODBC_TESSALY, "alpha-srv", "second", c.path);
        EXPECT_STREQ(database.GetDataDirectory(), c.dataDirectory);
        EXPECT_STREQ(database.GetPlaceName(), c.place);
        EXPECT_STREQ(database.GetDatabaseFile(), c.file);
        EXPECT_STREQ(database.GetServerName(), "alpha-srv");
        EXPECT_STREQ(database.GetSecondText(), "second");
        EXPECT_EQ(database.IsConnected(), 0);
        EXPECT_EQ(database.GetVz(), nullptr);
    }
}

TEST(DatabaseInfoTest, ProductTextAndDescriptiveValuesByBackEnd) {
    struct Case {
        VXODBCType backEnd;
        const char* product;
    };
    // The last case casts a number that is none of the three named types, to show that such a type
    // gets the joint product text.
    const Case cases[] = {
        {VXODBC_TESSALY, "Tessaly"},
        {VXODBC_VANTRY_CORVALE, "Vantry services for Corvale"},
        {VXODBC_VANTRY_STAVERN, "Vantry services for Stavern"},
        {static_cast<VXODBCType>(7), "Tessaly/Vantry"},
    };
    CVXSessionVz session(static_cast<VXConnectionType>(0), "program", "user", "secret");
    for (const Case& c : cases) {
        CVXDatabaseVz database(&session, c.backEnd, "alpha-srv", "", "alpha");
        const tagVXDatabaseInfo& info = database.GetDatabaseInfo();
        EXPECT_STREQ(info.m_quoteText, "\"");
        EXPECT_STREQ(info.m_productText, c.product);
        EXPECT_STREQ(database.GetProductText(), c.product);
        EXPECT_EQ(info.m_number1, 15);
        EXPECT_EQ(info.m_short4, 4);
        EXPECT_EQ(info.m_number5, 1);
    }
}

TEST(DriverRegistrationTest, TheLibraryServesItsThreeBackEndTypes) {
    // Nothing in the test registers these types. The driver library's application object does so
    // when the library loads, so this also shows that the library was loaded and started.
    for (long backEnd : {20L, 21L, 22L}) {
        EXPECT_EQ(CVXClassFactory::IsRegistered(backEnd), 1) << backEnd;
    }
    CVXClassFactory factory(VXODBC_TESSALY);
    CVXSession* session = nullptr;
    ASSERT_EQ(factory.CreateVXSession(static_cast<VXConnectionType>(0), "p", "u", "w", session), 0);
    // The factory hands out base class pointers; the cast succeeds only if the object behind one
    // is the driver's own class.
    EXPECT_NE(dynamic_cast<CVXSessionVz*>(session), nullptr);
    CVXDatabase* database = nullptr;
    ASSERT_EQ(factory.CreateVXDatabase(session, VXODBC_TESSALY, "alpha-srv", "", "alpha", database),
              0);
    EXPECT_NE(dynamic_cast<CVXDatabaseVz*>(database), nullptr);
    // The database was made over the session, so it is released first.
    factory.ReleaseVXDatabase(database);
    factory.ReleaseVXSession(session);
}

class ConnectionTest : public DriverFixture {};

TEST_F(ConnectionTest, OpenMakesAVersion7PlaceAndDefaultsTheDataDirectory) {
    Build(kAlpha);
    // The second and third spellings leave the data directory empty, so "tessaly" below can only
    // have been filled in by Open.
    for (const char* path : {"tessaly\\alpha\\main.qdb", "\\alpha\\main.qdb", "alpha"}) {
        SCOPED_TRACE(path);
        CVXDatabaseVz* database = OpenDatabase(path);
        ASSERT_NE(database, nullptr);
        EXPECT_EQ(database->IsConnected(), 1);
        EXPECT_STREQ(database->GetDataDirectory(), "tessaly");
        // These two are assertions that stop the test, because the lines after them call through
        // the session pointer.
        ASSERT_NE(database->GetVz(), nullptr);
        ASSERT_NE(m_session->GetVzSession(), nullptr);
        EXPECT_EQ(m_session->GetVzSession()->GetVzType(), VZ_TESSALY);
        EXPECT_STREQ(m_session->GetVzSession()->GetScrivaIniPath(), "");
        EXPECT_EQ(database->Close(), 0);
        EXPECT_EQ(database->GetVz(), nullptr);
        EXPECT_EQ(database->IsConnected(), 0);
        // A closed database refuses to open again, so each pass drops the old object and starts
        // with a new one.
        m_database.reset();
    }
}

TEST_F(ConnectionTest, UnknownBackEndTypesOpenAsVersion7) {
    Build(kAlpha);
    // 19 and 23 lie just outside the registered range of 20 to 22. All three values fall back to
    // the version 7 store type.
    for (int backEnd : {0, 19, 23}) {
        SCOPED_TRACE(backEnd);
        ASSERT_NE(OpenDatabase("alpha", static_cast<VXODBCType>(backEnd)), nullptr);
        EXPECT_EQ(m_session->GetVzSession()->GetVzType(), VZ_TESSALY);
        m_database.reset();
    }
}

TEST_F(ConnectionTest, BackEnd22IsRefusedWithTheSessionsText) {
    Build(kAlpha);
    CVXSessionVz session = MakeSession();
    CVXDatabaseVz database(&session, VXODBC_VANTRY_STAVERN, kServer, "", "alpha");
    EXPECT_EQ(database.Open(), -1);
    EXPECT_EQ(database.IsConnected(), 0);
    // The refused Open leaves no store session behind on the session object.
    EXPECT_EQ(session.GetVzSession(), nullptr);
    const std::string text = static_cast<const char*>(database.GetNativeErrorText());
    // rfind with start position 0 can match only at the start of the text, so a result of 0 means
    // "begins with". The database puts its own prefix before the text it takes from the session,
    // which gives the two prefixes in this order.
    EXPECT_EQ(text.rfind("[Tessaly/Vantry, Database][Tessaly/Vantry, Session]", 0), 0u) << text;
    // The session must add a reason of its own after the prefixes; its wording is left open.
    EXPECT_GT(text.size(),
              std::string("[Tessaly/Vantry, Database][Tessaly/Vantry, Session]").size());
}

TEST_F(ConnectionTest, AStoreSessionThatDoesNotOpenGivesTheSessionsText) {
    Build(kAlpha);
    // The timing is set through static functions and is not tied to this test's objects. It is put
    // back at the end, or later tests would run with these short waits.
    const VzManagerLockTiming saved = CVzManagerLock::GetTiming();
    VzManagerLockTiming timing;
    // Two tries with short waits let Open give up soon while the lock stays held.
    timing.Tries = 2;
    timing.LockTimeout = 5;
    timing.RetrySleep = 5;
    CVzManagerLock::SetTiming(timing);
    // Another thread holds the session manager, so the store session cannot open.
    std::timed_mutex& sync = CVXQzSessionManager::GetSessionManager()->GetSyncObject();
    // "held" makes the test wait until the lock is really taken, since Open could otherwise get in
    // first. "release" keeps it taken until the checks are done.
    std::promise<void> held;
    std::promise<void> release;
    // A std::timed_mutex must be unlocked by the thread that locked it, and a thread that owns it
    // must not try to lock it again. So a second thread does both the locking and the unlocking.
    std::thread holder([&] {
        sync.lock();
        held.set_value();
        release.get_future().wait();
        sync.unlock();
    });
    held.get_future().wait();
    {
        CVXSessionVz session = MakeSession();
        CVXDatabaseVz database(&session, VXODBC_TESSALY, kServer, "", "alpha");
        EXPECT_EQ(database.Open(), -1);
        EXPECT_STREQ(database.GetNativeErrorText(),
                     "[Tessaly/Vantry, Database][Tessaly/Vantry, Session]"
                     "Error: session manager is busy");
        EXPECT_EQ(database.IsConnected(), 0);
        EXPECT_EQ(database.GetVz(), nullptr);
        // Releasing and joining inside the block lets the destructors of the database and the
        // session run with the session manager free again.
        release.set_value();
        holder.join();
    }
    CVzManagerLock::SetTiming(saved);
}

TEST_F(ConnectionTest, AMissingPlaceFailsWithThePlacesTextAndMayBeTriedAgain) {
    Build(kAlpha);
    CVXSessionVz session = MakeSession();
    CVXDatabaseVz database(&session, VXODBC_TESSALY, kServer, "", "nowhere");
    // Each attempt replaces what the last one made; LeakSanitizer checks it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Unlike a database that was opened and closed, one whose Open failed may be opened again,
        // and the second attempt must end just like the first.
        EXPECT_EQ(database.Open(), -1);
        EXPECT_EQ(database.IsConnected(), 0);
        const std::string text = static_cast<const char*>(database.GetNativeErrorText());
        EXPECT_EQ(text.rfind("[Tessaly/Vantry, Database]", 0), 0u);
        EXPECT_GT(text.size(), std::string("[Tessaly/Vantry, Database]").size());
        // A failed Open leaves no place whose folders and forms could be listed, so building the
        // tables fails too.
        EXPECT_EQ(database.BuildTableCollection(""), -1);
    }
}

TEST_F(ConnectionTest, PathsLeavingTheDataDirectoryAreRefused) {
    Build(kAlpha);
    // A real place database outside the server's data directory.
    m_dir.MakeDirs("outside/alpha");
    // With the copy in place the first path below leads to an existing database, so its refusal is
    // not just that of a missing file.
    std::filesystem::copy_file(m_dir / "data/tessaly/alpha/main.qdb",
                               m_dir / "outside/alpha/main.qdb");
    // The ordinary path to the same database opens, which shows that the source file is a working
    // one.
    ASSERT_NE(OpenDatabase("tessaly\\alpha\\main.qdb"), nullptr);
    m_database.reset();
    // The paths leave the directory in different parts. The first splits into data directory "..",
    // place "outside" and file "alpha\main.qdb"; the second has ".." as the place and again at the
    // start of the file part; the third has an absolute data directory.
    for (const char* path : {"..\\outside\\alpha\\main.qdb", "tessaly\\..\\..\\outside\\alpha",
                             "/etc\\alpha\\main.qdb"}) {
        SCOPED_TRACE(path);
        CVXSessionVz session = MakeSession();
        CVXDatabaseVz database(&session, VXODBC_TESSALY, kServer, "", path);
        EXPECT_EQ(database.Open(), -1);
        EXPECT_EQ(database.IsConnected(), 0);
    }
}

TEST_F(ConnectionTest, OpenOnAnOpenDatabaseAndAfterCloseIsRefused) {
    Build(kAlpha);
    CVXDatabaseVz* database = OpenDatabase("alpha");
    ASSERT_NE(database, nullptr);
    // Kept to show that the refused second Open neither replaces the open place nor disconnects
    // the database.
    ITessaly* place = database->GetVz();
    EXPECT_EQ(database->Open(), -1);
    EXPECT_EQ(database->GetVz(), place);
    EXPECT_EQ(database->IsConnected(), 1);

    ASSERT_EQ(database->BuildTableCollection(""), 0);
    EXPECT_EQ(database->Close(), 0);
    // Close is final for the object: a later Open fails, and its text says that the database is
    // closed.
    EXPECT_EQ(database->Open(), -1);
    EXPECT_NE(std::string(database->GetNativeErrorText()).find("closed"), std::string::npos);
    // The tables stay for the framework's pointers, without the gone place's
    // forms and folders.
    CVXTable* table = nullptr;
    // The table object is still found after Close, so pointers the framework holds to it stay
    // valid; only its form and folder are gone.
    ASSERT_EQ(database->GetTableDef("Documents.Page", table), 0);
    IVzForm* form = nullptr;
    EXPECT_EQ(static_cast<CVXTableVz*>(table)->GetVzForm(form), -1);
    // Without a form there is nothing to build from. That counts as success with no columns, not
    // as an error.
    EXPECT_EQ(table->BuildFieldCollection(0), 0);
    EXPECT_EQ(table->GetFieldCollectionSize(), 0);
}

TEST_F(ConnectionTest, TablesPairEveryFolderWithEveryFormAndTheAccessFormsOnce) {
    Build(kAlpha);
    CVXDatabaseVz* database = OpenDatabase("alpha");
    ASSERT_NE(database, nullptr);
    // Open lists nothing by itself; tables appear only once BuildTableCollection has run.
    EXPECT_EQ(database->GetTableCollectionSize(), 0);
    ASSERT_EQ(database->BuildTableCollection(""), 0)
        << static_cast<const char*>(database->GetNativeErrorText());
    const std::vector<std::string> names = TableNames(*database);
    ASSERT_FALSE(names.empty());

    // The access forms: once each, only with the access-control folder.
    for (const char* acl : {"TessalyACL.Members", "TessalyACL.Groups", "TessalyACL.$ZQ_DBACL"}) {
        EXPECT_EQ(std::count(names.begin(), names.end(), acl), 1) << acl;
    }
    for (const std::string& name : names) {
        if (name.rfind("TessalyACL.", 0) == 0) {
            // 11 is the length of "TessalyACL.", so the rest of the name is the form.
            const std::string form = name.substr(11);
            EXPECT_TRUE(form == "Members" || form == "Groups" || form == "$ZQ_DBACL") << name;
        } else {
            // The form is what follows the last point, because a folder name may contain points
            // itself.
            const std::string form = name.substr(name.rfind('.') + 1);
            EXPECT_TRUE(form != "Members" && form != "Groups" && form != "$ZQ_DBACL") << name;
        }
    }
    // Every ordinary folder with every ordinary form, "All" included.
    for (const char* folder : {"Documents", "Library"}) {
        // The place's text declares only Page and Issue; "All" is a form the place brings along
        // itself.
        for (const char* form : {"Page", "Issue", "All"}) {
            const std::string name = std::string(folder) + "." + form;
            EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
        }
    }
    // The tables carry their form and folder; read-only forms are flagged.
    CVXTable* table = nullptr;
    ASSERT_EQ(database->GetTableDef("Library.Issue", table), 0);
    // The static cast relies on the driver's database putting only its own table class into the
    // collection.
    auto* issue = static_cast<CVXTableVz*>(table);
    CString text;
    EXPECT_EQ(issue->GetFormName(text), 0);
    EXPECT_STREQ(text, "Issue");
    EXPECT_EQ(issue->GetFolderName(text), 0);
    EXPECT_STREQ(text, "Library");
    EXPECT_EQ(issue->GetFolderUNID(text), 0);
    EXPECT_FALSE(text.IsEmpty());
    EXPECT_EQ(issue->GetTableROFlag(), 0);
    ASSERT_EQ(database->GetTableDef("TessalyACL.$ZQ_DBACL", table), 0);
    IVzForm* aclForm = nullptr;
    ASSERT_EQ(static_cast<CVXTableVz*>(table)->GetVzForm(aclForm), 0);
    // The flag is compared with what the form itself reports, so the test does not fix whether
    // this form is read-only.
    EXPECT_EQ(table->GetTableROFlag(), aclForm->IsReadOnlyForm() ? 1 : 0);

    // Built once.
    EXPECT_EQ(database->BuildTableCollection(""), 0);
    EXPECT_EQ(TableNames(*database), names);
}

TEST_F(ConnectionTest, FoldersOfOneNameGiveOneTablePerForm) {
    // The label tells the two folders apart in the place, but a table is named by its folder's
    // display name. Both folders would therefore give "Notes.Page"; the second one is passed over,
    // and the build still succeeds.
    Build(R"(place twin
  version 7
form "Page"
folder Notes
folder Notes
  label second
)");
    CVXDatabaseVz* database = OpenDatabase("twin");
    ASSERT_NE(database, nullptr);
    ASSERT_EQ(database->BuildTableCollection(""), 0);
    const std::vector<std::string> names = TableNames(*database);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Notes.Page"), 1);
}

TEST_F(ConnectionTest, ATableNameIsMadeOnce) {
    Build(kAlpha);
    CVXDatabaseVz* database = OpenDatabase("alpha");
    ASSERT_NE(database, nullptr);
    // The place has neither a folder "New" nor a form "Form". A table object can be made from a
    // name alone, and CreateTable can later ask the place for both.
    EXPECT_EQ(database->CreateVXTableObject("New.Form", "ignored"), 0);
    CVXTable* first = nullptr;
    ASSERT_EQ(database->GetTableDef("New.Form", first), 0);
    // The second argument of CreateVXTableObject is not kept as the table's second text.
    EXPECT_STREQ(first->GetSecondText(), "");
    EXPECT_EQ(database->CreateVXTableObject("New.Form", ""), VX_KEY_EXISTS);
    CVXTable* again = nullptr;
    ASSERT_EQ(database->GetTableDef("New.Form", again), 0);
    // The refused call must leave the first object in place, since callers may already hold a
    // pointer to it.
    EXPECT_EQ(again, first);
    CVXTable* made = nullptr;
    EXPECT_EQ(database->CreateTableDef("Other.Form", "", made), 0);
    EXPECT_NE(dynamic_cast<CVXTableVz*>(made), nullptr);
}

TEST_F(ConnectionTest, SortedViewsAreMadeByThePlace) {
    Build(kAlpha);
    CVXDatabaseVz* database = OpenDatabase("alpha");
    ASSERT_NE(database, nullptr);
    ASSERT_EQ(database->BuildTableCollection(""), 0);
    CVXTable* table = nullptr;
    ASSERT_EQ(database->GetTableDef("Documents.Issue", table), 0);
    ASSERT_EQ(table->BuildFieldCollection(0), 0);
    CVXField* severity = nullptr;
    ASSERT_EQ(table->GetField("Severity", severity), 0);
    // A copy of the descriptor, so that marking it as a sort column leaves the table's own
    // Severity column unchanged.
    tagVXFieldInfo info = severity->GetFieldInfo();
    info.m_sortOrder = 1;
    info.m_sortIndex = 1;
    CVXField sortColumn(table, info);
    CObArray columns;
    // The array holds only a pointer to the local column, which must therefore live through both
    // calls that use the array.
    columns.Add(&sortColumn);
    CString first;
    ASSERT_EQ(database->CreateViewOnTable(static_cast<CVXTableVz*>(table), columns, first), 0)
        << static_cast<const char*>(database->GetNativeErrorText());
    EXPECT_EQ(std::string(first).rfind("($VX", 0), 0u) << first.GetString();
    CString second;
    ASSERT_EQ(database->CreateViewOnTable(static_cast<CVXTableVz*>(table), columns, second), 0);
    // Asking again with the same columns gives the same view name, so repeated sorted reads do not
    // each bring a new view.
    EXPECT_STREQ(second, first);

    // This table is made from its name only and has no form to put a view on. The error names the
    // table in brackets.
    ASSERT_EQ(database->CreateVXTableObject("Unbound.Table", ""), 0);
    CVXTable* unbound = nullptr;
    ASSERT_EQ(database->GetTableDef("Unbound.Table", unbound), 0);
    CString none;
    EXPECT_EQ(database->CreateViewOnTable(static_cast<CVXTableVz*>(unbound), columns, none), -1);
    EXPECT_STREQ(database->GetNativeErrorText(),
                 "[Tessaly/Vantry, Database]Table [Unbound.Table] has no form");
}

TEST_F(ConnectionTest, TwoDatabasesShareTheOpenStoreSession) {
    Build(kAlpha);
    Build(R"(place beta
  version 7
form "Page"
folder Notes
)");
    CVXSessionVz session = MakeSession();
    CVXDatabaseVz alpha(&session, VXODBC_TESSALY, kServer, "", "alpha");
    ASSERT_EQ(alpha.Open(), 0);
    // Remembered so that the second Open can be shown to reuse this store session and not replace
    // it.
    IVzSession* storeSession = session.GetVzSession();
    CVXDatabaseVz beta(&session, VXODBC_TESSALY, kServer, "", "beta");
    ASSERT_EQ(beta.Open(), 0);
    EXPECT_EQ(session.GetVzSession(), storeSession);
    // The first place still works over the shared store session.
    EXPECT_EQ(alpha.BuildTableCollection(""), 0);
    EXPECT_GT(alpha.GetTableCollectionSize(), 0);
    EXPECT_EQ(beta.BuildTableCollection(""), 0);
    beta.Close();
    alpha.Close();
}

// Rows of `table` read through a select with one text output column.
std::vector<std::string> Titles(CVXDatabaseVz& database, const char* tableName) {
    CVXTable* found = nullptr;
    EXPECT_EQ(database.GetTableDef(tableName, found), 0) << tableName;
    auto* table = dynamic_cast<CVXTableVz*>(found);
    std::vector<std::string> titles;
    // A function that returns a value cannot use the ASSERT macros. It returns an empty list
    // instead, which makes the caller's comparison fail without a null pointer being used.
    if (table == nullptr) {
        return titles;
    }
    // The columns must be built before GetField can find "Title".
    EXPECT_EQ(table->BuildFieldCollection(0), 0);
    CVXAccessDefVz statement(VX_ACCESSDEF_TABLE, table, VX_ACCESS_SELECT, "");
    CVXField* column = nullptr;
    EXPECT_EQ(table->GetField("Title", column), 0);
    std::vector<char> buffer(256);
    std::int32_t indicator = 0;
    // The output column starts from the table's own descriptor. If the lookup failed, an empty one
    // keeps the test running so that the failure is reported.
    tagVXFieldInfo info = column != nullptr ? column->GetFieldInfo() : tagVXFieldInfo{};
    info.m_cType = SQL_C_CHAR;
    info.m_dataDirection = VX_INOUT_OUTPUT;
    // The descriptor carries only the addresses of the buffer and the indicator, so both must live
    // until the record set is closed.
    info.m_data = buffer.data();
    info.m_bufferLength = static_cast<std::int32_t>(buffer.size());
    info.m_lengthOrIndicator = &indicator;
    statement.AddToFields(new CVXField(table, info));
    EXPECT_EQ(statement.ExecuteSQL(), 0)
        << static_cast<const char*>(statement.GetNativeErrorText());
    CVXRecordSet* recordSet = nullptr;
    EXPECT_EQ(statement.OpenRecordSet(recordSet), 0);
    // Each fetch writes into the same buffer, so the text is copied into the list before the next
    // one.
    while (recordSet != nullptr && recordSet->FetchNextRecord() == 0) {
        titles.emplace_back(buffer.data());
    }
    statement.CloseRecordSet();
    // The select asks for no order, so the titles are sorted to make the comparison independent of
    // it.
    std::sort(titles.begin(), titles.end());
    return titles;
}

// One session over places of both editions: each database keeps the store
// session its place was opened with, and each statement runs on its own.
TEST_F(ConnectionTest, TwoBackEndTypesOnOneSessionKeepTheirStoreSessions) {
    // The page names its folder by the label "events", while the table is named by the display
    // name and is read below as "Events.Page".
    Build(R"(place river
  version 8
form Page
  field Title h_Subject
folder Events
  label events
page about
  form Page
  folder events
  title "About"
  field Title "About"
)");
    Build(R"(place brook
  version 7
form "Page"
  field Title h_Subject
folder Notes
page note
  form Page
  folder Notes
  title "Note"
  field Title "Note"
)");
    CVXSessionVz session = MakeSession();
    CVXDatabaseVz brook(&session, VXODBC_TESSALY, kServer, "", "brook");
    ASSERT_EQ(brook.Open(), 0) << static_cast<const char*>(brook.GetNativeErrorText());
    // Store sessions are looked up by back-end type. Both pointers are kept to show that opening
    // river adds a session and leaves brook's alone.
    IVzSession* version7 = session.GetVzSession(VXODBC_TESSALY);
    CVXDatabaseVz river(&session, VXODBC_VANTRY_CORVALE, kServer, "", "river");
    ASSERT_EQ(river.Open(), 0) << static_cast<const char*>(river.GetNativeErrorText());
    IVzSession* version8 = session.GetVzSession(VXODBC_VANTRY_CORVALE);
    ASSERT_NE(version7, nullptr);
    ASSERT_NE(version8, nullptr);
    EXPECT_NE(version7, version8);
    EXPECT_EQ(version7->GetVzType(), VZ_TESSALY);
    EXPECT_EQ(version8->GetVzType(), VZ_VANTRY_CORVALE);
    EXPECT_EQ(session.GetVzSession(VXODBC_TESSALY), version7);

    ASSERT_EQ(brook.BuildTableCollection(""), 0);
    ASSERT_EQ(river.BuildTableCollection(""), 0);
    // brook is read although river was opened last. A statement that used the session's latest
    // store session would go to the wrong one here.
    EXPECT_EQ(Titles(brook, "Notes.Page"), std::vector<std::string>{"Note"});
    EXPECT_EQ(Titles(river, "Events.Page"), std::vector<std::string>{"About"});
    // A third database of the first type shares its store session.
    CVXDatabaseVz again(&session, VXODBC_TESSALY, kServer, "", "brook");
    ASSERT_EQ(again.Open(), 0);
    EXPECT_EQ(session.GetVzSession(VXODBC_TESSALY), version7);
    again.Close();
    river.Close();
    // Closing the other two databases, one of which shares brook's store session, must not end
    // that session while brook is still open.
    EXPECT_EQ(Titles(brook, "Notes.Page"), std::vector<std::string>{"Note"});
    brook.Close();
}

// The database object of the open place, shared with it: open while the
// place is, unopened before and after.
TEST_F(ConnectionTest, ScrivaDatabaseIsTheOpenPlacesDatabase) {
    Build(kAlpha);
    CVXSessionVz session = MakeSession();
    CVXDatabaseVz database(&session, VXODBC_TESSALY, kServer, "", "alpha");
    EXPECT_FALSE(database.GetScrivaDB().IsOpen());
    ASSERT_EQ(database.Open(), 0);
    const QzDatabase placeDatabase = database.GetScrivaDB();
    ASSERT_TRUE(placeDatabase.IsOpen());
    EXPECT_EQ(placeDatabase.GetFilename(), "main.qdb");
    EXPECT_NE(placeDatabase.GetFilePath().find("alpha"), std::string::npos)
        << placeDatabase.GetFilePath();
    // The server name may come back in a different case, so the comparison ignores case.
    EXPECT_EQ(CString(placeDatabase.GetServer().c_str()).CompareNoCase(kServer), 0);
    database.Close();
    // Asks the database again and does not look at the copy taken above: after Close it hands out
    // an unopened object, as it did before Open.
    EXPECT_FALSE(database.GetScrivaDB().IsOpen());
}

TEST_F(ConnectionTest, BuildingTablesNeedsAnOpenPlace) {
    CVXSessionVz session = MakeSession();
    CVXDatabaseVz database(&session, VXODBC_TESSALY, kServer, "", "alpha");
    // Without Open the call is refused, and the collection stays empty.
    EXPECT_EQ(database.BuildTableCollection(""), -1);
    EXPECT_EQ(database.GetTableCollectionSize(), 0);
}

} // namespace
