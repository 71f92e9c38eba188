#pragma once

#include "ObArray.h"
#include "QzDatabase.h"
#include "String.h"
#include "VXDatabase.h"
#include "VXTypes.h"

class CVXSession;
class CVXTableVz;
class ITessaly;
class IVzFolder;
class IVzForm;

// The driver's database: one place (or sub-room) presented as a database whose
// tables are its folder-form pairs, named "<folder>.<form>".
//
// The database path has up to three parts separated by backslashes: data
// directory, place and database file ("Alpha" alone names the place with
// "main.qdb"; an empty data directory becomes "tessaly" when the database
// opens).
//
// Ownership: owns the place from Open until Close and the tables of its table
// collection until it is destroyed. The tables point at the place's folders
// and forms, so Close takes those pointers out of them, and a closed database
// does not open again: make a new one. The session (the parent) must be the
// CVXSessionVz given to the constructor and must outlive the database.
class CVXDatabaseVz : public CVXDatabase {
public:
    CVXDatabaseVz(CVXSession* session, VXODBCType backEnd, const char* serverName,
                  const char* secondText, const char* databasePath);
    ~CVXDatabaseVz() override;

    // 0, or -1 without an open place or when the place's folders cannot be
    // read (native text set; nothing added, so the next call tries again).
    // Builds once: a second call adds nothing.
    long BuildTableCollection(const char* name) override;
    // A table of that name in the collection: 0, or the collection's code
    // (VX_KEY_EXISTS) with the first table kept.
    long CreateVXTableObject(const char* name, const char* secondText) override;
    // 0 connected; -1 with the native text (also when connected already or
    // closed before), or the factory's refusal.
    long Open() override;
    // Closes and deletes the place; 0. The tables stay until the destructor.
    long Close() override;
    long GetTableDef(const char* name, CVXTable*& table) override;
    long CreateTableDef(const char* name, const char* secondText, CVXTable*& table) override;
    // "[Tessaly/Vantry, Database]" followed by the text.
    void SetNativeErrorText(const char* text) override;

    // Has the place write the internal view sorted by `sortColumns`
    // (CVXField objects) over the table's folder and form: 0 with its name in
    // `viewName`, or -1 with the native text.
    long CreateViewOnTable(CVXTableVz* table, CObArray& sortColumns, CString& viewName);
    // The open place; null before Open and after Close.
    ITessaly* GetVz() const { return m_place; }
    // A copy of the open place's database object; an unopened one while no
    // place is open.
    QzDatabase GetScrivaDB() const;
    CString GetPlaceName() const { return m_placeName; }
    CString GetDataDirectory() const { return m_dataDirectory; }
    CString GetProductText() const { return m_productText; }

private:
    void AddFolderTables(CObArray& folders);
    void AddPairTable(const CString& name, IVzForm* form, IVzFolder* folder, int readOnly);
    void ReleasePlace();

    ITessaly* m_place = nullptr; // owned
    CString m_placeName;
    CString m_dataDirectory;
    int m_membersTableMade = 0;
    int m_groupsTableMade = 0;
    int m_aclTableMade = 0;
    CString m_productText;
    int m_closed = 0; // 1 once Close ran after an open
};
