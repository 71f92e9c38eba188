#pragma once

#include "AfxTypes.h"
#include "String.h"
#include "VXCodes.h"
#include "VXCollection.h"
#include "VXErrorInfo.h"
#include "VXObject.h"
#include "VXTypes.h"

#include <cstdint>

class CVXSession;
class CVXTable;

// GetTableDef: the database has no table of that name.
constexpr LONG VX_TABLE_NOT_FOUND = static_cast<LONG>(0x80000101);

// Values that describe a database to the framework. The driver sets them
// after construction; nothing in the system reads them back.
struct tagVXDatabaseInfo {
    CString m_quoteText;   // identifier quote
    CString m_productText; // the back end's product name
    CString m_text3;
    CString m_text4;
    CString m_text5;
    std::int32_t m_number1{0};
    std::int32_t m_number2{0};
    std::int32_t m_number3{0};
    std::int16_t m_short1{0};
    std::int16_t m_short2{0};
    std::int16_t m_short3{0};
    std::int16_t m_short4{0};
    std::int32_t m_number4{0};
    std::int32_t m_number5{0};
};

// One database of a data source, made over a session (its parent), with the
// collection of its tables by name. A driver derives from it, overrides Open,
// Close, BuildTableCollection and CreateVXTableObject, and keeps the connected
// flag up to date.
//
// Ownership: the database owns the tables of its table collection; the
// destructor deletes those still listed (a driver that deletes them itself
// empties the collection first). The session must outlive the database.
class CVXDatabase : public CVXObject {
public:
    CVXDatabase(CVXSession* session, VXODBCType backEnd, const char* serverName,
                const char* secondText, const char* databasePath);
    ~CVXDatabase() override;

    CVXDatabase(const CVXDatabase&) = delete;
    CVXDatabase& operator=(const CVXDatabase&) = delete;

    // Fills the table collection; the argument is the driver's. The
    // framework's database has no tables to list: 0.
    virtual long BuildTableCollection(const char* name);
    // Makes the driver's table object and adds it to the table collection.
    // The framework's database makes none: VX_NOT_SUPPORTED.
    virtual long CreateVXTableObject(const char* name, const char* secondText);
    // The framework's database has nothing to open: VX_NOT_SUPPORTED.
    virtual long Open();
    // Clears the connected flag; 0.
    virtual long Close();
    virtual long GetTableCollectionSize();
    // Walk of the table collection in the order the tables were added:
    // GetNextTable answers 0 with the table and moves `position` on, or
    // VX_NO_MORE_DATA with the table null once the walk has passed the end.
    virtual POSITION GetStartTablePosition();
    virtual long GetNextTable(POSITION& position, CVXTable*& table);
    // 0 with the table of that exact name; VX_TABLE_NOT_FOUND with the table
    // null when the collection has none.
    virtual long GetTableDef(const char* name, CVXTable*& table);
    // CreateVXTableObject, then GetTableDef. A refused creation answers its
    // code with the table null.
    virtual long CreateTableDef(const char* name, const char* secondText, CVXTable*& table);
    virtual void SetNativeErrorText(const char* text);
    // Not supported by the framework: VX_NOT_SUPPORTED.
    virtual long WorkAround();
    virtual long GetScripts(CString& scripts);

    CVXSession* GetSession() const;
    VXODBCType GetVXODBCType() const { return m_backEnd; }
    CString GetDatabasePath() const { return m_databasePath; }
    CString GetSecondText() const { return m_secondText; }
    CString GetServerName() const { return m_serverName; }
    CString GetDatabaseFile() const { return m_databaseFile; }
    const tagVXDatabaseInfo& GetDatabaseInfo() const { return m_databaseInfo; }
    int IsConnected() const { return m_connected; }

    CString GetNativeErrorText() const;
    long GetNativeErrorCode() const;
    void SetNativeErrorCode(long code);

protected:
    void SetSecondText(const CString& text) { m_secondText = text; }
    void SetServerName(const CString& name) { m_serverName = name; }
    void SetDatabaseFile(const CString& file) { m_databaseFile = file; }
    void SetDatabaseInfo(const tagVXDatabaseInfo& info) { m_databaseInfo = info; }
    void SetConnected(int connected) { m_connected = connected; }
    // Adds a table the driver made; VX_KEY_EXISTS (the table is not added
    // and still belongs to the caller) when the name is taken.
    long AddTable(const char* name, CVXTable* table);
    CVXCollection& GetTableCollection() { return m_tables; }

private:
    VXODBCType m_backEnd;
    CString m_databasePath;
    CString m_secondText;
    CString m_serverName;
    CString m_databaseFile;
    tagVXDatabaseInfo m_databaseInfo;
    CVXCollection m_tables; // owns its tables
    int m_connected = 0;
    CVXErrorInfo m_errorInfo;
};
