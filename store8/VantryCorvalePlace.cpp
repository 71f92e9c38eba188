/*
 * Turns folder and form documents of the place database into in-memory objects, and writes new
 * folder documents where a path needs them. Folder position rests on one text item, the ancestry:
 * the ids from the top folder down to the document itself, joined by "~". Lookups build a search
 * formula from the parents' ancestries, compare names in memory and then either wrap the document
 * found or create the missing level with an ancestry that later lookups will match. Creation
 * depends on the process-wide throw-all-errors switch, which is set for the write and put back
 * afterwards. Internal views take their selection from the data set class, so views and queries
 * agree.
 */
#include "VantryCorvalePlace.h"

#include <algorithm>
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
#include "VantryCorvaleDataSet.h"
#include "VantryCorvaleFolder.h"
#include "VantryCorvaleForm.h"
#include "VantryCorvaleSession.h"
#include "VzFolder.h"
#include "VzForm.h"
#include "VzStoreHelpers.h"

namespace {

// These two ids are used both when the collection is built and when a folder is looked up by path,
// so the same folder gets the same id by either route.
const char* const kDiscussionUnid = "54ABCBBAEEB9929805256708001671F3";
const char* const kLibraryUnid = "CD0EF97D625305B90525670800167213";

constexpr DWORD kItemFlags = 8;

// Runs of blanks as the place server's stored formulas hold them.
CString Blanks(int count) {
    // The parentheses matter: with braces the compiler would take the two arguments as a list of
    // characters. The count must not be negative, since the cast would turn it into a huge length.
    return CString(std::string(static_cast<std::size_t>(count), ' ').c_str());
}

// The ancestry clause is what limits the result to the top level. A folder whose ancestry is just
// its own id, or empty, passes; one with ancestry "A~B" lies below A and is left for the
// sub-folder build.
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

// Holds the conditions common to every level of a path. FindLevel appends the ancestry clause,
// either the top-level one below or one built from the parents.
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
            // The separator goes before every value but the first, so the values "A" and "B" give
            // "A;B" and a single value comes back unchanged.
            joined += ";";
        }
        joined += texts.GetText(i);
    }
    return joined;
}

// The id a folder files its pages under, from its system name.
CString FolderUnidOfSystemName(const CString& systemName) {
    if (systemName == "h_Discussion") {
        return kDiscussionUnid;
    }
    if (systemName == "h_Library") {
        return kLibraryUnid;
    }
    // Drops the two-character prefix: "h_AB12" gives "AB12". The tests above must come first,
    // because the two fixed folders have ids that cannot be derived from their names.
    return systemName.Mid(2);
}

// Trim changes the string it is called on, so a copy is trimmed and the caller's text stays as it
// was.
CString Trimmed(const CString& text) {
    CString copy = text;
    copy.Trim();
    return copy;
}

// The status is handed back unread; callers take 0 as success and only then look at the result
// array.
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
    // Gives null when the session is not a version-8 one; the pointer goes unchecked into the
    // folder constructors.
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
        // The access-control folder comes first in the collection and needs the contacts database.
        // If that does not open, the folder is left out and the build goes on with the place's own
        // folders.
        if (OpenContactDB() == 1) {
            GetACLFolderMetaData();
        }
        QzDocumentArray found;
        if (GetTopLevelFolders(m_placeDatabase, found) == 0) {
            for (DWORD i = 0; i < found.GetCount(); ++i) {
                QzDocument document = found.Get(i);
                if (document.Open(0) != 0) {
                    // A document that cannot be opened is passed over, so one bad folder does not
                    // cost the others. The returned 1 therefore speaks for the opened place, not
                    // for a complete list.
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
                // Passing false leaves the folder's id empty, whatever its system name is.
                MakeCollectionFolder(document, false);
                document.Close();
            }
        }
        return result;
    });
}

// The pointer returned is the one stored in FolderArray, so a caller must not delete it. Null
// means the document could not be read as a folder, and nothing was added or counted.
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
        // For the discussion and the library the system name decides both id and type; the type
        // read from the document is overridden.
        folder->FolderUNID = kDiscussionUnid;
        folder->VzFolderType = VZ_FOLDER_RESPONSE_LIST;
    } else if (systemName == "h_Library") {
        folder->FolderUNID = kLibraryUnid;
        folder->VzFolderType = VZ_FOLDER_STANDARD_LIST;
    } else {
        folder->FolderUNID = systemName.Mid(2);
    }
    folder->SetFolderDocumentUnid(CVantryCorvaleFolder::DocumentIdText(document));
    folder->SetParent(this);
    folder->GetGroupRecords().RemoveAll();
    FolderArray.Add(folder);
    // The tree is built last, when the folder already has its id, its document id and its parent.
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
    // Gives "h_TessalyACL"; cutting the prefix again below makes the id "TessalyACL". The display
    // name must keep this spelling, since BuildViewSelection and CreateViewOnTable recognise the
    // folder by comparing with it.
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
        // The assignment happens only once the walk has returned, so a throw leaves the pointer
        // null. The 1 returned to the helper says nothing about success; callers must test the
        // pointer.
        folder = WalkFolderPath(path, type);
        return 1;
    });
    return folder;
}

// Works in two passes that share one level counter: the first follows existing folders until a
// name is not found, the second creates everything from there on. For "Projects/Garden/Shed" with
// only the first two present, the first pass stops at level 2 and the second makes just "Shed".
IVzFolder* CVantryCorvalePlace::WalkFolderPath(CString path, ::VzFolderType type) {
    path.Replace("/", "\\");
    CStringArray pieces;
    CString separators("\\");
    CVantryCorvaleFolder::GetStringArrayFromString(path, separators, pieces);
    // Empty levels (a leading, doubled or final separator) name no folder;
    // outer blanks of a name do not count.
    CStringArray levels;
    for (int i = 0; i < pieces.GetSize(); ++i) {
        if (!Trimmed(pieces[i]).IsEmpty()) {
            levels.Add(Trimmed(pieces[i]));
        }
    }
    if (levels.GetSize() == 0) {
        m_errorMessage.Format("Error: the folder path [%s] names no folder",
                              static_cast<const char*>(path));
        return nullptr;
    }
    // Each level is looked up below every folder of the level before (the
    // namesakes of one level); the first found is the one the path takes.
    std::vector<LevelParent> parents;
    CString wholePath;
    int level = 0;
    for (; level < levels.GetSize(); ++level) {
        // The path is extended before the search, so when the loop breaks it already includes the
        // first missing level. That is why the creating loop appends only the level after the
        // current one.
        wholePath += (level == 0 ? "" : "\\") + levels[level];
        const std::vector<FoundLevel> found = FindLevel(parents, levels[level]);
        if (found.empty()) {
            break;
        }
        // When the last level exists, the requested type plays no part: the folder found keeps the
        // type its own style gives.
        if (level == levels.GetSize() - 1) {
            return MakeFoundFolder(found.front(), wholePath);
        }
        parents.clear();
        parents.reserve(found.size());
        for (const FoundLevel& folder : found) {
            // A top-level folder may have no stored ancestry; its document id then stands in. With
            // id "A" its children are searched as "A~" plus their own id, exactly as if "A" had
            // been stored.
            parents.push_back({folder.ancestry.IsEmpty() ? folder.documentId : folder.ancestry,
                               folder.systemName});
        }
    }
    // The missing levels, each below the one before, the first below the
    // first folder found for the level above it.
    LevelParent parent = parents.empty() ? LevelParent{} : parents.front();
    CVantryCorvaleFolder* current = nullptr;
    for (; level < levels.GetSize(); ++level) {
        // Frees only the in-memory object of the level above; its document stays in the database.
        // This is possible because the parent record holds its own strings for ancestry and system
        // name. On the first round the pointer is null, which delete accepts.
        delete current;
        current = CreateVantryFolder(levels[level], type, parent.childAncestry, parent.systemName);
        if (current == nullptr) {
            // Levels created before the failing one remain in the database, and a later call with
            // the same path can find them and go on from there.
            return nullptr;
        }
        current->SetDisplayName(wholePath);
        parent = {current->GetSubFolderAncestry(), current->GetInternalName()};
        if (level + 1 < levels.GetSize()) {
            wholePath += "\\" + levels[level + 1];
        }
    }
    return current;
}

// Runs one search for all parents together, then filters by name and works out in memory which
// parent each match belongs to. An empty parent list means the top level, not an empty result.
std::vector<CVantryCorvalePlace::FoundLevel>
CVantryCorvalePlace::FindLevel(const std::vector<LevelParent>& parents, const CString& name) {
    // Names are compared here, not in the formula: outer blanks do not count.
    CString clause;
    if (parents.empty()) {
        clause = kTopLevelClause;
    }
    for (const LevelParent& parent : parents) {
        if (!clause.IsEmpty()) {
            clause += " | ";
        }
        // Only direct children match, as the ancestry must be the parent's plus the document's own
        // id. For parent "A" a folder "B" with "A~B" qualifies, while "C" with "A~B~C" does not,
        // because "A~C" is expected of it.
        clause += " h_Ancestry = " + VzFormulaString(parent.childAncestry + "~") +
                  " + @Text(@DocumentUniqueID) ";
    }
    // The parentheses keep the alternatives together, so that the type, published and conflict
    // conditions hold for each parent's children and not just for the first.
    const CString formula = CString(kLevelFormula) + " & (" + clause + ") ";
    QzDocumentArray documents;
    std::vector<FoundLevel> found;
    if (SearchDocuments(m_placeDatabase, formula, documents) != 0) {
        return found;
    }
    const CString wanted = Trimmed(name);
    for (DWORD i = 0; i < documents.GetCount(); ++i) {
        QzDocument document = documents.Get(i);
        if (document.Open(0) != 0) {
            continue;
        }
        FoundLevel level;
        VzFirstText(document, "h_Name", level.name);
        level.name.Trim();
        // The comparison is case-sensitive: "garden" does not match "Garden" and counts as a
        // folder of its own.
        if (level.name == wanted) {
            level.ancestry = JoinedTexts(document, "h_Ancestry");
            level.systemName = JoinedTexts(document, "h_SystemName");
            level.style = JoinedTexts(document, "h_FolderStyle");
            level.documentId = CVantryCorvaleFolder::DocumentIdText(document);
            // Starts one past the last valid index, meaning that no parent was recognised. Such an
            // entry sorts behind all others, and GetSubFolderBelow checks the range before using
            // it as an index.
            level.parentIndex = parents.size();
            for (std::size_t p = 0; p < parents.size(); ++p) {
                if (parents[p].childAncestry + "~" + level.documentId == level.ancestry) {
                    level.parentIndex = p;
                    break;
                }
            }
            found.push_back(level);
        }
        document.Close();
    }
    // Puts children of earlier parents first, because callers take the front entry. The sort must
    // be stable: matches below the same parent, such as two namesakes, keep the order in which the
    // search returned them.
    std::stable_sort(found.begin(), found.end(), [](const FoundLevel& a, const FoundLevel& b) {
        return a.parentIndex < b.parentIndex;
    });
    return found;
}

// The object is not entered in FolderArray; it passes to the caller, who has to delete it.
CVantryCorvaleFolder* CVantryCorvalePlace::MakeFoundFolder(const FoundLevel& found,
                                                           const CString& displayName) {
    auto* folder = new CVantryCorvaleFolder(VantrySession(), m_placeDatabase, displayName,
                                            found.systemName, found.ancestry, m_contactsDatabase,
                                            GetFolderTypeFromStyle(found.style));
    folder->SetParent(this);
    // The discussion and the library file their pages under their fixed ids.
    folder->FolderUNID = FolderUnidOfSystemName(found.systemName);
    folder->SetFolderDocumentUnid(found.documentId);
    return folder;
}

CVantryCorvaleFolder*
CVantryCorvalePlace::GetSubFolderBelow(const std::vector<CVantryCorvaleFolder*>& parents,
                                       const CString& name, ::VzFolderType type, int& parentIndex) {
    // Zero is also the right answer when a folder is created, since that happens below the first
    // parent.
    parentIndex = 0;
    // Just the first entry is tested here, but the loop below dereferences each one, so callers
    // must pass no null pointers at all.
    if (parents.empty() || parents.front() == nullptr) {
        m_errorMessage = "Error: no folder to make a sub-folder in";
        return nullptr;
    }
    CVantryCorvaleFolder* folder = nullptr;
    // A status thrown by a search must not reach the caller.
    VzCatching(m_errorMessage, 0, [&] {
        std::vector<LevelParent> levelParents;
        levelParents.reserve(parents.size());
        for (const CVantryCorvaleFolder* parent : parents) {
            levelParents.push_back({parent->GetSubFolderAncestry(), parent->GetInternalName()});
        }
        const std::vector<FoundLevel> found = FindLevel(levelParents, name);
        if (!found.empty() && found.front().parentIndex < parents.size()) {
            parentIndex = static_cast<int>(found.front().parentIndex);
            // The display name is built on the parent that actually holds the folder, which need
            // not be the first. With two parents "Projects\Garden" and "Beds" below the second,
            // the index is 1 and the path comes from that parent.
            folder = MakeFoundFolder(found.front(),
                                     parents[found.front().parentIndex]->GetDisplayName() + "\\" +
                                         found.front().name);
            return 1;
        }
        // The name is stored without its outer blanks, in the same form that FindLevel compares.
        const CString level = Trimmed(name);
        folder = CreateVantryFolder(level, type, levelParents.front().childAncestry,
                                    levelParents.front().systemName);
        if (folder != nullptr) {
            folder->SetDisplayName(parents.front()->GetDisplayName() + "\\" + level);
        }
        return 1;
    });
    return folder;
}

// Lets the inherited writer create the folder, then reopens its document to add the items that
// place it in the tree. An empty parent ancestry and system name make a top-level folder. The
// result is null with the error text set when a step throws.
CVantryCorvaleFolder* CVantryCorvalePlace::CreateVantryFolder(CString name, ::VzFolderType type,
                                                              CString parentAncestry,
                                                              CString parentSystemName) {
    // Both pointers are declared outside the try block so that the code after the handlers can
    // free the one and return the other, whichever way the block was left.
    CVzFolder* written = nullptr;
    CVantryCorvaleFolder* folder = nullptr;
    // The caller's mode comes back afterwards: a page being filed goes on
    // with the mode its writer left, so that its failures are not lost.
    const int callerMode = QzGetThrowAllErrorsGlobal();
    try {
        // The statuses returned by the calls below are not looked at. With the switch on, a
        // failure arrives as an exception instead and ends in one of the handlers.
        QzSetThrowAllErrorsGlobal(1);
        written = CreateVzFolder(name, type);
        if (written != nullptr) {
            // The writer leaves the switch off; the items below must fail loudly too.
            QzSetThrowAllErrorsGlobal(1);
            QzDocument document;
            m_placeDatabase.GetDocumentByUNID(written->GetFolderDocumentUnid(), &document);
            document.Open(0);
            // With parent ancestry "A~B" and new document "C" this gives "A~B~C"; without a parent
            // it gives "C". FindLevel looks for exactly these two shapes, so a change here must be
            // made there too.
            CString ancestry = parentAncestry.IsEmpty() ? CString() : parentAncestry + "~";
            ancestry += CVantryCorvaleFolder::DocumentIdText(document);
            document.CreateItem("h_Ancestry", QzText(ancestry), kItemFlags, QZ_ITEM_OPTION_APPEND);
            document.CreateItem("h_CurrentSkinName", QzText("h_Vantry8Skin"), kItemFlags,
                                QZ_ITEM_OPTION_APPEND);
            document.CreateItem("h_CurrentSkinType", QzText("h_Edit"), kItemFlags,
                                QZ_ITEM_OPTION_APPEND);
            // This is the id of the parent, not of the new folder: below "h_Library" it is the
            // fixed library id, below "h_AB12" it is "AB12".
            document.CreateItem("h_FolderUNID", QzText(FolderUnidOfSystemName(parentSystemName)),
                                kItemFlags, QZ_ITEM_OPTION_APPEND);
            document.Save();
            // A top-level folder has no parent view to be listed in, so the step is left out for
            // it.
            if (!parentSystemName.IsEmpty()) {
                QzViewFolder parentView;
                m_placeDatabase.GetViewFolder(parentSystemName, &parentView);
                parentView.FolderAddDocument(document);
            }
            document.Close();
            // Created only after the document has been written and filed, so a failure in those
            // steps leaves the result null. The plain name serves as display name for now; callers
            // replace it with the whole path.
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
        // MFC exceptions are caught by pointer and must be released through Delete. The text has
        // to be taken first, as it is read from the exception.
        e->Delete();
    }
    delete written;
    // Reached after success and after either handler, so the caller's mode returns in each of
    // these cases.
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
        // The order of these entries is part of the contract. They take display indexes 0 to 4,
        // ending with BlogComment, so the first form read from the view has display index 5 and
        // system index 0.
        AddPseudoForm("Members");
        AddPseudoForm("Groups");
        AddPseudoForm("$ZQ_DBACL");
        // Empties the system name list before the view is walked, so that its indexes count from
        // the place's own forms.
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
    // Repeated outside the guarded block because an exception may have cut that block short.
    // Unlike CreateVantryFolder, this method does not bring back the caller's mode; it leaves the
    // switch off.
    QzSetThrowAllErrorsGlobal(0);
    return result;
}

// Adds a display name but no system name, which is part of the offset of five between the two
// lists. Each call appends another entry, so it belongs inside the build-once guard.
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
    // The qualified call is needed, as an unqualified one would re-enter this override. The object
    // it returns serves only to supply the internal name and is deleted once that has been copied
    // into the new form.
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

CString CVantryCorvalePlace::BuildViewSelection(const CString& formDisplayName,
                                                const CString& formInternalName,
                                                const CString& folderName, IVzFolder* folder) {
    CString text = "SELECT Form =\"h_PageUI\"";
    // Member and group records are told apart by type alone, without the data set. "Members" gives
    // SELECT Form ="h_PageUI" & h_Type = "h_Member"; any other form name keeps the bare form
    // condition.
    if (folderName == "TessalyACL") {
        if (formDisplayName == "Members") {
            text += " & h_Type = \"h_Member\"";
        } else if (formDisplayName == "Groups") {
            text += " & h_Type = \"h_Group\"";
        }
        return text;
    }
    // The pages a query of the table selects, over the folder's whole tree:
    // the data set holds the view's rows to its own query.
    QzDatabase noDatabase;
    // The form serves only to describe the table to the data set, so an unopened database is
    // enough and the method can be static. The form is declared before the data set that points to
    // it and so outlives it.
    CVantryCorvaleForm form(noDatabase, formDisplayName, formInternalName, "");
    CVantryCorvaleDataSet dataSet(&form, dynamic_cast<CVzFolder*>(folder));
    // Must be set before the selection is asked for, or the view would not be told to cover the
    // sub-folders.
    dataSet.SetRecursiveFlag(1);
    return "SELECT " + dataSet.GetViewSelection();
}

long CVantryCorvalePlace::CreateViewOnTable(CString& formDisplayName, CString& formInternalName,
                                            CString& folderName, IVzFolder* folder,
                                            CObArray& fields, CString& viewName) {
    DWORD db = 0;
    // Members and groups are kept in the contacts database, so a view over the access-control
    // folder has to be written there and not in the place database.
    const int found = folderName == "TessalyACL" ? GetContactDBHandle(db) : GetDBHandle(db);
    if (found == 0 || db == 0) {
        m_errorMessage = "[Tessaly, Database][Tessaly] Unable to create internal view.";
        return -1;
    }
    // Sized by what it holds: a deep tree gives a long selection.
    const CString selection =
        BuildViewSelection(formDisplayName, formInternalName, folderName, folder);
    // The name joins folder and form, for example "$VXTessalyACL_Members", so each pair of folder
    // and form asks for a view name of its own.
    return CInternalView(*this).WriteView(db, "$VX" + folderName + "_" + formDisplayName, selection,
                                          fields, viewName);
}
