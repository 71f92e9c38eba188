#pragma once

#include <string>
#include <vector>

#include "ITessaly.h"
#include "IVzDataSet.h"
#include "IVzFolder.h"
#include "IVzForm.h"
#include "IVzServer.h"
#include "IVzSession.h"
#include "QzScrivaSession.h"
#include "VzField.h"

// The smallest implementations of the interfaces' store operations, so that
// the interfaces' own state and default operations can be exercised. Each
// records its destruction in a log the test owns.
using DestructionLog = std::vector<std::string>;

class TestSession : public IVzSession {
public:
    using IVzSession::IVzSession;
    int Open() override { return 1; }
    int Close() override { return 1; }
};

class TestFolder : public IVzFolder {
public:
    TestFolder(IVzSession* session, const char* name, DestructionLog* log)
        : IVzFolder(session, name, CString("h_") + name, VZ_FOLDER_STANDARD_LIST)
        , m_log(log) {}
    ~TestFolder() override {
        if (m_log != nullptr) {
            m_log->push_back("folder " + std::string(GetDisplayName()));
        }
    }

private:
    DestructionLog* m_log;
};

// A form whose field build appends the fields handed to it; it owns them.
class TestForm : public IVzForm {
public:
    TestForm(const char* name, DestructionLog* log)
        : IVzForm(name, CString("h_") + name, "Place")
        , m_log(log) {}
    ~TestForm() override {
        for (int i = 0; i < m_fieldList.GetSize(); ++i) {
            delete m_fieldList[i];
        }
        if (m_log != nullptr) {
            m_log->push_back("form " + std::string(GetDisplayName()));
        }
    }
    int BuildFieldCollection() override {
        m_totalFields = static_cast<unsigned int>(m_fieldList.GetSize());
        return 1;
    }
    // Adds a field to the list without counting it: the count changes only
    // when the fields are built.
    CVzField* AddField(const char* displayName, const char* internalName) {
        auto* field = new CVzField();
        field->SetDisplayName(displayName);
        field->SetInternalName(internalName);
        m_fieldList.Add(field);
        return field;
    }
    void AddNull() { m_fieldList.Add(nullptr); }

private:
    DestructionLog* m_log;
};

// A place over a real database of the client: `path` names it on `server`.
class TestPlace : public ITessaly {
public:
    TestPlace(IVzSession* session, const char* server, const char* path, DestructionLog* log)
        : ITessaly(session, server, "main.qdb", "tessaly")
        , m_path(path)
        , m_log(log) {}
    // Leaves the databases as they are, as ITessaly does: the client closes
    // a database when its last object goes.
    ~TestPlace() override {
        if (m_log != nullptr) {
            m_log->push_back("place " + std::string(m_path));
        }
    }
    int OpenDatabase() override { return Open(m_placeDatabase, m_path); }
    int CloseDatabase() override {
        m_placeDatabase.Close();
        return 1;
    }
    int OpenContacts(const char* path) { return Open(m_contactsDatabase, path); }
    void SetPlaceDatabase(const QzDatabase& database) { m_placeDatabase = database; }
    int BuildFolderCollection() override { return 1; }
    int GetSubRooms(int) override { return 1; }
    IVzFolder* CreateFolder(CString, ::VzFolderType) override { return nullptr; }
    IVzForm* CreateForm(CString, CString, CObArray*) override { return nullptr; }
    long CreateViewOnTable(CString&, CString&, CString&, IVzFolder*, CObArray&, CString&) override {
        return -1;
    }

private:
    int Open(QzDatabase& database, const char* path) {
        QzScrivaSession client;
        if (client.GetDatabase(path, &database, m_serverName) != 0 || database.Open(128, "") != 0) {
            m_errorMessage = "cannot open";
            return 0;
        }
        return 1;
    }

    CString m_path;
    DestructionLog* m_log;
};

class TestServer : public IVzServer {
public:
    using IVzServer::IVzServer;
    int GetTessalys(CString&) override { return 1; }
    int GetTessaly(CString, ITessaly*& place) override {
        place = nullptr;
        return 0;
    }
};

class TestDataSet : public IVzDataSet {
public:
    using IVzDataSet::IVzDataSet;
    int Query(int, CString) override { return 1; }
    long Insert(CObArray&, QzDocument&) override { return 0; }
    long Insert(CObArray&, CString&) override { return 0; }
    long Update(CObArray&) override { return 0; }
    int Delete() override { return 1; }
    long AttachFile(CObArray&, CObArray&, int) override { return 0; }
    long DeleteCurrentDoc() override { return 0; }

    int RecursiveFlag() const { return m_recursiveFlag; }
    IVzForm* Form() const { return m_form; }
    IVzFolder* Folder() const { return m_folder; }
    void SetCurrentDocument(const QzDocument& document) { m_currentDocument = document; }
    void SetPlaceDatabase(const QzDatabase& database) { m_placeDatabase = database; }
    const QzDatabase& PlaceDatabase() const { return m_placeDatabase; }
};
