#include "VantryCorvalePlace.h"

#include <string>

#include "Exception.h"
#include "InternalView.h"
#include "QzFormula.h"
#include "QzSearchOptions.h"
#include "QzStatusException.h"
#include "QzText.h"
#include "QzUniversalID.h"
#include "QzViewFolder.h"
#include "StoreClient.h"
#include "VantryCorvaleFolder.h"
#include "VantryCorvaleForm.h"
#include "VantryCorvaleSession.h"
#include "VzFolder.h"
#include "VzForm.h"
#include "VzStoreHelpers.h"

namespace {

const char* const kDiscussionUnid = "54ABCBBAEEB9929805256708001671F3";
const char* const kLibraryUnid = "CD0EF97D625305B90525670800167213";

constexpr DWORD kItemFlags = 8;

// Runs of blanks as the place server's stored formulas hold them.
CString Blanks(int count) {
    return CString(std::string(static_cast<std::size_t>(count), ' ').c_str());
}

CString TopLevelFormula() {
    const CString gap = Blanks(26);
    return gap + "h_Type = \"1\" &" + gap + "h_CanAddPages!=\"\" &" + gap +
           "h_IsPublished = \"1\" &" + gap + "!@IsAvailable($Conflict) &" + gap +
           "(h_Ancestry = @Text(@DocumentUniqueID) | h_Ancestry = \"\")" + gap;
}

CString TasksAndCalendarFormula() {
    const CString gap = Blanks(26);
    return gap + "h_Type =\"1\" &" + gap + "h_IsPublished = \"1\" &" + gap +
           "h_SystemName = \"h_TaskList\" | h_SystemName = \"h_Calendar\"";
}

const char* const kLevelFormula =
    "h_Type = \"1\" & h_CanAddPages!=\"\" & h_IsPublished = \"1\" & !@IsAvailable($Conflict)";
const char* const kTopLevelClause = "h_Ancestry = @Text(@DocumentUniqueID) | h_Ancestry = \"\"";

// Every text value of an item joined by ";"; "" without the item.
CString JoinedTexts(QzDocument& document, const char* name) {
    CString joined;
    if (!document.HasItem(name)) {
        return joined;
    }
    QzText texts;
    document.GetItemValue(name, &texts);
    for (DWORD i = 0; i < texts.GetCount(); ++i) {
        if (i > 0) {
            joined += ";";
        }
        joined += texts.GetText(i);
    }
    return joined;
}

CString DocumentIdText(const QzDocument& document) {
    QzUniversalID unid;
    document.GetUniversalID(&unid);
    return CString(unid.GetText().c_str());
}

CString FolderUnidOfParent(const CString& parentSystemName) {
    if (parentSystemName == "h_Discussion") {
        return kDiscussionUnid;
    }
    if (parentSystemName == "h_Library") {
        return kLibraryUnid;
    }
    return parentSystemName.Mid(2);
}

QzStatus SearchDocuments(QzDatabase& db, const CString& formula, QzDocumentArray& result) {
    QzSearchOptions options;
    options.SetNoteType(1);
    return db.Search(QzFormula(formula), options, &result);
}

} // namespace

CVantryCorvalePlace::CVantryCorvalePlace(CVantryCorvaleSession* session, CString placePath,
                                         CString serverName, CString dbName, CString installPath)
    : CTessaly(session, placePath, serverName, dbName, installPath) {}

CVantryCorvalePlace::~CVantryCorvalePlace() = default;

CVantryCorvaleSession* CVantryCorvalePlace::VantrySession() const {
    return dynamic_cast<CVantryCorvaleSession*>(m_session);
}

// --- Folder collection -------------------------------------------------------

int CVantryCorvalePlace::BuildFolderCollection() {
    return VzCatching(m_errorMessage, 0, [&] {
        const int result = EnsureOpen();
        // Built once: a second build would pair every folder twice.
        if (result != 1 || FolderArray.GetSize() > 0) {
            return result;
        }
        if (OpenContactDB() == 1) {
            GetACLFolderMetaData();
        }
        QzDocumentArray found;
        if (GetTopLevelFolders(m_placeDatabase, found) == 0) {
            for (DWORD i = 0; i < found.GetCount(); ++i) {
                QzDocument document = found.Get(i);
                if (document.Open(0) != 0) {
                    continue;
                }
                MakeCollectionFolder(document, true);
                document.Close();
            }
        }
        QzDocumentArray tasks;
        if (GetTasksAndCalcFolderMetaData(m_placeDatabase, tasks) == 0) {
            for (DWORD i = 0; i < tasks.GetCount(); ++i) {
                QzDocument document = tasks.Get(i);
                if (document.Open(0) != 0) {
                    continue;
                }
                MakeCollectionFolder(document, false);
                document.Close();
            }
        }
        return result;
    });
}

CVantryCorvaleFolder* CVantryCorvalePlace::MakeCollectionFolder(QzDocument& document,
                                                                bool fixedIds) {
    CString name;
    CString ancestry;
    CString systemName;
    ::VzFolderType type = VZ_FOLDER_STANDARD_LIST;
    if (CVantryCorvaleFolder::ReadFolderDocument(document, name, type, ancestry, systemName) == 0) {
        return nullptr;
    }
    auto* folder = new CVantryCorvaleFolder(VantrySession(), m_placeDatabase, name, systemName,
                                            ancestry, m_contactsDatabase, type);
    if (!fixedIds) {
        folder->FolderUNID = "";
    } else if (systemName == "h_Discussion") {
        folder->FolderUNID = kDiscussionUnid;
        folder->VzFolderType = VZ_FOLDER_RESPONSE_LIST;
    } else if (systemName == "h_Library") {
        folder->FolderUNID = kLibraryUnid;
        folder->VzFolderType = VZ_FOLDER_STANDARD_LIST;
    } else {
        folder->FolderUNID = systemName.Mid(2);
    }
    folder->SetParent(this);
    folder->GetGroupRecords().RemoveAll();
    FolderArray.Add(folder);
    folder->BuildSubFolderCollection();
    ++m_folderCount;
    return folder;
}

QzStatus CVantryCorvalePlace::GetTopLevelFolders(QzDatabase& db, QzDocumentArray& result) {
    return SearchDocuments(db, TopLevelFormula(), result);
}

QzStatus CVantryCorvalePlace::GetTasksAndCalcFolderMetaData(QzDatabase& db,
                                                            QzDocumentArray& result) {
    return SearchDocuments(db, TasksAndCalendarFormula(), result);
}

void CVantryCorvalePlace::GetACLFolderMetaData() {
    CString internalName;
    internalName.Format("h_%s", "TessalyACL");
    auto* acl =
        new CVantryCorvaleFolder(VantrySession(), m_placeDatabase, "TessalyACL", internalName, "",
                                 m_contactsDatabase, VZ_FOLDER_STANDARD_LIST);
    for (int i = 0; i < m_groupRecords.GetSize(); ++i) {
        acl->GetGroupRecords().Add(m_groupRecords[i]);
    }
    acl->FolderUNID = internalName.Mid(2);
    FolderArray.Add(acl);
    ++m_folderCount;
}

// --- Folder creation by path ---------------------------------------------------

IVzFolder* CVantryCorvalePlace::CreateFolder(CString path, ::VzFolderType type) {
    IVzFolder* folder = nullptr;
    // A status thrown by a level search must not reach the driver.
    VzCatching(m_errorMessage, 0, [&] {
        folder = WalkFolderPath(path, type);
        return 1;
    });
    return folder;
}

IVzFolder* CVantryCorvalePlace::WalkFolderPath(CString path, ::VzFolderType type) {
    path.Replace("/", "\\");
    CStringArray levels;
    CString separators("\\");
    // Empty levels (a leading, doubled or final separator) name no folder.
    CVantryCorvaleFolder::GetStringArrayFromString(path, separators, levels);
    if (levels.GetSize() == 0) {
        m_errorMessage.Format("Error: the folder path [%s] names no folder",
                              static_cast<const char*>(path));
        return nullptr;
    }
    bool searching = true;
    CString clause = kTopLevelClause;
    CString parentAncestry;
    CString parentSystemName;
    CString wholePath;
    CVantryCorvaleFolder* current = nullptr;
    for (int level = 0; level < levels.GetSize(); ++level) {
        const CString& name = levels[level];
        wholePath += (level == 0 ? "" : "\\") + name;
        const bool last = level == levels.GetSize() - 1;
        if (searching) {
            // The name comes from the caller: it enters only as a text constant.
            CString formula = kLevelFormula;
            formula += " & h_Name = " + VzFormulaString(name);
            if (!clause.IsEmpty()) {
                formula += " & (" + clause + ") ";
            }
            clause = "";
            QzDocumentArray found;
            const QzStatus status = SearchDocuments(m_placeDatabase, formula, found);
            if (status == 0 && found.GetCount() > 0 && last) {
                QzDocument document = found.Get(0);
                document.Open(0);
                const CString ancestry = JoinedTexts(document, "h_Ancestry");
                const CString systemName = JoinedTexts(document, "h_SystemName");
                const CString style = JoinedTexts(document, "h_FolderStyle");
                const CString documentId = DocumentIdText(document);
                document.Close();
                auto* folder = new CVantryCorvaleFolder(VantrySession(), m_placeDatabase, wholePath,
                                                        systemName, ancestry, m_contactsDatabase,
                                                        GetFolderTypeFromStyle(style));
                folder->SetParent(this);
                folder->FolderUNID = systemName.Mid(2);
                folder->SetFolderDocumentUnid(documentId);
                return folder;
            }
            if (status == 0 && found.GetCount() > 0) {
                for (DWORD i = 0; i < found.GetCount(); ++i) {
                    QzDocument document = found.Get(i);
                    document.Open(0);
                    parentAncestry = JoinedTexts(document, "h_Ancestry");
                    parentSystemName = JoinedTexts(document, "h_SystemName");
                    document.Close();
                    if (!clause.IsEmpty()) {
                        clause += " | ";
                    }
                    clause += " h_Ancestry = " + VzFormulaString(parentAncestry + "~") +
                              " + @Text(@DocumentUniqueID) ";
                }
                continue;
            }
            searching = false;
        }
        delete current;
        current = CreateVantryFolder(name, type, parentAncestry, parentSystemName);
        if (current == nullptr) {
            return nullptr;
        }
        current->SetDisplayName(wholePath);
        parentAncestry = current->GetFolderAncestry();
        parentSystemName = current->GetInternalName();
    }
    return current;
}

CVantryCorvaleFolder* CVantryCorvalePlace::CreateVantryFolder(CString name, ::VzFolderType type,
                                                              CString parentAncestry,
                                                              CString parentSystemName) {
    CVzFolder* written = nullptr;
    CVantryCorvaleFolder* folder = nullptr;
    // The caller's mode comes back afterwards: a page being filed goes on
    // with the mode its writer left, so that its failures are not lost.
    const int callerMode = QzGetThrowAllErrorsGlobal();
    try {
        QzSetThrowAllErrorsGlobal(1);
        written = CreateVzFolder(name, type);
        if (written != nullptr) {
            // The writer leaves the switch off; the items below must fail loudly too.
            QzSetThrowAllErrorsGlobal(1);
            QzDocument document;
            m_placeDatabase.GetDocumentByUNID(written->GetFolderDocumentUnid(), &document);
            document.Open(0);
            CString ancestry = parentAncestry.IsEmpty() ? CString() : parentAncestry + "~";
            ancestry += DocumentIdText(document);
            document.CreateItem("h_Ancestry", QzText(ancestry), kItemFlags, QZ_ITEM_OPTION_APPEND);
            document.CreateItem("h_CurrentSkinName", QzText("h_Vantry8Skin"), kItemFlags,
                                QZ_ITEM_OPTION_APPEND);
            document.CreateItem("h_CurrentSkinType", QzText("h_Edit"), kItemFlags,
                                QZ_ITEM_OPTION_APPEND);
            document.CreateItem("h_FolderUNID", QzText(FolderUnidOfParent(parentSystemName)),
                                kItemFlags, QZ_ITEM_OPTION_APPEND);
            document.Save();
            if (!parentSystemName.IsEmpty()) {
                QzViewFolder parentView;
                m_placeDatabase.GetViewFolder(parentSystemName, &parentView);
                parentView.FolderAddDocument(document);
            }
            document.Close();
            folder = new CVantryCorvaleFolder(VantrySession(), m_placeDatabase, name,
                                              written->GetInternalName(), ancestry,
                                              m_contactsDatabase, type);
            folder->SetParent(this);
            folder->FolderUNID = written->FolderUNID;
            folder->SetFolderDocumentUnid(written->GetFolderDocumentUnid());
        }
    } catch (QzStatusException& e) {
        m_errorMessage.Format("failed to create folder [%s].Details[%s]",
                              static_cast<const char*>(name),
                              static_cast<const char*>(VzStatusText(e.GetStatus())));
    } catch (CException* e) {
        m_errorMessage.Format("failed to create folder [%s].Details[%s]",
                              static_cast<const char*>(name),
                              static_cast<const char*>(VzExceptionText(e)));
        e->Delete();
    }
    delete written;
    QzSetThrowAllErrorsGlobal(callerMode);
    return folder;
}

// --- Forms -----------------------------------------------------------------------

int CVantryCorvalePlace::BuildFormCollection() {
    const int result = VzCatching(m_errorMessage, 0, [&] {
        QzSetThrowAllErrorsGlobal(0);
        // Built once, as the version-7 collection: the driver's tables point here.
        if (FormArray.GetSize() > 0) {
            return 1;
        }
        if (m_contactsOpen == 0) {
            OpenContactDB();
        }
        AddPseudoForm("Members");
        AddPseudoForm("Groups");
        AddPseudoForm("$ZQ_DBACL");
        m_formSystemNames.RemoveAll();
        AddPseudoForm("All");
        GetBlogCommentFormMetaData();
        VzWalkView(m_placeDatabase, "h_Forms", [&](QzDocument& formDocument) {
            CString systemName;
            if (VzFirstText(formDocument, "h_SystemName", systemName) == 1) {
                m_formSystemNames.Add(systemName);
            }
            CString displayName;
            if (VzFirstText(formDocument, "h_Name", displayName) == 1) {
                auto* form =
                    new CVantryCorvaleForm(m_placeDatabase, displayName, systemName, m_displayName);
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

void CVantryCorvalePlace::GetBlogCommentFormMetaData() {
    CString internalName;
    internalName.Format("h_%s", "BlogComment");
    auto* form =
        new CVantryCorvaleForm(m_placeDatabase, "BlogComment", internalName, m_displayName);
    FormArray.Add(form);
    form->ContactsDatabase = m_contactsDatabase;
    m_formDisplayNames.Add(CString("BlogComment"));
    ++m_formCount;
}

IVzForm* CVantryCorvalePlace::CreateForm(CString displayName, CString description,
                                         CObArray* fields) {
    IVzForm* written = CTessaly::CreateForm(displayName, description, fields);
    if (written == nullptr) {
        return nullptr;
    }
    auto* form = new CVantryCorvaleForm(m_placeDatabase, displayName, written->GetInternalName(),
                                        GetDisplayName());
    delete written;
    return form;
}

// --- Internal views --------------------------------------------------------------

CString CVantryCorvalePlace::GetRecursiveFolderUNID(const CString& folderUnid,
                                                    const CObArray& subFolders) {
    return CVantryCorvaleFolder::GetFolderTreeTerm(folderUnid, subFolders);
}

CString CVantryCorvalePlace::BuildViewSelection(const CString& formDisplayName,
                                                const CString& formInternalName,
                                                const CString& folderName, IVzFolder* folder) {
    const CString unid = folder != nullptr ? folder->FolderUNID : CString();
    const CObArray none;
    const CString term =
        GetRecursiveFolderUNID(unid, folder != nullptr ? folder->SubFolders : none);
    const CString kAnd = " & ";
    const CString mainPages = "| @AllDescendants" + kAnd + "h_Type = \"0\"";
    const CString ofForm = kAnd + "h_Form = " + VzFormulaString(formInternalName);
    const bool index = unid == "Index" || unid == "Room Index";
    const bool acl = folderName == "TessalyACL";
    CString text = "SELECT Form =\"h_PageUI\"";
    if (formDisplayName == "All" && unid != "Index") {
        text += mainPages + kAnd + term;
    } else if (formDisplayName == "All") {
        text += mainPages;
    } else if (!acl && !index) {
        text += ofForm + mainPages + kAnd + term;
    } else if (formDisplayName == "Blog Entry") {
        text += kAnd + "c_Form = \"BlogEntry\"";
    } else if (formDisplayName == "Wiki Page") {
        text += kAnd + "c_Form = \"Wiki\"";
    } else if (formDisplayName == "BlogComment") {
        text += kAnd + "c_Form = \"Comment\"";
    } else if (!acl) {
        text += ofForm + mainPages;
    } else if (formDisplayName == "Members") {
        text += kAnd + "h_Type = \"h_Member\"";
    } else if (formDisplayName == "Groups") {
        text += kAnd + "h_Type = \"h_Group\"";
    }
    return text;
}

long CVantryCorvalePlace::CreateViewOnTable(CString& formDisplayName, CString& formInternalName,
                                            CString& folderName, IVzFolder* folder,
                                            CObArray& fields, CString& viewName) {
    DWORD db = 0;
    const int found = folderName == "TessalyACL" ? GetContactDBHandle(db) : GetDBHandle(db);
    if (found == 0 || db == 0) {
        m_errorMessage = "[Tessaly, Database][Tessaly] Unable to create internal view.";
        return -1;
    }
    // Sized by what it holds: a deep tree gives a long selection.
    const CString selection =
        BuildViewSelection(formDisplayName, formInternalName, folderName, folder);
    return CInternalView(*this).WriteView(db, "$VX" + folderName + "_" + formDisplayName, selection,
                                          fields, viewName);
}
