/*
 * Presents one place as a database whose tables pair its folders with its forms. The constructor
 * splits the path and fills in descriptive data; Open needs the session opened first, then has the
 * factory make the place and opens that. BuildTableCollection walks the folder tree and adds a
 * table for each pair it accepts. The tables hold bare pointers into the place, so Close clears
 * them before the place is deleted, while the table objects stay until the destructor. Building,
 * opening and view creation call the place inside Guarded, which turns an exception into native
 * text and -1.
 */
#include "VXDatabaseVz.h"

#include "Exception.h"
#include "ITessaly.h"
#include "IVzFolder.h"
#include "IVzForm.h"
#include "VXSessionVz.h"
#include "VXTableVz.h"
#include "VzFactory.h"
#include "ZelVzApp.h"

#include <exception>

namespace {

constexpr char kDatabasePrefix[] = "[Tessaly/Vantry, Database]";
constexpr char kDefaultDataDirectory[] = "tessaly";
constexpr char kDefaultDatabaseFile[] = "main.qdb";
constexpr char kAclFolder[] = "TessalyACL";
constexpr const char* kAclForms[] = {"Members", "Groups", "$ZQ_DBACL"};

CString ProductText(VXODBCType backEnd) {
    switch (backEnd) {
    case VXODBC_TESSALY:
        return "Tessaly";
    case VXODBC_VANTRY_CORVALE:
        return "Vantry services for Corvale";
    case VXODBC_VANTRY_STAVERN:
        return "Vantry services for Stavern";
    default:
        return "Tessaly/Vantry";
    }
}

struct DatabasePath {
    CString dataDirectory;
    CString place;
    CString file;
};

// Split at the first and the second backslash; later ones stay in the file.
DatabasePath SplitDatabasePath(const CString& path) {
    DatabasePath parts;
    const int first = path.Find('\\');
    // Without a backslash the whole text is the place: "Alpha" gives "Alpha" and "main.qdb". An
    // empty path also comes here and leaves the place empty.
    if (first < 0) {
        parts.place = path;
        parts.file = kDefaultDatabaseFile;
        return parts;
    }
    const int second = path.Find('\\', first + 1);
    if (second < 0) {
        parts.place = path.Left(first);
        parts.file = path.Mid(first + 1);
        return parts;
    }
    // For "data\Alpha\sub\x.qdb" the backslashes found are at 4 and 10, so the place is the 10 - 4
    // - 1 = 5 characters from 5, "Alpha", and the file is "sub\x.qdb".
    parts.dataDirectory = path.Left(first);
    parts.place = path.Mid(first + 1, second - first - 1);
    parts.file = path.Mid(second + 1);
    return parts;
}

// Runs `body` and answers its result; whatever it throws becomes the
// database's native text and -1, so nothing reaches the framework.
template <class Body>
long Guarded(CVXDatabaseVz& database, Body&& body) {
    try {
        return body();
    } catch (CException* e) {
        // The text is copied out first, because Delete frees the exception.
        char text[1024] = {};
        e->GetErrorMessage(text, sizeof text);
        e->Delete();
        database.SetNativeErrorText(text);
    } catch (const std::exception& e) {
        database.SetNativeErrorText(e.what());
    } catch (...) {
        database.SetNativeErrorText("Unexpected failure");
    }
    return -1;
}

} // namespace

CVXDatabaseVz::CVXDatabaseVz(CVXSession* session, VXODBCType backEnd, const char* serverName,
                             const char* secondText, const char* databasePath)
    : CVXDatabase(session, backEnd, serverName, secondText, databasePath) {
    const DatabasePath parts = SplitDatabasePath(databasePath != nullptr ? databasePath : "");
    m_placeName = parts.place;
    m_dataDirectory = parts.dataDirectory;
    m_productText = ProductText(backEnd);
    SetSecondText(secondText != nullptr ? secondText : "");
    SetServerName(serverName != nullptr ? serverName : "");
    SetDatabaseFile(parts.file);
    tagVXDatabaseInfo info;
    info.m_quoteText = "\"";
    info.m_productText = m_productText;
    info.m_number1 = 15;
    info.m_short4 = 4;
    info.m_number5 = 1;
    SetDatabaseInfo(info);
    GetTableCollection().ClearCollection();
}

CVXDatabaseVz::~CVXDatabaseVz() {
    // A database destroyed while open must not leave its place behind.
    ReleasePlace();
    CVXCollection& tables = GetTableCollection();
    POSITION position = tables.GetStartObjectPosition();
    while (position != nullptr) {
        delete tables.GetNextObject(position);
    }
    tables.ClearCollection();
}

QzDatabase CVXDatabaseVz::GetScrivaDB() const {
    // Both tests are needed: when Open fails in OpenDatabase, the place made by the factory stays
    // in m_place while the connected flag is 0.
    return m_place != nullptr && IsConnected() ? m_place->GetPlaceDatabase() : QzDatabase();
}

long CVXDatabaseVz::BuildTableCollection(const char* /*name*/) {
    // A collection with any table in it counts as built, so a table added earlier through
    // CreateVXTableObject also ends the call here. The test comes before the connection test and
    // therefore still answers 0 after Close.
    if (GetTableCollectionSize() > 0) {
        return 0;
    }
    if (m_place == nullptr || !IsConnected()) {
        return -1;
    }
    return Guarded(*this, [&]() -> long {
        if (m_place->BuildFolderCollection() == 0) {
            // An unreadable place is no empty database.
            SetNativeErrorText(m_place->GetErrorMessage());
            return -1;
        }
        AddFolderTables(m_place->FolderArray);
        return 0;
    });
}

long CVXDatabaseVz::CreateVXTableObject(const char* name, const char* /*secondText*/) {
    // The collection takes the table over only when AddTable answers 0; a refused one is deleted
    // here. Unlike the tables of AddPairTable, this one is given no form or folder.
    auto* table = new CVXTableVz(this, name, "");
    const long added = CVXDatabase::AddTable(name, table);
    if (added != 0) {
        delete table;
    }
    return added;
}

long CVXDatabaseVz::Open() {
    if (IsConnected()) {
        return -1;
    }
    // Close sets the flag only when there was something to close, so closing a database that was
    // never opened does not bar Open. Reopening would find the old tables without folders and
    // forms, and BuildTableCollection would not fill a non-empty collection again.
    if (m_closed) {
        SetNativeErrorText("The database was closed; open a new database object");
        return -1;
    }
    auto* session = dynamic_cast<CVXSessionVz*>(GetParent());
    if (session == nullptr) {
        SetNativeErrorText("The database has no driver session");
        return -1;
    }
    // A place left by a failed attempt is not kept over the next one.
    ReleasePlace();
    if (session->Open(GetVXODBCType()) != 0) {
        SetNativeErrorText(session->GetNativeErrorText());
        SetConnected(0);
        return -1;
    }
    if (m_dataDirectory.IsEmpty()) {
        m_dataDirectory = kDefaultDataDirectory;
    }
    CVzFactory* factory = CZelVzApp::GetFactory();
    if (factory == nullptr) {
        SetNativeErrorText("The driver library is not initialised");
        return -1;
    }
    const long created =
        factory->CreateVzDatabase(session->GetVzSession(GetVXODBCType()), m_placeName,
                                  GetServerName(), GetDatabaseFile(), m_dataDirectory, m_place);
    // Success takes both an answer of 0 and a place. An answer of 0 without a place becomes -1, so
    // the caller cannot mistake it for success.
    if (created != 0 || m_place == nullptr) {
        m_place = nullptr;
        const CString reason = factory->GetNativeErrorText();
        SetNativeErrorText(reason.IsEmpty() ? CString("The place could not be made") : reason);
        return created != 0 ? created : -1;
    }
    const long opened = Guarded(*this, [&]() -> long {
        // OpenDatabase answers 1 for success, which becomes 0 here. After a failure the place is
        // kept, so GetVz() is not null until the next Open, Close or the destructor releases it.
        if (m_place->OpenDatabase() == 1) {
            return 0;
        }
        SetNativeErrorText(m_place->GetErrorMessage());
        return -1;
    });
    SetConnected(opened == 0 ? 1 : 0);
    return opened;
}

long CVXDatabaseVz::Close() {
    if (m_place != nullptr || IsConnected()) {
        m_closed = 1;
    }
    // The tables outlive the place for the framework's pointers; they must
    // not keep its folders and forms.
    CVXCollection& tables = GetTableCollection();
    POSITION position = tables.GetStartObjectPosition();
    while (position != nullptr) {
        // The unchecked cast needs every object in the collection to be a CVXTableVz, as those
        // from CreateVXTableObject and AddPairTable are.
        auto* table = static_cast<CVXTableVz*>(tables.GetNextObject(position));
        table->SetVzForm(nullptr);
        table->SetVzFolder(nullptr);
    }
    ReleasePlace();
    SetConnected(0);
    return 0;
}

long CVXDatabaseVz::GetTableDef(const char* name, CVXTable*& table) {
    return CVXDatabase::GetTableDef(name, table);
}

long CVXDatabaseVz::CreateTableDef(const char* name, const char* secondText, CVXTable*& table) {
    return CVXDatabase::CreateTableDef(name, secondText, table);
}

void CVXDatabaseVz::SetNativeErrorText(const char* text) {
    CString message = kDatabasePrefix;
    message += text != nullptr ? text : "";
    CVXDatabase::SetNativeErrorText(message);
}

long CVXDatabaseVz::CreateViewOnTable(CVXTableVz* table, CObArray& sortColumns, CString& viewName) {
    if (m_place == nullptr || table == nullptr) {
        SetNativeErrorText("No open place for the view");
        return -1;
    }
    IVzFolder* folder = nullptr;
    IVzForm* form = nullptr;
    if (table->GetVzFolder(folder) != 0 || table->GetVzForm(form) != 0) {
        CString text;
        text.Format("Table [%s] has no form", table->GetTableName().GetString());
        SetNativeErrorText(text);
        return -1;
    }
    CString formName;
    CString formInternalName;
    CString folderName;
    table->GetFormName(formName);
    table->GetFormInternalName(formInternalName);
    table->GetFolderName(folderName);
    return Guarded(*this, [&]() -> long {
        const long result = m_place->CreateViewOnTable(formName, formInternalName, folderName,
                                                       folder, sortColumns, viewName);
        if (result != 0) {
            SetNativeErrorText(m_place->GetErrorMessage());
        }
        return result;
    });
}

// Forms belong to the place and not to a folder, so each folder is paired with the same FormArray:
// 3 ordinary folders and 4 ordinary forms give 12 tables. Parents come before their subfolders.
void CVXDatabaseVz::AddFolderTables(CObArray& folders) {
    for (int i = 0; i < folders.GetSize(); ++i) {
        auto* folder = static_cast<IVzFolder*>(folders.GetAt(i));
        if (folder == nullptr) {
            continue;
        }
        // The parent's name is not part of the table name. Two subfolders with the same display
        // name therefore yield equal names, and AddPairTable keeps the first one met.
        const CString folderName = folder->GetDisplayName();
        for (int j = 0; j < m_place->FormArray.GetSize(); ++j) {
            auto* form = static_cast<IVzForm*>(m_place->FormArray.GetAt(j));
            if (form == nullptr) {
                continue;
            }
            const int readOnly = form->IsReadOnlyForm();
            const CString formName = form->GetDisplayName();
            const bool aclForm =
                formName == kAclForms[0] || formName == kAclForms[1] || formName == kAclForms[2];
            // Ordinary pairs are added at once. What is left is either one of the three ACL forms,
            // in whatever folder, or some other form inside the ACL folder; the latter matches no
            // entry below and gets no table.
            if (folderName != kAclFolder && !aclForm) {
                AddPairTable(folderName + "." + formName, form, folder, readOnly);
                continue;
            }
            // The flags are members so that they hold across the recursion: an ACL form gets one
            // table in the whole database, under the folder the walk reaches first.
            int* made[] = {&m_membersTableMade, &m_groupsTableMade, &m_aclTableMade};
            for (int k = 0; k < 3; ++k) {
                if (*made[k] == 0 && formName == kAclForms[k]) {
                    AddPairTable(folderName + "." + formName, form, folder, readOnly);
                    *made[k] = 1;
                }
            }
        }
        AddFolderTables(folder->SubFolders);
    }
}

void CVXDatabaseVz::AddPairTable(const CString& name, IVzForm* form, IVzFolder* folder,
                                 int readOnly) {
    auto* table = new CVXTableVz(this, name, "");
    table->SetVzForm(form);
    table->SetVzFolder(folder);
    if (readOnly) {
        table->SetTableROFlag(1);
    }
    // The first pairing of a name wins; a later one is dropped.
    if (CVXDatabase::AddTable(name, table) != 0) {
        delete table;
    }
}

void CVXDatabaseVz::ReleasePlace() {
    if (m_place != nullptr) {
        m_place->CloseDatabase();
        delete m_place;
        m_place = nullptr;
    }
}
