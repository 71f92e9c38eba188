#pragma once

#include <sstream>
#include <string>

#include "QzDatabaseDump.h"
#include "QzNoteData.h"
#include "QzStandinAdmin.h"
#include "StoreFixture.h"
#include "StoredNotes.h"
#include "Tessaly.h"
#include "VzField.h"
#include "VzFolder.h"
#include "VzForm.h"

// A place with the built-in page kinds, a custom form, a plain folder and the
// task, calendar and index folders, opened through the store. What the
// writers stored is read back independently: raw notes through the stand-in's
// admin calls and folder membership from the database dump.
class WriteFixture : public StoreFixture {
protected:
    static constexpr const char* kPath = "tessaly\\alpha\\main.qdb";

    void SetUp() override {
        StoreFixture::SetUp();
        Build(R"(place alpha
  version 7
form "Page"
form "Meeting Minutes"
  field Topic h_TextInput
  field Count h_Number
  field Held h_DateControl
form "Task Page"
  field Work h_TaskControl
form "Calendar Page"
  field Schedule h_CalendarControl
folder Documents
folder Tasks
  system h_TaskList
  style h_Task
folder Calendar
  system h_Calendar
  style h_Calendar
page p1
  form Page
  folder Documents
)");
        m_place = std::make_unique<CTessaly>(m_session.get(), "alpha\\main.qdb", kServer,
                                             "main.qdb", "tessaly");
        ASSERT_EQ(m_place->OpenDatabase(), 1);
        ASSERT_EQ(m_place->BuildFolderCollection(), 1);
        m_documents = FindFolder("Documents");
        ASSERT_NE(m_documents, nullptr);
        m_db = OpenRaw(kPath);
    }

    void TearDown() override {
        m_db.Close();
        m_place.reset();
        StoreFixture::TearDown();
    }

    CVzFolder* FindFolder(const char* name) {
        for (int i = 0; i < m_place->FolderArray.GetSize(); ++i) {
            auto* folder = static_cast<CVzFolder*>(m_place->FolderArray[i]);
            if (folder->GetDisplayName() == name) {
                return folder;
            }
        }
        return nullptr;
    }

    // A form of the place as the data set makes it: in the Documents folder,
    // the server name set, its default lists built.
    std::unique_ptr<CVzForm> MakeForm(const char* displayName) {
        const CString internal = m_builder.GetFormSystemName("main.qdb", displayName).c_str();
        auto form = std::make_unique<CVzForm>(m_db, displayName, internal, "alpha", m_documents);
        form->SetServerName("alpha-srv");
        EXPECT_EQ(form->BuildFieldCollection(), 1);
        return form;
    }

    // An input column as the driver hands it over.
    static CVzField* Input(CObArray& fields, const char* name, const char* type,
                           const char* value = "") {
        auto* field = new CVzField();
        field->SetDisplayName(name);
        field->SetInternalName(name);
        field->SetFieldType(type);
        field->SetFieldValue(value);
        field->NullValueFlag = 0;
        fields.Add(field);
        return field;
    }

    static void DeleteAll(CObArray& fields) {
        for (int i = 0; i < fields.GetSize(); ++i) {
            delete fields[i];
        }
        fields.RemoveAll();
    }

    QzNoteData Stored(DWORD noteId) {
        QzDatabase database = OpenRaw(kPath);
        return StoredNote(database, noteId);
    }
    std::string StoredValue(DWORD noteId, const char* name) {
        return StoredItemText(Stored(noteId), name);
    }
    std::string Dump() {
        QzDatabase database = OpenRaw(kPath);
        return DumpText(database);
    }

    // True when the dump lists `noteId` among the entries of folder `name`.
    bool Filed(const char* name, DWORD noteId) {
        const std::string dump = Dump();
        const std::string head = std::string("\nfolder \"") + name + "\"";
        std::size_t at = dump.find(head);
        if (at == std::string::npos) {
            return false;
        }
        const std::size_t end = dump.find("\n\n", at + 1);
        const std::string section = dump.substr(at, end == std::string::npos ? end : end - at);
        return section.find("\n  " + std::to_string(noteId) + " ") != std::string::npos;
    }

    QzDocument NewDocument() {
        QzDocument document;
        EXPECT_EQ(m_db.CreateDocument(&document), 0u);
        return document;
    }

    std::unique_ptr<CTessaly> m_place;
    QzDatabase m_db; // the writers' database handle
    CVzFolder* m_documents = nullptr;
};
