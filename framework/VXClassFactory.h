#pragma once

#include "String.h"
#include "VXTypes.h"

#include <initializer_list>

class CVXAccessDef;
class CVXDatabase;
class CVXSession;
class CVXTable;

// What a driver library gives the class factory: how to make its session,
// database and statement objects. The makers answer null when they cannot
// make the object.
struct VXDriverInfo {
    const char* m_name; // for messages, e.g. "SQLite rows"
    CVXSession* (*m_newSession)(VXConnectionType connectionType, const char* programName,
                                const char* userName, const char* password);
    CVXDatabase* (*m_newDatabase)(CVXSession* session, VXODBCType backEnd, const char* serverName,
                                  const char* secondText, const char* databasePath);
    CVXAccessDef* (*m_newAccessDef)(VXAccessDefType kind, CVXTable* table, VXAccessType access,
                                    const char* text);
};

// The driver information of a driver whose classes take the framework
// constructors' arguments.
template <class Session, class Database, class AccessDef>
VXDriverInfo MakeVXDriverInfo(const char* name) {
    return {name,
            [](VXConnectionType connectionType, const char* programName, const char* userName,
               const char* password) -> CVXSession* {
                return new Session(connectionType, programName, userName, password);
            },
            [](CVXSession* session, VXODBCType backEnd, const char* serverName,
               const char* secondText, const char* databasePath) -> CVXDatabase* {
                return new Database(session, backEnd, serverName, secondText, databasePath);
            },
            [](VXAccessDefType kind, CVXTable* table, VXAccessType access, const char* text)
                -> CVXAccessDef* { return new AccessDef(kind, table, access, text); }};
}

// Makes and releases the framework objects of any data source by back-end
// type. Driver libraries register the back-end types they serve in a
// process-wide registry (RegisterDriver, usually when the library loads); a
// factory made for a back-end type makes sessions of that type's driver.
// Databases are made by the driver of the back-end type given, statements by
// the driver of their table's database.
//
// Results: 0 success; -1 with GetNativeErrorText() set otherwise (unknown
// back-end type, a driver that made nothing, a session of another driver).
//
// Ownership: the objects made belong to the caller, who gives them back with
// the Release operations (or deletes them). The registry keeps the driver
// information by value; the makers must stay callable while registered.
class CVXClassFactory {
public:
    // A factory whose sessions need a back-end type: CreateVXSession then
    // refuses.
    CVXClassFactory();
    explicit CVXClassFactory(VXODBCType backEnd);
    virtual ~CVXClassFactory();

    CVXClassFactory(const CVXClassFactory&) = delete;
    CVXClassFactory& operator=(const CVXClassFactory&) = delete;

    // A session of the driver of the factory's back-end type.
    long CreateVXSession(VXConnectionType connectionType, const char* programName,
                         const char* userName, const char* password, CVXSession*& session);
    // A session of the driver of `backEnd`.
    long CreateVXSession(VXODBCType backEnd, VXConnectionType connectionType,
                         const char* programName, const char* userName, const char* password,
                         CVXSession*& session);
    // A database of the driver of `backEnd` over the session; refused when the
    // session came from the factory for another driver.
    long CreateVXDatabase(CVXSession* session, VXODBCType backEnd, const char* serverName,
                          const char* secondText, const char* databasePath, CVXDatabase*& database);
    // A statement of the driver of the table's database.
    long CreateVXAccessDef(CVXTable* table, VXAccessDefType kind, VXAccessType access,
                           const char* text, CVXAccessDef*& accessDef);
    // Delete the object and set the pointer to null; 0 (also for null).
    long ReleaseVXAccessDef(CVXAccessDef*& accessDef);
    long ReleaseVXDatabase(CVXDatabase*& database);
    long ReleaseVXSession(CVXSession*& session);

    CString GetNativeErrorText() const { return m_nativeErrorText; }

    // Registers the driver for each back-end type; 0, or -1 when a type is
    // served by another driver already (nothing is registered then). Types
    // registered again by the same driver (same name) stay as they are.
    static long RegisterDriver(std::initializer_list<long> backEnds, const VXDriverInfo& driver);
    // Forgets every back-end type of the driver with that name.
    static void UnregisterDriver(const char* name);
    // 1 when a driver serves the back-end type.
    static int IsRegistered(long backEnd);

private:
    long Fail(const CString& text);

    long m_backEnd; // 0: none
    CString m_nativeErrorText;
};
