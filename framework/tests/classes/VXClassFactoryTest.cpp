// The class factory: objects of the registered driver of a back-end type, and
// clear refusals for everything else.

#include "DriverFixture.h"
#include "Exception.h"
#include "MemoryException.h"
#include "VXAccessDef.h"
#include "VXDatabase.h"
#include "VXSession.h"
#include "VXTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// Must be free before and after each test here: RefusalsSayWhy registers it and unregisters it
// again, and the last test expects it to be unregistered, whichever of the two runs first.
constexpr long kThrowingBackEnd = 903;

// The text of this exception must reappear in the factory's error, after "made no session: ".
CVXSession* ThrowingSession(VXConnectionType, const char*, const char*, const char*) {
    throw std::runtime_error("out of handles");
}

// Fails with the framework's memory exception instead of a standard one, so the factory has to
// catch both kinds. The return only satisfies the signature.
CVXDatabase* ThrowingDatabase(CVXSession*, VXODBCType, const char*, const char*, const char*) {
    AfxThrowMemoryException();
    return nullptr;
}

// Fails without throwing: a null result must become an error as well, not a success with a null
// statement.
CVXAccessDef* NoAccessDef(VXAccessDefType, CVXTable*, VXAccessType, const char*) {
    return nullptr;
}

TEST_F(DriverTest, SessionsComeFromTheFactorysBackEndType) {
    // The type given here is what allows the CreateVXSession call below to do without a back-end
    // argument.
    CVXClassFactory factory(static_cast<VXODBCType>(kTinyBackEnd));
    CVXSession* session = nullptr;
    ASSERT_EQ(factory.CreateVXSession(VX_CONNECTION_SHAREPOINT, "prog", "user", "pw", session), 0);
    // The cast proves that the registered driver's maker ran; a plain CVXSession would give null
    // here.
    ASSERT_NE(dynamic_cast<CTinySession*>(session), nullptr);
    EXPECT_EQ(session->GetVXConnectionType(), VX_CONNECTION_SHAREPOINT);
    EXPECT_EQ(session->GetProgramName(), "prog");
    EXPECT_EQ(session->GetUserName(), "user");
    EXPECT_EQ(session->GetPassword(), "pw");
    // The pointer is passed by reference and set to null, so the second release gets null.
    EXPECT_EQ(factory.ReleaseVXSession(session), 0);
    EXPECT_EQ(session, nullptr);
    EXPECT_EQ(factory.ReleaseVXSession(session), 0) << "releasing null is harmless";
}

TEST_F(DriverTest, RefusalsSayWhy) {
    ASSERT_EQ(CVXClassFactory::RegisterDriver(
                  {kThrowingBackEnd}, {"throwing", ThrowingSession, ThrowingDatabase, NoAccessDef}),
              0);
    CVXSession plain(static_cast<VXConnectionType>(0), "", "", "");
    // This session comes from the tiny driver, so the factory must refuse to build a database of
    // the SQLite rows driver over it. The plain session above was made by no driver and does get
    // as far as the throwing database maker.
    CVXSession* tinySession = nullptr;
    CVXClassFactory maker;
    ASSERT_EQ(maker.CreateVXSession(static_cast<VXODBCType>(kTinyBackEnd),
                                    static_cast<VXConnectionType>(0), "", "", "", tinySession),
              0);
    // Building the databases and tables directly bypasses the factory, so an unserved type such as
    // 999 is noticed only when a statement is asked for.
    CVXDatabase unknownDatabase(&plain, static_cast<VXODBCType>(999), "", "", "");
    CVXTable unknownTable(&unknownDatabase, "t", "");
    CVXTable noDatabase(nullptr, "t", "");
    CVXDatabase throwingDatabase(&plain, static_cast<VXODBCType>(kThrowingBackEnd), "", "", "");
    CVXTable throwingTable(&throwingDatabase, "t", "");

    CVXSession* session = nullptr;
    CVXDatabase* database = nullptr;
    CVXAccessDef* statement = nullptr;
    // The three helpers write to the shared session, database and statement pointers, which lets
    // the loop check after each refusal that nothing was handed out.
    const auto sessionOf = [&](CVXClassFactory& f, long backEnd) {
        return f.CreateVXSession(static_cast<VXODBCType>(backEnd), static_cast<VXConnectionType>(0),
                                 "", "", "", session);
    };
    const auto databaseOf = [&](CVXClassFactory& f, CVXSession* over, long backEnd) {
        return f.CreateVXDatabase(over, static_cast<VXODBCType>(backEnd), "", "", "", database);
    };
    const auto statementOn = [&](CVXClassFactory& f, CVXTable* table) {
        return f.CreateVXAccessDef(table, VX_ACCESSDEF_TABLE, VX_ACCESS_SELECT, "", statement);
    };
    struct Case {
        const char* m_what;
        std::function<long(CVXClassFactory&)> m_call;
        const char* m_textPart;
    };
    const Case cases[] = {
        {"no back-end type",
         [&](CVXClassFactory& f) {
             // The factory of each case is built without a back-end type, so this overload has
             // none to fall back on.
             return f.CreateVXSession(static_cast<VXConnectionType>(0), "", "", "", session);
         },
         "without a back-end type"},
        {"unknown back-end type", [&](auto& f) { return sessionOf(f, 20); },
         "No driver serves back-end type 20"},
        {"throwing session maker", [&](auto& f) { return sessionOf(f, kThrowingBackEnd); },
         "made no session: out of handles"},
        {"database without session", [&](auto& f) { return databaseOf(f, nullptr, kTinyBackEnd); },
         "needs a session"},
        {"database of another driver",
         [&](auto& f) { return databaseOf(f, tinySession, VXODBC_SQLITE_ROWS); },
         "not by the driver \"SQLite rows\""},
        {"throwing database maker",
         [&](auto& f) { return databaseOf(f, &plain, kThrowingBackEnd); }, "made no database: "},
        {"statement without table", [&](auto& f) { return statementOn(f, nullptr); },
         "needs a table"},
        {"table without database", [&](auto& f) { return statementOn(f, &noDatabase); },
         "needs a table"},
        {"unknown back end of the table", [&](auto& f) { return statementOn(f, &unknownTable); },
         "back-end type 999"},
        {"driver makes no statement", [&](auto& f) { return statementOn(f, &throwingTable); },
         "made no statement"},
    };
    for (const Case& c : cases) {
        // With a new factory for each case, the error text found below can only come from this
        // call and not from an earlier refusal.
        CVXClassFactory factory;
        EXPECT_EQ(c.m_call(factory), -1) << c.m_what;
        EXPECT_NE(factory.GetNativeErrorText().Find(c.m_textPart), -1)
            << c.m_what << ": " << factory.GetNativeErrorText().GetString();
        EXPECT_EQ(session, nullptr) << c.m_what;
        EXPECT_EQ(database, nullptr) << c.m_what;
        EXPECT_EQ(statement, nullptr) << c.m_what;
    }
    maker.ReleaseVXSession(tinySession);
    // Unregistering goes by the driver's name and must also release the back-end type it served.
    CVXClassFactory::UnregisterDriver("throwing");
    EXPECT_EQ(CVXClassFactory::IsRegistered(kThrowingBackEnd), 0);
}

TEST_F(DriverTest, ABackEndTypeBelongsToOneDriver) {
    const VXDriverInfo other{"other", ThrowingSession, ThrowingDatabase, NoAccessDef};
    // The free type stands before the taken one in the list. Registering one by one until the
    // clash would leave 903 behind, so the whole list has to be checked first.
    EXPECT_EQ(CVXClassFactory::RegisterDriver({kThrowingBackEnd, kTinyBackEnd}, other), -1);
    EXPECT_EQ(CVXClassFactory::IsRegistered(kThrowingBackEnd), 0)
        << "a refused registration registers nothing";
    EXPECT_EQ(RegisterTinyDriver(), 0) << "the same driver may register again";
    // One null maker is enough for a refusal, even though the type itself is free.
    const VXDriverInfo incomplete{"incomplete", ThrowingSession, nullptr, NoAccessDef};
    EXPECT_EQ(CVXClassFactory::RegisterDriver({kThrowingBackEnd}, incomplete), -1);
    EXPECT_EQ(CVXClassFactory::IsRegistered(kTinyBackEnd), 1);
}

} // namespace
