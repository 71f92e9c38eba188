/*
 * Opens a place's database and its contacts database, builds the lists of folders, forms, groups
 * and sub-rooms from them, and creates folders and forms by writing design documents. OpenDatabase
 * reads the port, opens the file and fills FormArray; that step also opens the contacts and loads
 * the group records, which BuildFolderCollection later hands to a folder. EnsureOpen and
 * PingFolder open the database on demand, while CreateFolder and CreateForm use m_placeDatabase as
 * they find it. Creation runs with the client's global throw-all-errors mode on and leaves it off.
 * Failure texts are gathered in m_errorMessage.
 */
#include "Tessaly.h"

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "Exception.h"
#include "InternalView.h"
#include "QzDocumentArray.h"
#include "QzFormula.h"
#include "QzNumbers.h"
#include "QzSearchOptions.h"
#include "QzStatusException.h"
#include "QzText.h"
#include "QzViewFolder.h"
#include "StoreClient.h"
#include "VXQzScrivaSession.h"
#include "VzField.h"
#include "VzFolder.h"
#include "VzForm.h"
#include "VzGroupInfo.h"
#include "VzSession.h"
#include "VzStoreHelpers.h"

namespace {

const char* const kDiscussionUnid = "54ABCBBAEEB9929805256708001671F3";
const char* const kLibraryUnid = "CD0EF97D625305B90525670800167213";

// Stored behaviour: the text, blanks included, is what the place server has
// always searched with; its "|" binds as the formula language decides.
const char* const kTasksAndCalendarFormula =
    "           h_Type =\"1\" &           h_IsPublished = \"1\" &           "
    "h_SystemName = \"h_TaskList\" | h_SystemName = \"h_Calendar\"";

const char* const kPageFormId = "30DF3123AEFAF358052567080016723D";

// What is needed to create one kind of folder: the view whose design is copied, the style stored
// in the folder document, and the scene used to edit it.
struct FolderTemplate {
    ::VzFolderType type;
    const char* view;
    const char* style;
    const char* editScene;
};

// A type without a row here is refused by CreateVzFolder. The two head-or-slide types share view
// and scene and differ only in the stored style, "3" or "4".
const FolderTemplate kFolderTemplates[] = {
    {VZ_FOLDER_STANDARD_LIST, "h_StandardList", "1", "h_FolderEditSortedList"},
    {VZ_FOLDER_HEAD_OR_SLIDE_3, "h_HeadOrSlideList", "3", "h_FolderEditOrderedPages"},
    {VZ_FOLDER_HEAD_OR_SLIDE_4, "h_HeadOrSlideList", "4", "h_FolderEditOrderedPages"},
    {VZ_FOLDER_RESPONSE_LIST, "h_ResponseList", "5", "h_FolderEditSortedList"},
    {VZ_FOLDER_ORDERED_LIST, "h_OrderedList", "7", "h_FolderEditOrderedList"},
};

const FolderTemplate* FolderTemplateOf(::VzFolderType type) {
    for (const FolderTemplate& entry : kFolderTemplates) {
        if (entry.type == type) {
            return &entry;
        }
    }
    return nullptr;
}

// The id pages are filed by: fixed for the discussion and the library,
// else the system name without its "h_".
CString FolderUnidOf(const CString& systemName) {
    if (systemName == "h_Discussion") {
        return kDiscussionUnid;
    }
    if (systemName == "h_Library") {
        return kLibraryUnid;
    }
    // The first two characters are dropped without a look at them: "h_Calendar" gives "Calendar".
    return systemName.Mid(2);
}

// Design items: one text each, flags 8, added in the order given.
void WriteDesignTexts(QzDocument& document,
                      std::initializer_list<std::pair<const char*, CString>> items) {
    for (const auto& item : items) {
        // The status is not examined here, so a failed write is noticed only with the throw mode
        // on, as CreateVzFolder and CreateForm set it.
        document.CreateItem(item.first, QzText(item.second), 8, QZ_ITEM_OPTION_APPEND);
    }
}

// Best effort: true when the note is gone.
bool DeleteNoteQuietly(QzDatabase& database, DWORD noteId) {
    const int saved = QzGetThrowAllErrorsGlobal();
    // The cleanup after a failed creation runs outside VzCatching. With the mode off a failure
    // comes back as a status, and so as false, and does not leave the caller as an exception.
    QzSetThrowAllErrorsGlobal(0);
    QzDocument note;
    const bool deleted =
        database.GetDocumentByID(noteId, &note) == 0 && database.DeleteDocument(note) == 0;
    QzSetThrowAllErrorsGlobal(saved);
    return deleted;
}

// The definition type names of the kinds written under their own name.
CString FieldTypeName(::VzFieldType type) {
    // These texts are stored in field documents. A kind that CreateField names in its own switch
    // falls to the default here and gives an empty text, as does an unknown one.
    switch (type) {
    case VZ_FIELD_DATECONTROL:
        return "h_DateControl";
    case VZ_FIELD_DOCAUTHOR:
        return "h_DocAuthor";
    case VZ_FIELD_DOCCREATED:
        return "h_DocCreated";
    case VZ_FIELD_DOCMODIFIED:
        return "h_DocModified";
    case VZ_FIELD_DOCSIZE:
        return "h_DocSize";
    case VZ_FIELD_NAMEPOPUP:
        return "h_NamePopup";
    case VZ_FIELD_NUMBER:
        return "h_Number";
    case VZ_FIELD_SERIAL:
        return "h_Serial";
    case VZ_FIELD_STATIC:
        return "h_Static";
    case VZ_FIELD_TEXTINPUT:
        return "h_TextInput";
    case VZ_FIELD_TEXTAREA:
        return "h_TextArea";
    case VZ_FIELD_TEXTPOPUP:
        return "h_TextPopup";
    case VZ_FIELD_TIMECONTROL:
        return "h_TimeControl";
    default:
        return "";
    }
}

// The field kinds whose definitions take the item name of their column
// ("c_" and the name); the others have fixed item names.
bool TakesCustomItemName(::VzFieldType type) {
    switch (type) {
    // These five are the kinds for which CreateField replaces the column's item name with a fixed
    // one. The two switches must stay in step: CreateForm checks an item name only for the kinds
    // that answer true here.
    case VZ_FIELD_ATTACHMENTS:
    case VZ_FIELD_CALENDARCONTROL:
    case VZ_FIELD_RICHTEXT:
    case VZ_FIELD_SUBJECT:
    case VZ_FIELD_TASKCONTROL:
        return false;
    default:
        return true;
    }
}

CString WithoutPrefixes(CString text) {
    // Replace takes out every "h_", not just a leading one: "h_Growth_Plan" becomes "GrowtPlan".
    // GetFolderName therefore passes both sides of its comparison through here. The parameter is a
    // copy, so the caller's text stays whole.
    text.Replace("h_", "");
    return text;
}

} // namespace

CTessaly::CTessaly(CVzSession* session, CString placePath, CString serverName, CString dbName,
                   CString installPath)
    : ITessaly(session, serverName, dbName, installPath)
    , m_contactsDbName("contacts1.qdb")
    , m_subRoomSecurity(0)
    , m_initialized(0)
    , m_subRoomFlag(0)
    , m_databaseOpen(0)
    , m_folderOpen(0)
    , m_contactsOpen(0)
    , m_folderCount(0)
    , m_reserved(0x1000)
    , m_currentFolder(nullptr)
    , m_subRoomDepth(0)
    , m_formCount(0)
    , m_parentRoom(nullptr) {
    m_subRoomCount = 0;
    // Only the part before the first backslash names the place: "Sales\East" has its backslash at
    // index 5 and gives "Sales". A backslash at index 0 does not count, since the name would be
    // empty.
    const int backslash = placePath.Find('\\');
    if (backslash >= 1) {
        m_displayName = placePath.Left(backslash);
        m_subRoomAbsolutePath = m_displayName;
    } else {
        m_displayName = placePath;
    }
    // Names the directory in which OpenPlaceFile looks for the files. GetSubRooms overwrites it in
    // each sub-room with the root's name, and SetDisplayName does not touch it.
    m_rootName = m_displayName;
    FormArray.RemoveAll();
    m_groupRecords.RemoveAll();
    (void)m_reserved;
}

CTessaly::~CTessaly() {
    // An exception that left a destructor would end the program, so client statuses and
    // class-library exceptions stop here. The folder goes first, as it was made with the databases
    // closed after it. If one step throws, the later ones are skipped, but the group records below
    // are still freed.
    try {
        CloseFolder();
        CloseDatabase();
        CloseContactDB();
    } catch (QzStatusException&) {
    } catch (CException* e) {
        e->Delete();
    }
    for (int i = 0; i < m_groupRecords.GetSize(); ++i) {
        // The records come from GetACLGroupsInfo and are owned here. The "TessalyACL" folder holds
        // the same pointers, so its group list must not be used after this.
        delete static_cast<VzGroupInfo*>(m_groupRecords[i]);
    }
    m_groupRecords.RemoveAll();
}

int CTessaly::OpenDatabase() {
    // A second open counts as success, yet it leaves this text in m_errorMessage; callers must go
    // by the result and not by the message.
    if (m_databaseOpen != 0) {
        m_errorMessage = "Database already opened";
        return 1;
    }
    // A thrown client status is caught here too: nothing may leave into the host.
    return VzCatching(
        m_errorMessage, 0,
        [&] {
            // Comes first but cannot make the open fail: it handles its own errors, and without an
            // answer the port stays 80.
            ReadPortNumber();
            if (OpenPlaceFile(m_dbName, m_placeDatabase) == 0) {
                return 0;
            }
            // The result is not examined, so a place whose forms cannot be listed still opens. The
            // flag goes up afterwards, which means that code run by this step still sees the
            // database marked as closed.
            BuildFormCollection();
            m_databaseOpen = 1;
            return 1;
        },
        256);
}

int CTessaly::CloseDatabase() {
    return CloseFile(m_databaseOpen, m_placeDatabase);
}

int CTessaly::BuildFolderCollection() {
    return VzCatching(m_errorMessage, 0, [&] {
        const int result = EnsureOpen();
        if (result != 1) {
            return result;
        }
        // Usually open already, since BuildFormCollection tries it during OpenDatabase; that too
        // answers 1. Without the contacts the ACL folder is left out and the other folders are
        // still listed.
        if (OpenContactDB() == 1) {
            CString internalName;
            internalName.Format("h_%s", "TessalyACL");
            auto* acl = new CVzFolder(StoreSession(), m_placeDatabase, "TessalyACL", internalName,
                                      m_contactsDatabase, VZ_FOLDER_STANDARD_LIST);
            for (int i = 0; i < m_groupRecords.GetSize(); ++i) {
                // Pointers only: the records stay the property of this object, whose destructor
                // deletes them.
                acl->GetGroupRecords().Add(m_groupRecords[i]);
            }
            acl->FolderUNID = internalName.Mid(2);
            FolderArray.Add(acl);
            ++m_folderCount;
        }
        VzWalkView(m_placeDatabase, "h_Folders", [&](QzDocument& folderDocument) {
            CVzFolder* folder = MakeFolder(folderDocument);
            // MakeFolder gives null for a document without a system name; such a folder is passed
            // over and not counted.
            if (folder == nullptr) {
                return;
            }
            const CString systemName = folder->GetInternalName();
            folder->FolderUNID = FolderUnidOf(systemName);
            // These two are known by their system name, and the type set here overrides the one
            // MakeFolder took from the stored style. GetFolderName depends on it, as it finds the
            // discussion by the response-list type.
            if (systemName == "h_Discussion") {
                folder->VzFolderType = VZ_FOLDER_RESPONSE_LIST;
            } else if (systemName == "h_Library") {
                folder->VzFolderType = VZ_FOLDER_STANDARD_LIST;
            }
            folder->SetParent(this);
            FolderArray.Add(folder);
            ++m_folderCount;
        });
        // Runs after the walk, so the task and calendar folders stand at the end of FolderArray.
        // Its failure to find any does not change the result.
        GetTasksAndCalcFolderMetaData();
        return result;
    });
}

int CTessaly::GetSubRooms(int recurse) {
    return VzCatching(m_errorMessage, 0, [&] {
        const int result = EnsureOpen();
        if (result != 1) {
            return result;
        }
        VzWalkView(m_placeDatabase, "h_AreaView", [&](QzDocument& roomDocument) {
            CString name;
            VzFirstText(roomDocument, "h_Name", name);
            name.Trim();
            CString file;
            // Without a database file there is nothing to open, so the entry is dropped. A missing
            // name is accepted and gives a room with an empty one.
            if (VzFirstText(roomDocument, "h_LocDbName", file) == 0) {
                return;
            }
            auto* room = new CTessaly(StoreSession(), name, m_serverName, file, m_installPath);
            room->m_session = m_session;
            room->m_subRoomFlag = 1;
            // The constructor took the room's own name as the root. The root's name must replace
            // it before the room opens anything, because the files of all sub-rooms are looked up
            // in the root's directory.
            room->m_rootName = m_rootName;
            room->m_subRoomDepth = m_subRoomDepth + 1;
            // A room "East" below the path "Sales" gets "Sales\East". Its own sub-rooms build on
            // that, so this must be set before the recursion.
            room->m_subRoomAbsolutePath = m_subRoomAbsolutePath + "\\" + room->GetDisplayName();
            room->m_parentRoom = this;
            // Listed before the recursion, so a room whose own walk fails stays in the list. The
            // result of that walk is not examined, and its error text stays in the sub-room.
            SubRoomArray.Add(room);
            ++m_subRoomCount;
            // Added guard: a sub-room naming this database or an ancestor's is
            // listed but not walked, which would never end on such data.
            if (recurse != 0 && !IsOnPath(file)) {
                room->GetSubRooms(recurse);
            }
        });
        return result;
    });
}

IVzFolder* CTessaly::CreateFolder(CString name, ::VzFolderType type) {
    // With the mode on, a failing client call throws out of the body below into VzCatching. That
    // is why the body leaves most statuses unexamined.
    QzSetThrowAllErrorsGlobal(1);
    CString text;
    IVzFolder* result = nullptr;
    const int ok = VzCatching(text, 0, [&]() -> int {
        CString formula("h_Type = \"1\" & h_CanAddPages != \"\" & h_IsPublished = \"1\" & "
                        "!@IsAvailable($Conflict) & h_Name = ");
        // Quoted as a constant, so that a name with quotes or backslashes is compared as text and
        // cannot change the formula.
        formula += VzFormulaString(name);
        QzSearchOptions options;
        options.SetNoteType(1);
        QzDocumentArray found;
        QzStatus status = 0;
        try {
            status = m_placeDatabase.Search(QzFormula(formula), options, &found);
        } catch (QzStatusException& e) {
            status = e.GetStatus(); // a failed search means: make the folder
        }
        if (status != 0 || found.GetCount() == 0) {
            // CreateVzFolder can come back with the throw mode off; nothing after it on this path
            // counts on a throw.
            result = CreateVzFolder(name, type);
            return result != nullptr ? 1 : 0;
        }
        // If several published folders bear the name, the first one found is taken.
        QzDocument document = found.Get(0);
        document.Open(0);
        QzText systemNames;
        document.GetItemValue("h_SystemName", &systemNames);
        CString systemName;
        // Several values are joined with semicolons: "h_A" and "h_B" give "h_A;h_B". A single
        // value stays as it is.
        for (DWORD i = 0; i < systemNames.GetCount(); ++i) {
            systemName += i > 0 ? ";" : "";
            systemName += systemNames.GetText(i);
        }
        QzUniversalID id;
        document.GetUniversalID(&id);
        document.Close();
        // The object gets the type the caller asked for; the style stored with the existing folder
        // is not read.
        auto* folder = new CVzFolder(StoreSession(), m_placeDatabase, name, systemName,
                                     m_contactsDatabase, type);
        folder->SetFolderDocumentUnid(id.GetText().c_str());
        folder->FolderUNID = FolderUnidOf(systemName);
        result = folder;
        return 1;
    });
    QzSetThrowAllErrorsGlobal(0);
    // When CreateVzFolder failed, text is empty and its message already stands in m_errorMessage.
    // Formatting here regardless would replace it with one without details.
    if (ok == 0 && result == nullptr && !text.IsEmpty()) {
        m_errorMessage.Format("Failed to create folder [%s].Details[%s]",
                              static_cast<const char*>(name), static_cast<const char*>(text));
    }
    return result;
}

CString CTessaly::FolderViewSystemName(const CString& name, const SYSTEMTIME& time) {
    CString systemName;
    // The fields run day, month, year, hour, minute, second, millisecond, padded to at least two
    // digits. "Plans" on 5 March 2024 at 14:07:09 and 42 ms gives "Plans_0503202414070942".
    systemName.Format("%s_%02d%02d%02d%02d%02d%02d%02d", static_cast<const char*>(name), time.wDay,
                      time.wMonth, time.wYear, time.wHour, time.wMinute, time.wSecond,
                      time.wMilliseconds);
    return systemName;
}

CVzFolder* CTessaly::CreateVzFolder(CString name, ::VzFolderType type) {
    const FolderTemplate* folderTemplate = FolderTemplateOf(type);
    // Refused before the throw mode is changed or anything is written, so there is nothing to
    // undo.
    if (folderTemplate == nullptr) {
        m_errorMessage.Format(
            "Failed to create folder [%s].Details[no template for folder type %d]",
            static_cast<const char*>(name), static_cast<int>(type));
        return nullptr;
    }
    QzSetThrowAllErrorsGlobal(1);
    SYSTEMTIME now;
    GetLocalTime(&now);
    // A temporary name that keeps the copy apart from existing folders until its universal id is
    // known. Two calls with the same name in the same millisecond would get the same text.
    const CString systemName = FolderViewSystemName(name, now);
    // Declared outside the body because they are needed after it: created for the removal on
    // failure, the document and the view's id for the folder object on success.
    QzViewFolder created;
    QzDocument folderDocument;
    CString viewUnid;
    CString text;
    const int ok = VzCatching(text, 0, [&]() -> int {
        QzViewFolder templateView;
        m_placeDatabase.GetViewFolder(folderTemplate->view, &templateView);
        templateView.Open(0);
        m_placeDatabase.CreateFolder(systemName, templateView, 0, &created);
        templateView.Close();

        QzViewFolder folder;
        // The copy is looked up again by its temporary name. Only then can its universal id be
        // read and used for the alias, after which it takes the name the user asked for.
        m_placeDatabase.GetViewFolder(systemName, &folder);
        folder.Open(0);
        QzUniversalID viewId;
        folder.GetUniversalID(&viewId);
        viewUnid = viewId.GetText().c_str();
        folder.SetName(name);
        folder.SetAlias("h_" + viewUnid);
        folder.Save(0);
        folder.Close();

        m_placeDatabase.CreateDocument(&folderDocument);
        // The alias "h_" plus the view's id is stored as both system name and storage, and this
        // ties the document to its view. The two must match the alias set above.
        WriteDesignTexts(folderDocument, {{"h_Type", "1"},
                                          {"h_Name", name},
                                          {"h_SystemName", "h_" + viewUnid},
                                          {"h_FolderStorage", "h_" + viewUnid},
                                          {"Form", "h_PageUI"},
                                          {"h_IsPublished", "1"},
                                          {"h_CanAddPages", "1"},
                                          {"h_FolderStyle", folderTemplate->style},
                                          {"h_FavoredForm", kPageFormId},
                                          {"h_IsInToc", "1"},
                                          {"h_SetReadScene", "h_StdFolderRead"},
                                          {"h_SetEditScene", folderTemplate->editScene}});
        folderDocument.Save(0);
        return 1;
    });
    QzSetThrowAllErrorsGlobal(0);
    if (ok == 0) {
        // A copied view without its folder document would be orphaned design.
        CString details = text;
        // A note id of 0 means that no view was made yet, so there is nothing to remove. A failed
        // removal is added to the message and does not hide the first error.
        if (created.GetNoteID() != 0 && !DeleteNoteQuietly(m_placeDatabase, created.GetNoteID())) {
            details += "; the new view could not be removed";
        }
        m_errorMessage.Format("Failed to create folder [%s].Details[%s]",
                              static_cast<const char*>(name), static_cast<const char*>(details));
        return nullptr;
    }
    // Reached only after both the view and its document were saved. The caller receives the new
    // object; it is not added to FolderArray here.
    auto* folder = new CVzFolder(StoreSession(), m_placeDatabase, name, "h_" + viewUnid,
                                 m_contactsDatabase, type);
    folder->FolderUNID = viewUnid;
    QzUniversalID documentId;
    folderDocument.GetUniversalID(&documentId);
    folder->SetFolderDocumentUnid(documentId.GetText().c_str());
    return folder;
}

IVzForm* CTessaly::CreateForm(CString displayName, CString description, CObArray* fields) {
    // The definitions to write: the first "Title" is the subject, a rich-text
    // field after the first a text area.
    struct Definition {
        CString name;
        ::VzFieldType type;
        int required;
    };
    std::vector<Definition> definitions;
    bool titled = false;
    bool richText = false;
    // A null list counts as an empty one; such a form still gets its subject and attachments.
    const int count = fields != nullptr ? fields->GetSize() : 0;
    for (int i = 0; i < count; ++i) {
        const auto* field = static_cast<const CVzField*>((*fields)[i]);
        if (field == nullptr) {
            continue;
        }
        ::VzFieldType type = field->VzFieldType;
        // Columns "Title", "Notes" and "More", the last two rich text, become subject, rich text
        // and text area. A second "Title" keeps its own kind, and a first "Title" that was rich
        // text does not use up the one rich-text place.
        if (!titled && field->GetDisplayName().CompareNoCase("Title") == 0) {
            titled = true;
            type = VZ_FIELD_SUBJECT;
        } else if (type == VZ_FIELD_RICHTEXT) {
            type = richText ? VZ_FIELD_TEXTAREA : VZ_FIELD_RICHTEXT;
            richText = true;
        }
        // Item names go into formulas as they are: one that is not a plain
        // name would be formula text. Refused before anything is written.
        const CString itemName = CVzField::CustomItemName(field->GetDisplayName());
        if (TakesCustomItemName(type) && !CVzField::IsPlainItemName(itemName)) {
            m_errorMessage.Format("Failed to create form [%s].Details[The column [%s] would be "
                                  "the item [%s]; an item name holds only %s]",
                                  static_cast<const char*>(displayName),
                                  static_cast<const char*>(field->GetDisplayName()),
                                  static_cast<const char*>(itemName),
                                  CVzField::kPlainItemNameCharacters);
            return nullptr;
        }
        // The type stored is the adjusted one, not the column's own; the name check above used it
        // as well.
        definitions.push_back({field->GetDisplayName(), type, field->RequiredFlag});
    }
    // The subject is added behind the columns when none of them supplied it, so every form has
    // exactly one.
    if (!titled) {
        definitions.push_back({"Title", VZ_FIELD_SUBJECT, 0});
    }
    definitions.push_back({"Show Attachments", VZ_FIELD_ATTACHMENTS, 0});
    QzSetThrowAllErrorsGlobal(1);
    std::vector<DWORD> written; // removed again when a later step fails
    CString systemName;
    CString text;
    const int ok = VzCatching(text, 0, [&]() -> int {
        QzDocument formDocument;
        // This branch is for a creation that answers with a status and does not throw. It leaves
        // text empty, and the failure branch then supplies its own wording.
        if (m_placeDatabase.CreateDocument(&formDocument) != 0) {
            return 0;
        }
        QzUniversalID id;
        formDocument.GetUniversalID(&id);
        // The form's own id serves as its system name. The field documents store it as their
        // container, so it has to be read before the first CreateField.
        systemName = id.GetText().c_str();
        WriteDesignTexts(formDocument, {{"h_Type", "h_Form"},
                                        {"h_Name", displayName},
                                        {"h_FormDescription", description},
                                        {"h_FormType", "h_Simple"},
                                        {"h_SystemName", systemName},
                                        {"h_IsPublished", "1"},
                                        {"h_IsHidden", "0"},
                                        {"Form", "h_PageUI"},
                                        {"h_WorkflowType", "h_Standard"},
                                        {"h_SetPageComponentsView", "h_FieldDefinitions"}});
        formDocument.Save(0);
        // Noted at once after the save, so that a failure in any later step finds this document on
        // the list.
        written.push_back(formDocument.GetNoteID());
        formDocument.Close();

        for (const Definition& definition : definitions) {
            DWORD id = 0;
            if (CreateField(definition.name, "", definition.type, definition.required, systemName,
                            &id) == 0) {
                return 0;
            }
            written.push_back(id);
        }
        return 1;
    });
    QzSetThrowAllErrorsGlobal(0);
    if (ok == 0) {
        // A form without all its definitions would be half a design.
        CString details = text.IsEmpty() ? CString("a document could not be created") : text;
        // Removal starts with the form document, then its fields in the order written. It stops at
        // the first one that cannot be removed, so later ones may remain as well.
        for (DWORD id : written) {
            if (!DeleteNoteQuietly(m_placeDatabase, id)) {
                details += "; a written document could not be removed";
                break;
            }
        }
        m_errorMessage.Format("Failed to create form [%s].Details[%s]",
                              static_cast<const char*>(displayName),
                              static_cast<const char*>(details));
        return nullptr;
    }
    // The form goes to the caller only; FormArray and the form name lists keep what
    // BuildFormCollection put there.
    return new CVzForm(m_placeDatabase, displayName, systemName, m_displayName);
}

int CTessaly::CreateField(CString name, CString label, ::VzFieldType type, int required,
                          CString containerUnid, DWORD* createdId) {
    QzDocument document;
    // The one status examined here. CreateForm calls with the throw mode on, so a failing save or
    // item write travels as an exception to its VzCatching.
    if (m_placeDatabase.CreateDocument(&document) != 0) {
        return 0;
    }
    // The item name for kinds without a fixed one; five cases below replace it.
    CString systemName = CVzField::CustomItemName(name);
    CString fieldType;
    CString format;
    switch (type) {
    case VZ_FIELD_ATTACHMENTS:
        systemName = fieldType = "h_Attachments";
        break;
    case VZ_FIELD_CALENDARCONTROL:
        systemName = fieldType = "h_CalendarControl";
        format = "h_All";
        break;
    // Keeps the column's own item name, unlike its neighbours, and so TakesCustomItemName answers
    // true for it.
    case VZ_FIELD_NOTIFYINDICATOR:
        fieldType = "h_NotifyIndicator";
        format = "h_NonStaticList";
        break;
    case VZ_FIELD_RICHTEXT:
        systemName = "PageBody";
        fieldType = "h_RichText";
        break;
    case VZ_FIELD_SUBJECT:
        systemName = "h_Name";
        fieldType = "h_Subject";
        format = "h_BannerRequired";
        break;
    case VZ_FIELD_TASKCONTROL:
        systemName = fieldType = "h_TaskControl";
        format = "h_StartDate";
        break;
    default:
        // The plain kinds need no format, so an empty h_FieldFormat is written for them.
        fieldType = FieldTypeName(type);
        break;
    }
    WriteDesignTexts(document, {{"h_Type", "h_Field"},
                                {"h_Name", name},
                                {"h_FieldLabel", label},
                                {"h_SystemName", systemName},
                                {"h_FieldType", fieldType},
                                {"h_FieldFormat", format}});
    // The reader looks for this name; one name on both sides.
    if (required != 0) {
        // Written only for a required column; for the others the item is absent, not set to a
        // false value.
        WriteDesignTexts(document, {{"h_IsFieldRequired", "h_True"}});
    }
    WriteDesignTexts(document, {{"h_ContainerUNID", containerUnid},
                                {"h_IsPublished", "1"},
                                {"h_IsHidden", "1"},
                                {"Form", "h_PageUI"},
                                {"h_SetReadScene", "h_TailorFieldEdit"},
                                {"h_SetEditScene", "h_TailorFieldEdit"}});
    document.Save(0);
    if (createdId != nullptr) {
        *createdId = document.GetNoteID();
    }
    document.Close();
    return 1;
}

long CTessaly::CreateViewOnTable(CString& formDisplayName, CString& formInternalName,
                                 CString& folderName, IVzFolder* folder, CObArray& fields,
                                 CString& viewName) {
    // The helper lives for this one call and works on this place. The names are passed on by
    // reference, so changes it makes to them reach the caller.
    return CInternalView(*this).CreateViewOnTable(formDisplayName, formInternalName, folderName,
                                                  folder, fields, viewName);
}

int CTessaly::BuildFormCollection() {
    const int result = VzCatching(m_errorMessage, 0, [&] {
        // The walk below is meant to see statuses. The mode is set again after the body, as the
        // steps in it or a caught throw may have switched it.
        QzSetThrowAllErrorsGlobal(0);
        // Built once: the driver's tables point at these forms, and a second
        // build after Close and Open would pair every form twice.
        if (FormArray.GetSize() > 0) {
            return 1;
        }
        if (m_contactsOpen == 0) {
            // Tried before any form is made, because each form is given m_contactsDatabase as it
            // stands at that moment.
            OpenContactDB(); // its result is not examined
        }
        AddPseudoForm("Members");
        AddPseudoForm("Groups");
        AddPseudoForm("$ZQ_DBACL");
        // AddPseudoForm does not write to this list, so after the walk it holds only names read
        // from form documents.
        m_formSystemNames.RemoveAll();
        AddPseudoForm("All");
        VzWalkView(m_placeDatabase, "h_Forms", [&](QzDocument& formDocument) {
            // Each form document stands alone: one without a system name gets
            // an empty internal name, never the previous form's.
            CString systemName;
            // The two items are handled separately: a document without h_Name adds its system name
            // to the list but gives no form.
            if (VzFirstText(formDocument, "h_SystemName", systemName) == 1) {
                m_formSystemNames.Add(systemName);
            }
            CString displayName;
            if (VzFirstText(formDocument, "h_Name", displayName) == 1) {
                auto* form = new CVzForm(m_placeDatabase, displayName, systemName, m_displayName);
                form->ContactsDatabase = m_contactsDatabase;
                FormArray.Add(form);
                m_formDisplayNames.Add(displayName);
                ++m_formCount;
            }
        });
        return 1;
    });
    QzSetThrowAllErrorsGlobal(0);
    return result;
}

int CTessaly::OpenContactDB() {
    if (m_contactsOpen != 0) {
        m_errorMessage = "Database already opened";
        return 1;
    }
    return VzCatching(
        m_errorMessage, 0,
        [&] {
            if (OpenPlaceFile(m_contactsDbName, m_contactsDatabase) == 0) {
                return 0;
            }
            // Set before the groups are read. GetACLGroupsInfo catches its own errors, so contacts
            // whose groups cannot be read still count as open.
            m_contactsOpen = 1;
            GetACLGroupsInfo();
            return 1;
        },
        256);
}

int CTessaly::CloseContactDB() {
    return CloseFile(m_contactsOpen, m_contactsDatabase);
}

int CTessaly::CloseFile(int& openFlag, QzDatabase& database) {
    // Cleared before the close, so that a throwing Close still leaves the file marked as closed.
    // An already closed file is no error.
    openFlag = 0;
    if (database.IsOpen()) {
        database.Close();
    }
    return 1;
}

int CTessaly::GetFormDisplayName(int index, CString& name) {
    return VzNameAt(m_formDisplayNames, index, name, true);
}

int CTessaly::GetFormInternalName(int index, CString& name) {
    return VzNameAt(m_formSystemNames, index, name, false);
}

void CTessaly::GetFormDisplayName(CString systemName, CString& displayName) {
    displayName = "";
    // Both limits are kept, so a count larger than the array never reads past its end. The pseudo
    // forms are searched too: "h_All" gives "All".
    for (int i = 0; i < m_formCount && i < FormArray.GetSize(); ++i) {
        auto* form = static_cast<IVzForm*>(FormArray[i]);
        if (form != nullptr && form->GetInternalName() == systemName) {
            displayName = form->GetDisplayName();
            return;
        }
    }
}

void CTessaly::GetFolderName(CString key, CString& displayName) {
    displayName = "";
    // 0 means that the key is not looked up by type. The three keys below are, and get the first
    // folder of that type whatever its name.
    int wantedType = 0;
    if (key == "h_Calendar") {
        wantedType = VZ_FOLDER_CALENDAR;
    } else if (key == "h_TaskList") {
        wantedType = VZ_FOLDER_TASK;
    } else if (key == kDiscussionUnid) {
        wantedType = VZ_FOLDER_RESPONSE_LIST;
    }
    // The smaller of the counter and the real array size, so that neither can lead past the end of
    // the array.
    const int count = static_cast<int>(m_folderCount) < FolderArray.GetSize()
                          ? static_cast<int>(m_folderCount)
                          : FolderArray.GetSize();
    if (wantedType != 0) {
        for (int i = 0; i < count; ++i) {
            auto* folder = static_cast<IVzFolder*>(FolderArray[i]);
            if (folder != nullptr && folder->VzFolderType == wantedType) {
                displayName = folder->GetDisplayName();
                return;
            }
        }
        // No search by name follows: a calendar key without a calendar folder gives an empty text.
        return;
    }
    const CString bareKey = WithoutPrefixes(key);
    for (int i = 0; i < count; ++i) {
        auto* folder = static_cast<IVzFolder*>(FolderArray[i]);
        if (folder == nullptr) {
            continue;
        }
        const CString name = WithoutPrefixes(folder->GetInternalName());
        // The library's id is fixed and does not resemble its name, so it needs its own test.
        // Other keys match with or without "h_": "h_Plans" and "Plans" both find "h_Plans".
        if ((key == kLibraryUnid && name == "Library") || name == bareKey) {
            displayName = folder->GetDisplayName();
            return;
        }
    }
}

int CTessaly::OpenFolder(CString name, CVzFolder*& folder) {
    // Only one folder can be open at a time. Unlike an already open database, this is a failure,
    // and the caller's pointer is left untouched.
    if (m_folderOpen != 0) {
        m_errorMessage = "Folder already opened";
        return 0;
    }
    CString systemName;
    if (PingFolder(name, systemName) == 0) {
        return 0;
    }
    m_currentFolder = new CVzFolder(StoreSession(), m_placeDatabase, name, systemName,
                                    m_contactsDatabase, VZ_FOLDER_STANDARD_LIST);
    // The caller gets a borrowed pointer. CloseFolder or the destructor deletes the object, after
    // which the pointer must not be used.
    folder = m_currentFolder;
    m_folderOpen = 1;
    return 1;
}

int CTessaly::CloseFolder() {
    if (m_folderOpen != 0) {
        delete m_currentFolder;
        // Pointer and flag are reset together, so a second call, such as the destructor's, deletes
        // nothing twice.
        m_currentFolder = nullptr;
        m_folderOpen = 0;
    }
    return 1;
}

int CTessaly::PingFolder(CString name, CString& systemName) {
    // An empty name succeeds without opening anything and leaves systemName as it was, so
    // OpenFolder then makes a folder with an empty name.
    if (name.IsEmpty()) {
        return 1;
    }
    return VzCatching(m_errorMessage, 0, [&] {
        if (m_databaseOpen == 0 && OpenDatabase() != 1) {
            return 0;
        }
        const int backslash = name.Find('\\');
        // Only the part before the first backslash is looked up: "Plans\2024" gives "PLANS". A
        // leading backslash is kept in the key, so the key is never empty here.
        CString key = backslash >= 1 ? name.Left(backslash) : name;
        key.MakeUpper();
        bool matched = false;
        VzWalkView(m_placeDatabase, "h_Folders", [&](QzDocument& folderDocument) {
            // VzWalkView cannot be stopped, so the remaining documents are passed over. The first
            // match in view order wins.
            if (matched) {
                return;
            }
            CString folderName;
            VzFirstText(folderDocument, "h_Name", folderName);
            folderName.Trim();
            folderName.MakeUpper();
            if (folderName == key) {
                matched = true;
                CString found;
                // A matching folder without a system name still counts as found; systemName then
                // keeps the caller's value.
                if (VzFirstText(folderDocument, "h_SystemName", found) == 1) {
                    found.Trim();
                    systemName = found;
                }
            }
        });
        return matched ? 1 : 0;
    });
}

void CTessaly::SetDisplayName(CString name) {
    m_displayName = name;
}

void CTessaly::SetMessage(CString text) {
    m_message = text;
}

CString CTessaly::GetMessage() const {
    return m_message;
}

int CTessaly::SubRoomSecurityEnable() const {
    return m_subRoomSecurity;
}

int CTessaly::IsScrivaInitialized() const {
    return m_initialized;
}

int CTessaly::IsSubRoom() const {
    return m_subRoomFlag;
}

unsigned int CTessaly::GetTotalFolder() const {
    return m_folderCount;
}

int CTessaly::GetSubRoomDepth() const {
    return m_subRoomDepth;
}

int CTessaly::GetFormCount() const {
    return m_formCount;
}

CVzSession* CTessaly::StoreSession() const {
    // Gives null when there is no session or it is of another class. SessionRecord and
    // ReadPortNumber test for that before they use it.
    return dynamic_cast<CVzSession*>(m_session);
}

VXQzScrivaSession* CTessaly::SessionRecord() {
    CVzSession* session = StoreSession();
    VXQzScrivaSession* record = session != nullptr ? session->GetSessionRecord() : nullptr;
    if (record == nullptr) {
        m_errorMessage = "Error: the session is not open";
    }
    return record;
}

int CTessaly::OpenPlaceFile(const CString& file, QzDatabase& database) {
    VXQzScrivaSession* record = SessionRecord();
    if (record == nullptr) {
        return 0;
    }
    CString path;
    // With install path "places", root "Sales" and file "main.qdb" this gives
    // "places\Sales\main.qdb". Sub-rooms share the root's name, so with the same contacts file
    // name they reach the same contacts file.
    path.Format("%s\\%s\\%s", static_cast<const char*>(m_installPath),
                static_cast<const char*>(m_rootName), static_cast<const char*>(file));
    QzStatus status = record->ScrivaSession.GetDatabase(path, &database, m_serverName);
    // Open is tried only on a database that was found, and the first failing status is the one
    // reported. A thrown status is not caught here but by the callers' VzCatching.
    if (status == 0) {
        status = database.Open(128, "");
    }
    if (status != 0) {
        m_errorMessage = VzStatusText(status);
        return 0;
    }
    return 1;
}

void CTessaly::ReadPortNumber() {
    if (m_session == nullptr) {
        return;
    }
    // The default is set first, so each early exit below leaves a usable port.
    m_session->SetPortNumber(80);
    QzDatabase names;
    // Whatever fails here, also by a thrown status, leaves the default port
    // and no error: the port only goes into links.
    try {
        CVzSession* session = StoreSession();
        // SessionRecord is not used, as it would write an error text, and a missing port is not an
        // error.
        VXQzScrivaSession* record = session != nullptr ? session->GetSessionRecord() : nullptr;
        if (record == nullptr ||
            record->ScrivaSession.GetDatabase("Names.qdb", &names, m_serverName) != 0 ||
            names.Open(128, "") != 0) {
            return;
        }
        CString formula("(Form = ");
        formula += VzFormulaString("Server");
        formula += ") & (ServerName = ";
        // The name is taken from the opened database, so the record sought is that of the server
        // that really answered.
        formula += VzFormulaString(CString(names.GetServer().c_str()));
        formula += ")";
        QzSearchOptions options;
        options.SetNoteType(1);
        QzDocumentArray found;
        if (names.Search(QzFormula(formula), options, &found) == 0 && found.GetCount() > 0) {
            QzDocument server = found.Get(0);
            QzNumbers port;
            if (server.Open(0) == 0 && server.HasItem("HTTP_Port") &&
                server.GetItemValue("HTTP_Port", &port) == 0 && port.GetCount() > 0) {
                // The fraction is cut off towards zero, so 8080.9 gives 8080. A NaN fails both
                // comparisons below, and the port stays 80.
                const double value = std::trunc(port.Get(0));
                // Only values an int holds can be truncated to one.
                if (value > -2147483649.0 && value < 2147483648.0) {
                    m_session->SetPortNumber(static_cast<unsigned int>(static_cast<int>(value)));
                }
            }
            server.Close();
        }
    } catch (QzStatusException&) {
    } catch (CException* e) {
        e->Delete();
    }
    // Also reached after a caught throw, which is why names is declared outside the first try. A
    // status thrown by the close is dropped, like the earlier ones.
    try {
        if (names.IsOpen()) {
            names.Close();
        }
    } catch (QzStatusException&) {
    }
}

void CTessaly::GetACLGroupsInfo() {
    // The result is dropped on purpose of the flow: OpenContactDB succeeds either way, and a
    // failure shows only as text in m_errorMessage. Groups read before it stay in the list.
    VzCatching(m_errorMessage, 0, [&] {
        VzWalkView(m_contactsDatabase, "h_Groups", [&](QzDocument& groupDocument) {
            // Only documents with a member item are taken as groups. An item that is there but
            // empty still gives a group, with no members.
            if (!groupDocument.HasItem("h_Members")) {
                return;
            }
            CString systemName;
            CString name;
            CString description;
            VzFirstText(groupDocument, "h_SystemName", systemName);
            VzFirstText(groupDocument, "h_Name", name);
            VzFirstText(groupDocument, "h_Description", description);
            QzText members;
            groupDocument.GetItemValue("h_Members", &members);
            // Handed to m_groupRecords below, which owns it until the destructor deletes it.
            auto* group = new VzGroupInfo();
            for (DWORD i = 0; i < members.GetCount(); ++i) {
                group->MemberNames.Add(CString(members.GetText(i)));
                // Raised with each name added, so that the counter and the list keep the same
                // length.
                ++group->MemberCount;
            }
            group->Name = name;
            group->SystemName = systemName;
            group->Description = description;
            m_groupRecords.Add(group);
        });
        return 1;
    });
    // The mode is off after this call whatever it was before; a caller that needs it on must set
    // it again.
    QzSetThrowAllErrorsGlobal(0);
}

void CTessaly::AddPseudoForm(const char* displayName) {
    CString internalName;
    // "Members" gets the internal name "h_Members". These forms have no document in the database
    // and exist only in FormArray and the list of display names.
    internalName.Format("h_%s", displayName);
    auto* form = new CVzForm(m_placeDatabase, displayName, internalName, m_displayName);
    form->ContactsDatabase = m_contactsDatabase;
    FormArray.Add(form);
    m_formDisplayNames.Add(CString(displayName));
    ++m_formCount;
}

CVzFolder* CTessaly::MakeFolder(QzDocument& folderDocument) {
    // Read afresh for every document: a folder without a style is a
    // standard list and one without a name has an empty display name.
    CString name;
    CString style;
    VzFirstText(folderDocument, "h_Name", name);
    VzFirstText(folderDocument, "h_FolderStyle", style);
    CString systemName;
    // The system name is the one item a folder cannot do without. Callers must expect null, and
    // they own the object they get otherwise.
    if (VzFirstText(folderDocument, "h_SystemName", systemName) == 0) {
        return nullptr;
    }
    return new CVzFolder(StoreSession(), m_placeDatabase, name, systemName, m_contactsDatabase,
                         GetFolderTypeFromStyle(style));
}

void CTessaly::GetTasksAndCalcFolderMetaData() {
    QzSearchOptions options;
    options.SetNoteType(1);
    QzDocumentArray found;
    // A failed search only means that no such folders are added; no error is reported.
    if (m_placeDatabase.Search(QzFormula(kTasksAndCalendarFormula), options, &found) != 0) {
        return;
    }
    for (DWORD i = 0; i < found.GetCount(); ++i) {
        QzDocument folderDocument = found.Get(i);
        // One document that does not open is skipped and the rest are still read.
        if (folderDocument.Open(0) != 0) {
            continue;
        }
        // MakeFolder reads the items, so it has to run before the document is closed.
        CVzFolder* folder = MakeFolder(folderDocument);
        folderDocument.Close();
        if (folder == nullptr) {
            continue;
        }
        folder->FolderUNID = "";
        folder->SetParent(this);
        // Only the folder's own list of pointers is emptied; the records themselves are not
        // deleted.
        folder->GetGroupRecords().RemoveAll();
        FolderArray.Add(folder);
        ++m_folderCount;
    }
}

int CTessaly::EnsureOpen() {
    // The name counts only when the database is already open. Otherwise the result of OpenDatabase
    // replaces this one, even for an empty name.
    int result = m_displayName.IsEmpty() ? 0 : 1;
    if (m_databaseOpen == 0) {
        result = OpenDatabase();
    }
    return result;
}

bool CTessaly::IsOnPath(const CString& file) const {
    // Climbs from this room to the root, whose parent is null. If the root uses "main.qdb" and a
    // room two levels down lists "MAIN.QDB", the third step matches, as case is ignored, and
    // GetSubRooms does not descend.
    for (const CTessaly* room = this; room != nullptr; room = room->m_parentRoom) {
        if (room->m_dbName.CompareNoCase(file) == 0) {
            return true;
        }
    }
    return false;
}
