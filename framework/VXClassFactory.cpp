/*
 * Turns a back-end number into concrete session, database and statement objects by calling maker
 * functions kept in one process-wide table. Each creation call nulls its output pointer, looks the
 * driver up, runs its maker with exceptions turned into text, and reports -1 with a message or 0
 * with the message cleared. A driver has to be registered before a creation call for its type can
 * succeed. A session is stamped with its back-end type, which database creation later uses to
 * reject a session of a different driver.
 */
#include "VXClassFactory.h"

#include "Exception.h"
#include "VXAccessDef.h"
#include "VXDatabase.h"
#include "VXSession.h"
#include "VXTable.h"

#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace {

// Holds its own copy of the name, so comparisons and messages do not depend on the pointer inside
// m_info.
struct RegisteredDriver {
    std::string m_name;
    VXDriverInfo m_info;
};

// Drivers register when their libraries load and may do so from any thread.
std::mutex& RegistryLock() {
    static std::mutex lock;
    return lock;
}

// A local static is built on first use, so a driver registering from a static initializer finds a
// constructed map. Access it only while holding RegistryLock().
std::map<long, RegisteredDriver>& Registry() {
    static std::map<long, RegisteredDriver> drivers;
    return drivers;
}

// Returns a copy rather than a pointer into the map. The lock is therefore released before a maker
// runs, and a concurrent UnregisterDriver cannot invalidate the entry in use.
std::optional<RegisteredDriver> FindDriver(long backEnd) {
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto found = Registry().find(backEnd);
    if (found == Registry().end()) {
        return std::nullopt;
    }
    return found->second;
}

// Runs a driver's maker; an exception it throws becomes a null object and
// its text, so that nothing escapes into the host.
template <class Make>
auto Guarded(Make make, CString& error) -> decltype(make()) {
    // Cleared first, so a maker that returns null without throwing leaves no reason behind and the
    // caller's message ends without one.
    error.Empty();
    try {
        return make();
    } catch (CException* exception) {
        char text[1024] = {};
        exception->GetErrorMessage(text, sizeof text);
        error = text;
        // The exception arrives by pointer and must be released here, after its text has been
        // copied out.
        exception->Delete();
    } catch (const std::exception& exception) {
        error = exception.what();
    }
    return nullptr;
}

} // namespace

CVXClassFactory::CVXClassFactory()
    : m_backEnd(0) {}

CVXClassFactory::CVXClassFactory(VXODBCType backEnd)
    : m_backEnd(backEnd) {}

CVXClassFactory::~CVXClassFactory() = default;

long CVXClassFactory::CreateVXSession(VXConnectionType connectionType, const char* programName,
                                      const char* userName, const char* password,
                                      CVXSession*& session) {
    session = nullptr;
    // Zero marks a factory without a type, so this overload stops before any registry lookup.
    if (m_backEnd == 0) {
        return Fail("The class factory was made without a back-end type; it cannot make a "
                    "session");
    }
    return CreateVXSession(static_cast<VXODBCType>(m_backEnd), connectionType, programName,
                           userName, password, session);
}

long CVXClassFactory::CreateVXSession(VXODBCType backEnd, VXConnectionType connectionType,
                                      const char* programName, const char* userName,
                                      const char* password, CVXSession*& session) {
    session = nullptr;
    const auto driver = FindDriver(backEnd);
    CString text;
    if (!driver) {
        text.Format("No driver serves back-end type %d", static_cast<int>(backEnd));
        return Fail(text);
    }
    CString error;
    session = Guarded(
        [&] {
            return driver->m_info.m_newSession(connectionType, programName, userName, password);
        },
        error);
    if (session == nullptr) {
        // The reason is appended only if there is one: driver "X" throwing "disk full" gives: The
        // driver "X" made no session: disk full.
        text.Format("The driver \"%s\" made no session%s%s", driver->m_name.c_str(),
                    error.IsEmpty() ? "" : ": ", error.GetString());
        return Fail(text);
    }
    // CreateVXDatabase reads this stamp to find which driver made the session.
    session->SetFactoryBackEnd(backEnd);
    m_nativeErrorText.Empty();
    return VX_SUCCESS;
}

long CVXClassFactory::CreateVXDatabase(CVXSession* session, VXODBCType backEnd,
                                       const char* serverName, const char* secondText,
                                       const char* databasePath, CVXDatabase*& database) {
    database = nullptr;
    CString text;
    if (session == nullptr) {
        return Fail("A database needs a session");
    }
    const auto driver = FindDriver(backEnd);
    if (!driver) {
        text.Format("No driver serves back-end type %d", static_cast<int>(backEnd));
        return Fail(text);
    }
    // A stamp of 0 names no factory driver, so such a session passes without the comparison.
    if (session->GetFactoryBackEnd() != 0) {
        // The driver's database takes its parent for its own session class.
        const auto sessionDriver = FindDriver(session->GetFactoryBackEnd());
        // Drivers are compared by name, not by type: if one driver serves types 3 and 4, a session
        // made for 3 can carry a database of type 4. A session whose driver has since been
        // unregistered is refused.
        if (!sessionDriver || sessionDriver->m_name != driver->m_name) {
            text.Format("The session was made for back-end type %ld, not by the driver \"%s\" "
                        "of back-end type %d",
                        session->GetFactoryBackEnd(), driver->m_name.c_str(),
                        static_cast<int>(backEnd));
            return Fail(text);
        }
    }
    CString error;
    database = Guarded(
        [&] {
            return driver->m_info.m_newDatabase(session, backEnd, serverName, secondText,
                                                databasePath);
        },
        error);
    if (database == nullptr) {
        text.Format("The driver \"%s\" made no database%s%s", driver->m_name.c_str(),
                    error.IsEmpty() ? "" : ": ", error.GetString());
        return Fail(text);
    }
    m_nativeErrorText.Empty();
    return VX_SUCCESS;
}

long CVXClassFactory::CreateVXAccessDef(CVXTable* table, VXAccessDefType kind, VXAccessType access,
                                        const char* text, CVXAccessDef*& accessDef) {
    accessDef = nullptr;
    CString message;
    if (table == nullptr || table->GetDatabase() == nullptr) {
        return Fail("A statement needs a table of a database");
    }
    // The type comes from the table's database, so the factory's own m_backEnd plays no part and
    // any factory can make the statement.
    const long backEnd = table->GetDatabase()->GetVXODBCType();
    const auto driver = FindDriver(backEnd);
    if (!driver) {
        message.Format("No driver serves back-end type %ld", backEnd);
        return Fail(message);
    }
    CString error;
    accessDef =
        Guarded([&] { return driver->m_info.m_newAccessDef(kind, table, access, text); }, error);
    if (accessDef == nullptr) {
        message.Format("The driver \"%s\" made no statement%s%s", driver->m_name.c_str(),
                       error.IsEmpty() ? "" : ": ", error.GetString());
        return Fail(message);
    }
    m_nativeErrorText.Empty();
    return VX_SUCCESS;
}

// Deletes through the base class without consulting the registry. Deleting null does nothing, so a
// second call with the same variable is harmless.
long CVXClassFactory::ReleaseVXAccessDef(CVXAccessDef*& accessDef) {
    delete accessDef;
    accessDef = nullptr;
    return VX_SUCCESS;
}

long CVXClassFactory::ReleaseVXDatabase(CVXDatabase*& database) {
    delete database;
    database = nullptr;
    return VX_SUCCESS;
}

long CVXClassFactory::ReleaseVXSession(CVXSession*& session) {
    delete session;
    session = nullptr;
    return VX_SUCCESS;
}

long CVXClassFactory::RegisterDriver(std::initializer_list<long> backEnds,
                                     const VXDriverInfo& driver) {
    if (driver.m_name == nullptr || driver.m_newSession == nullptr ||
        driver.m_newDatabase == nullptr || driver.m_newAccessDef == nullptr) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto& registry = Registry();
    // All types are checked before any is stored, under one lock. If driver "A" holds type 1 and
    // "B" asks for {2, 1}, the call returns -1 and type 2 stays unregistered.
    for (long backEnd : backEnds) {
        auto found = registry.find(backEnd);
        if (found != registry.end() && found->second.m_name != driver.m_name) {
            return -1;
        }
    }
    for (long backEnd : backEnds) {
        // For a type this driver already holds, the new makers replace the earlier ones.
        registry.insert_or_assign(backEnd, RegisteredDriver{driver.m_name, driver});
    }
    return VX_SUCCESS;
}

void CVXClassFactory::UnregisterDriver(const char* name) {
    if (name == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto& registry = Registry();
    for (auto it = registry.begin(); it != registry.end();) {
        // Erasing invalidates the current iterator, so the loop continues from the one erase
        // returns.
        it = it->second.m_name == name ? registry.erase(it) : std::next(it);
    }
}

int CVXClassFactory::IsRegistered(long backEnd) {
    return FindDriver(backEnd) ? 1 : 0;
}

// Stores the message and yields -1, letting callers record and return a failure in one statement.
long CVXClassFactory::Fail(const CString& text) {
    m_nativeErrorText = text;
    return -1;
}
