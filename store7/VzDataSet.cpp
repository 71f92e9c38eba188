/*
 * Runs a form and a folder as a record set over a place: Query selects pages, view entries or
 * access-control entries, and the fetch calls step through them and fill the caller's field
 * objects. m_resultIndex and m_resultCount drive the stepping, so Query has to come before
 * FetchNextItem. The write calls work on m_currentDocument, which a fetch leaves closed and an
 * insert replaces, and hand the field work to the form. Formula evaluation, parent references and
 * rich text go through raw note handles that are opened and closed around each use. Failures come
 * back as return codes, mostly with a text in m_errorMessage.
 */
#include "VzDataSet.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "ComDispatch.h"
#include "Exception.h"
#include "MimeDecoder.h"
#include "QzACL.h"
#include "QzAttachment.h"
#include "QzDatetimes.h"
#include "QzInternational.h"
#include "QzItem.h"
#include "QzNumbers.h"
#include "QzRichText.h"
#include "QzScrivaSession.h"
#include "QzStatusException.h"
#include "QzText.h"
#include "QzVFEntry.h"
#include "QzVFNavigator.h"
#include "Registry.h"
#include "RichTextReader.h"
#include "StoreClient.h"
#include "TempFile.h"
#include "Tessaly.h"
#include "VXAttach.h"
#include "Valtext.h"
#include "VzField.h"
#include "VzFolder.h"
#include "VzForm.h"
#include "VzGroupInfo.h"
#include "VzStoreHelpers.h"
#include "nSCRIVA.h"

namespace {

constexpr const char* kErrorPrefix = "[Tessaly, RecordSet][Tessaly] ";
constexpr const char* kSubsetDbName = "@Subset((@Explode((@Subset(@DbName;-1));\"\\\\\"));-1)";
constexpr const char* kDiscussionFolderKey = "54ABCBBAEEB9929805256708001671F3";
constexpr DWORD kRawOpenFlags = 0x3000000;
constexpr WORD kTextListType = 0x501;
// An exclusive bound: GetRTF refuses a length of 1024, so 1023 bytes is the longest item name it
// accepts.
constexpr WORD kMaxRichTextNameLength = 1024;

// A value for the inside of a formula string constant: place data carries no
// quotes, but a stray one must not end the constant early.
CString FormulaText(const CString& value) {
    const CString quoted = VzFormulaString(value);
    // Drops just the enclosing pair of quotes, since the selection templates carry their own. The
    // value Index comes back quoted with 7 characters, and Mid(1, 5) leaves the 5 inside.
    return quoted.Mid(1, quoted.GetLength() - 2);
}

CString Join(const QzText& texts, const char* separator) {
    CString joined;
    for (DWORD i = 0; i < texts.GetCount(); ++i) {
        if (i > 0) {
            joined += separator;
        }
        joined += texts.GetText(i);
    }
    return joined;
}

// Raw note handles travel through the class's methods as void*. The pointer is only the widened
// handle number and must not be dereferenced; ToHandle gets the same 32 bits back, and a null
// pointer becomes handle 0.
void* ToPointer(DWORD handle) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle));
}

DWORD ToHandle(void* pointer) {
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(pointer));
}

bool IsImportedFormName(const CString& name) {
    return name == "Imported Page" || name == "Microsoft Excel Page" ||
           name == "Microsoft PowerPoint Page" || name == "Microsoft Word Page";
}

// Runs `body` with the client's throw-all-errors switch on and leaves it off,
// whatever way the body ends.
class ThrowAllScope {
public:
    ThrowAllScope() { QzSetThrowAllErrorsGlobal(1); }
    // No earlier value is saved. When a scope ends inside another one, throwing stays off for the
    // rest of the outer scope, so code there must still check the status values it gets.
    ~ThrowAllScope() { QzSetThrowAllErrorsGlobal(0); }
    ThrowAllScope(const ThrowAllScope&) = delete;
    ThrowAllScope& operator=(const ThrowAllScope&) = delete;
};

} // namespace

// Takes both databases from the form and settles the flags that later choose the query path. A
// null form or folder is accepted here; Query, InsertPage and OpenForWrite test for it and answer
// with an error text, so such a data set can be built but neither queried nor written.
CVzDataSet::CVzDataSet(CVzForm* form, CVzFolder* folder)
    : IVzDataSet(form, folder)
    , m_vzForm(form)
    , m_vzFolder(folder)
    , m_compiledFormula(0)
    , m_resultCount(0)
    , m_adjustTZOption(0)
    , m_indexFolderFlag(0)
    , m_aclFlag(0)
    , m_operationType(4) {
    if (form != nullptr) {
        m_placeDatabase = form->PlaceDatabase;
        m_contactsDatabase = form->ContactsDatabase;
    }
    FilterFormula = "";
    m_importedOrgFileName = "";
    m_responseFlag = 0;
    ImportedPageFlag = 0;
    if (folder != nullptr) {
        // With either id the folder counts as an index over the place: GetBaseSelection then
        // leaves out the folder condition, and FolderNameOfPage works out a folder for each page.
        m_indexFolderFlag = folder->FolderUNID == "Index" || folder->FolderUNID == "Room Index";
    }
    if (form != nullptr) {
        m_aclFlag = form->GetDisplayName() == "$ZQ_DBACL" ? 1 : 0;
        ImportedPageFlag = form->ImportedFormFlag != 0 ? 1 : 0;
        m_formDisplayName = form->GetDisplayName();
    }
}

CVzDataSet::~CVzDataSet() {
    try {
        if (m_currentDocument.IsOpen()) {
            m_currentDocument.Close();
        }
        if (m_view.IsOpen()) {
            m_view.Close();
        }
    } catch (QzStatusException&) {
        // A destructor has nobody to tell; the client frees the note anyway.
    }
    // The row filter of EvaluateFormula keeps its last compiled formula in this member between
    // calls, so that one is still owned here and has to be freed.
    if (m_compiledFormula != 0) {
        ScvMemFree(m_compiledFormula);
        m_compiledFormula = 0;
    }
}

// --- Query -----------------------------------------------------------------

DWORD CVzDataSet::ReadAdjustTZOption() {
    // A missing key and a missing value both give 0. ConvertToLocalTime acts only on the value 1,
    // so 0 simply means that no hour is taken off.
    const std::string path = std::string(HKEY_SERVER) + VANTRY_OPTIONS;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        return 0;
    }
    // Zeroed first, so that a value shorter than four bytes leaves nothing undefined.
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS status = RegQueryValueExA(key, VANTRY_ADJUSTTZ, nullptr, nullptr,
                                            reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    // A stored value longer than four bytes makes the query fail with ERROR_MORE_DATA, so it
    // counts as 0 too and is not used in part.
    return status == ERROR_SUCCESS ? value : 0;
}

// Query and FetchNextItem must ask this same question: the answer decides whether m_resultIndex
// counts entries of m_aclEntries or pages. If the two disagreed, a fetch would index a list that
// the query had not filled.
bool CVzDataSet::IsAccessControl() const {
    return m_aclFlag != 0 || (m_vzForm != nullptr && m_vzForm->ACLFormFlag != 0);
}

// These two forms read from the contacts database instead of the place database, in the view path
// as well as in the search path of Query.
bool CVzDataSet::IsMembersOrGroups() const {
    return m_vzForm != nullptr && (m_vzForm->MembersFormFlag != 0 || m_vzForm->GroupsFormFlag != 0);
}

// Resets the position and fills one of three sources: the access-control entries, the view
// `viewName`, or a formula search. The result is 1 on success, also when nothing was found, and 0
// with the error text otherwise. After anything but 1 the count is cleared at the end, so that
// HasMoreItems answers 0 and results of an earlier query cannot be fetched by mistake.
int CVzDataSet::Query(int useView, CString viewName) {
    if (m_vzForm == nullptr || m_vzFolder == nullptr) {
        m_resultCount = 0;
        m_errorMessage = "The data set has no form or no folder";
        return 0;
    }
    const int result = VzCatching(m_errorMessage, 0, [&]() -> int {
        if (IsAccessControl()) {
            m_resultIndex = 0;
            m_resultCount = 0;
            QzACL acl;
            QzStatus status = m_placeDatabase.GetACL(&acl);
            QzACLEntryArray entries;
            if (status == 0) {
                status = acl.GetEntries(&entries);
            }
            if (status != 0) {
                m_errorMessage = VzStatusText(status);
                return 0;
            }
            m_aclEntries = entries;
            m_resultCount = static_cast<int>(m_aclEntries.GetCount());
            return 1;
        }

        m_adjustTZOption = ReadAdjustTZOption();
        m_searchOptions.SetNoteType(1);

        // Responses carry an empty folder id; this query alone uses it.
        CString folderUnid = m_vzFolder->FolderUNID;
        if ((DocumentKind == 4 || DocumentKind == 8 || DocumentKind == 12) &&
            m_vzFolder->VzFolderType == VZ_FOLDER_RESPONSE_LIST) {
            folderUnid = "";
        }
        CString selection = GetBaseSelection(folderUnid);

        m_resultIndex = 0;
        m_resultCount = 0;

        // The view path does not use the selection built above: all entries of the view count as
        // results. FilterFormula keeps the caller's condition here, and FetchNextItem applies it
        // row by row when m_evalPredicateFlag is set.
        if (useView != 0) {
            if (m_view.IsOpen()) {
                m_view.Close();
            }
            QzDatabase& database = IsMembersOrGroups() ? m_contactsDatabase : m_placeDatabase;
            m_view = QzViewFolder();
            QzStatus status = database.GetViewFolder(viewName, &m_view);
            if (status == 0) {
                status = m_view.Open(0);
            }
            if (status != 0) {
                m_errorMessage = VzStatusText(status);
                return 0;
            }
            m_resultCount = static_cast<int>(m_view.GetEntryCount());
            // Only a result above 100 changes the cache: 100 entries keep the view's own setting,
            // 101 entries set the size to 101 so that the whole view fits.
            if (m_resultCount > 100) {
                m_view.SetCacheSize(static_cast<DWORD>(m_resultCount));
            }
            return 1;
        }

        if (HasFilterCondition()) {
            selection += " & ";
            selection += FilterFormula;
        }
        // Replaces everything collected so far, a caller's FilterFormula included, so that the
        // search on these forms takes all records of the one type.
        if (m_vzForm->MembersFormFlag != 0) {
            selection = "h_Type=\"h_Member\"";
        } else if (m_vzForm->GroupsFormFlag != 0) {
            selection = "h_Type=\"h_Group\"";
        }
        // From here on FilterFormula holds the complete selection and not just the caller's
        // condition. A caller who queries again has to assign it first, because HasFilterCondition
        // would find this text and join it to the new base selection.
        FilterFormula = selection;
        m_selectionFormula.SetText(selection);

        QzStatus status = 0;
        m_searchResults.Clear();
        if (IsMembersOrGroups()) {
            // The contacts database is opened when it is first needed. Nothing in this method
            // opens the place database, so that one has to be open when the query starts.
            if (!m_contactsDatabase.IsOpen()) {
                status = m_contactsDatabase.Open(128, "");
            }
            if (status == 0) {
                status = m_contactsDatabase.Search(m_selectionFormula, m_searchOptions,
                                                   &m_searchResults);
            }
        } else {
            status = m_placeDatabase.Search(m_selectionFormula, m_searchOptions, &m_searchResults);
        }
        if (status != 0) {
            m_errorMessage = VzStatusText(status);
            return 0;
        }
        m_resultCount = static_cast<int>(m_searchResults.GetCount());
        return 1;
    });
    if (result != 1) {
        m_resultCount = 0;
    }
    return result;
}

// Two flags choose the shape: an all-pages form drops the condition on h_Form, an index folder
// drops the one on h_FolderUNID. With form F1 and folder A2 the plain case gives (h_Type ="0" &
// h_Form = "F1" | @AllDescendants & h_FolderUNID = "A2"). A members or groups form that fits no
// branch gets an empty text, which is harmless because Query sets its own selection for them.
CString CVzDataSet::GetBaseSelection(const CString& folderUnid) {
    const CString folderText = FormulaText(folderUnid);
    const CString formText = FormulaText(m_vzForm->GetInternalName());

    CString selection;
    if (m_vzForm->AllPagesFlag != 0 && m_indexFolderFlag != 0) {
        selection.Format("(h_Type =\"%d\" | @AllDescendants & Form = \"h_PageUI\")", 0);
    } else if (m_vzForm->AllPagesFlag != 0) {
        selection.Format(
            "(h_Type =\"%d\" | @AllDescendants & Form = \"h_PageUI\" & h_FolderUNID = \"%s\")", 0,
            static_cast<const char*>(folderText));
    } else if (m_indexFolderFlag == 0 && !IsMembersOrGroups()) {
        selection.Format(
            "(h_Type =\"%d\" & h_Form = \"%s\" | @AllDescendants & h_FolderUNID = \"%s\")", 0,
            static_cast<const char*>(formText), static_cast<const char*>(folderText));
    } else if (m_indexFolderFlag != 0) {
        selection.Format("(h_Type =\"%d\" & h_Form = \"%s\" | @AllDescendants )", 0,
                         static_cast<const char*>(formText));
    }
    return selection;
}

// A side search that leaves the position, the count and the current page of the record set alone.
// A failed search and a search without hits both return 0, so callers test for at least 1, as
// GetStaticFieldRTF does.
int CVzDataSet::Query(CString formula, QzDocumentArray& results) {
    return VzCatching(m_errorMessage, 0, [&]() -> int {
        QzSearchOptions options;
        options.SetNoteType(1);
        QzFormula search(formula);
        if (m_placeDatabase.Search(search, options, &results) != 0) {
            return 0;
        }
        return static_cast<int>(results.GetCount());
    });
}

int CVzDataSet::HasMoreItems() {
    return m_resultIndex < m_resultCount ? 1 : 0;
}

int CVzDataSet::HasFilterCondition() {
    return FilterFormula.IsEmpty() ? 0 : 1;
}

// --- Writes (the writing side of the store) ----------------------------------

// --- Writes ------------------------------------------------------------------

namespace {

// Reloads `page` as stored, dropping what a failed write changed in memory.
void DropChanges(QzDocument& page) {
    // Runs as cleanup after a write that has already failed, so throwing is off: a second failure
    // must not push aside the first one's text. Only closing and opening again makes the client
    // read the stored page.
    VzWithThrowMode(0, [&]() {
        page.Close();
        return page.Open(0);
    });
}

} // namespace

long CVzDataSet::Insert(CObArray& fields, QzDocument& parent) {
    return InsertPage(fields, parent, GetPageType());
}

// Looks the parent up by its key first. An unknown key does not stop the insert here but leaves
// the parent empty: a main page is then inserted all the same, while a response is refused in
// StartPageInsert with "Parent document not found".
long CVzDataSet::Insert(CObArray& fields, CString& parentKey) {
    QzDocument parent;
    if (!parentKey.IsEmpty() && FindParent(parentKey, parent) != 1) {
        parent = QzDocument();
    }
    VzPageType pageType = GetPageType();
    // An unset page type becomes a response for the kinds 4, 8 and 12, the same ones for which
    // Query searches a response-list folder with an empty folder id. A type set by SetPageType
    // wins over this rule.
    if (pageType == VZ_PAGE_UNSET &&
        (DocumentKind == 4 || DocumentKind == 8 || DocumentKind == 12)) {
        pageType = VZ_PAGE_RESPONSE;
    }
    return InsertPage(fields, parent, pageType);
}

// Creates the document, lets the form fill it, and only then makes it the current page. Each
// failure returns -1 before the swap, so m_currentDocument still holds the page it held before and
// callers can go on working with it.
long CVzDataSet::InsertPage(CObArray& fields, QzDocument& parent, VzPageType pageType) {
    if (m_vzForm == nullptr || m_vzFolder == nullptr) {
        m_errorMessage = "Error inserting document, the data set has no form or folder";
        return -1;
    }
    QzDocument document;
    if (StartPageInsert(parent, pageType, document) == 0) {
        return -1;
    }
    CString folderUnid = m_vzFolder->FolderUNID;
    CString folderName = m_vzFolder->GetDisplayName();
    if (m_vzForm->Insert(folderUnid, folderName, fields, document, parent, pageType) != 0) {
        m_errorMessage = m_vzForm->GetErrorMessage();
        return -1;
    }
    // The old page is closed before its handle is overwritten. The outcome is ignored, since the
    // insert has already succeeded and a page that closes badly must not turn it into a failure.
    VzWithThrowMode(0, [&]() {
        if (m_currentDocument.IsOpen()) {
            m_currentDocument.Close();
        }
        return 0;
    });
    m_currentDocument = document;
    return 0;
}

int CVzDataSet::StartPageInsert(const QzDocument& parent, VzPageType pageType,
                                QzDocument& document) {
    // Tested before the document is created, so that a response or revision without a parent is
    // refused with nothing to clean up.
    if ((pageType == VZ_PAGE_RESPONSE || pageType == VZ_PAGE_REVISION) && parent.IsEmpty()) {
        m_errorMessage = "Error inserting document, Parent document not found";
        return 0;
    }
    CString text;
    if (CreatePageDocument(document, text) == 0) {
        m_errorMessage = "Error inserting document, " + text;
        return 0;
    }
    return 1;
}

int CVzDataSet::CreatePageDocument(QzDocument& document, CString& text) {
    if (!m_placeDatabase.IsOpen()) {
        text = "the place database is not open";
        return 0;
    }
    return VzStatusStep(text, [&]() -> QzStatus {
        const QzStatus status = m_placeDatabase.CreateDocument(&document);
        // The name is set right at creation because the all-pages selections of GetBaseSelection
        // ask for Form = "h_PageUI"; OpenForWrite sets it again on each later write.
        return status != 0 ? status : document.SetForm("h_PageUI");
    });
}

// The common gate of Update, UpdateRTF and GetTSFieldValues. It needs a form, a folder and a
// current page, and opens that page again because a fetch closes it after reading. 1 means that
// the page is open for the form to work on; 0 leaves the reason in m_errorMessage.
int CVzDataSet::OpenForWrite() {
    if (m_vzForm == nullptr || m_vzFolder == nullptr) {
        m_errorMessage = "The data set has no form or folder";
        return 0;
    }
    if (m_currentDocument.IsEmpty()) {
        m_errorMessage = "There is no current page to write";
        return 0;
    }
    CString text;
    const int opened = VzCatching(text, 0, [&]() -> int {
        return VzWithThrowMode(0, [&]() -> int {
            QzStatus status = m_currentDocument.IsOpen() ? 0 : m_currentDocument.Open(0);
            if (status == 0) {
                status = m_currentDocument.SetForm("h_PageUI");
            }
            if (status != 0) {
                text = VzStatusText(status);
                return 0;
            }
            return 1;
        });
    });
    if (opened == 0) {
        m_errorMessage = "The current page cannot be opened: " + text;
    }
    return opened;
}

// Mind the two conventions: OpenForWrite reports success as 1, while the form's calls and this
// method report it as 0 and failure as -1.
long CVzDataSet::Update(CObArray& fields) {
    if (OpenForWrite() == 0) {
        return -1;
    }
    CString folderUnid = m_vzFolder->FolderUNID;
    CString folderName = m_vzFolder->GetDisplayName();
    if (m_vzForm->Update(folderUnid, folderName, fields, m_currentDocument, DocumentKind) != 0) {
        m_errorMessage = m_vzForm->GetErrorMessage();
        return -1;
    }
    return 0;
}

long CVzDataSet::UpdateRTF(CVzField* field, CString& html) {
    if (OpenForWrite() == 0) {
        return -1;
    }
    CString folderUnid = m_vzFolder->FolderUNID;
    CString folderName = m_vzFolder->GetDisplayName();
    if (m_vzForm->UpdateRTF(folderUnid, folderName, field, html, m_currentDocument) != 0) {
        m_errorMessage = m_vzForm->GetErrorMessage();
        return -1;
    }
    return 0;
}

// Without a current page there is nothing to ask for, and that counts as success: 0 with the
// fields untouched. With a page, the same checks as for a write apply, and their failure gives -1.
long CVzDataSet::GetTSFieldValues(CObArray& fields) {
    if (m_currentDocument.IsEmpty()) {
        return 0;
    }
    if (OpenForWrite() == 0) {
        return -1;
    }
    CString folderUnid = m_vzFolder->FolderUNID;
    if (m_vzForm->GetTSFieldValues(folderUnid, fields, m_currentDocument) != 0) {
        m_errorMessage = m_vzForm->GetErrorMessage();
        return -1;
    }
    return 0;
}

int CVzDataSet::Delete() {
    return 1;
}

// Deletes the current page together with all its responses. When a deletion fails midway, the page
// and the responses not yet reached remain while those already deleted stay deleted; calling again
// reads the remaining responses anew and goes on from there. Read-only forms and an empty current
// page are refused with -1 before anything is touched.
long CVzDataSet::DeleteCurrentDoc() {
    if (m_vzForm == nullptr) {
        m_errorMessage = "The data set has no form";
        return -1;
    }
    if (m_vzForm->IsReadOnlyForm() == 1) {
        m_errorMessage.Format("delete on form [%s] is not supported",
                              static_cast<const char*>(m_vzForm->GetDisplayName()));
        return -1;
    }
    if (m_currentDocument.IsEmpty()) {
        m_errorMessage = "There is no current page to delete";
        return -1;
    }
    CString text;
    const int result = VzCatching(text, -1, [&]() -> int {
        return VzWithThrowMode(0, [&]() -> int {
            QzDocumentArray responses;
            QzStatus status = m_currentDocument.IsOpen() ? 0 : m_currentDocument.Open(0);
            if (status == 0) {
                status = m_currentDocument.GetAllResponses(&responses);
                // Closed whether or not the list could be read; the closed handle is still what
                // DeleteDocument gets for the page at the end.
                m_currentDocument.Close();
            }
            if (status != 0) {
                // Deleting the page alone would orphan its responses.
                text = "The responses of the page cannot be read, nothing was deleted: " +
                       VzStatusText(status);
                return -1;
            }
            // Parents come before their children in the list: delete from the
            // end, so that a failure never leaves a response without parent.
            for (DWORD i = responses.GetCount(); i > 0; --i) {
                QzDocument response = responses.Get(i - 1);
                if ((status = m_placeDatabase.DeleteDocument(response)) != 0) {
                    text = "A response of the page cannot be deleted: " + VzStatusText(status);
                    return -1;
                }
            }
            if ((status = m_placeDatabase.DeleteDocument(m_currentDocument)) != 0) {
                text = VzStatusText(status);
                return -1;
            }
            return 0;
        });
    });
    if (result != 0) {
        m_errorMessage = text;
    }
    return result;
}

// Makes `page` a child of `parent`. Beside the client's own response link it stores the page type
// and the parent's id and empties h_FolderUNID, which is why FolderNameOfPage has to climb to a
// parent for the folder of such a page. Throwing is on, so a step that fails ends the sequence
// before Save and the stored page stays as it was.
long CVzDataSet::MakeResponse(QzDocument& parent, QzDocument& page) {
    CString text;
    const long result = VzWithThrowMode(1, [&]() -> long {
        const int made = VzCatching(text, -1, [&]() -> int {
            if (!page.IsOpen()) {
                page.Open(0);
            }
            page.MakeResponse(parent);
            QzUniversalID parentId;
            parent.GetUniversalID(&parentId);
            const DWORD flags = 8;
            // The type comes from m_pageType, so SetPageType has to be called before. Only
            // VZ_PAGE_REVISION is stored as a revision; any other value, the unset one included,
            // becomes a response.
            page.CreateItem("h_PageType",
                            QzText(m_pageType == VZ_PAGE_REVISION ? "h_Revision" : "h_Response"),
                            flags, QZ_ITEM_OPTION_REPLACE);
            page.CreateItem("h_SetParentUnid", QzText(parentId.GetText().c_str()), flags,
                            QZ_ITEM_OPTION_REPLACE);
            page.CreateItem("h_FolderUNID", QzText(""), flags, QZ_ITEM_OPTION_REPLACE);
            page.Save(0);
            return 0;
        });
        return made;
    });
    if (result != 0) {
        m_errorMessage = text;
    }
    return result;
}

// Compares the key with Computed_Key first and, only when no page has it, with the document's own
// id as text, so a caller may pass either. When several pages share a key, the first hit is taken.
// 1 sets `parent`; with 0 it is left as the caller passed it.
int CVzDataSet::FindParent(CString& key, QzDocument& parent) {
    CString text;
    const int found = VzCatching(text, 0, [&]() -> int {
        QzSetThrowAllErrorsGlobal(1);
        const CString literal = VzFormulaString(key);
        const char* const subjects[] = {"Computed_Key", "@Text(@DocumentUniqueID)"};
        for (const char* subject : subjects) {
            QzSearchOptions options;
            options.SetNoteType(1);
            QzDocumentArray hits;
            const CString formula = CString("(") + subject + "=" + literal + ")";
            m_placeDatabase.Search(QzFormula(formula), options, &hits);
            if (hits.GetCount() > 0) {
                parent = hits.Get(0);
                QzSetThrowAllErrorsGlobal(0);
                return 1;
            }
        }
        QzSetThrowAllErrorsGlobal(0);
        return 0;
    });
    // An unknown key is an answer and not an error: `text` is then empty and m_errorMessage keeps
    // what it had. The caller decides whether a missing parent matters.
    if (!text.IsEmpty()) {
        m_errorMessage = text;
    }
    return found;
}

// Refuses a null or read-only form before Insert can create a document. When Insert itself returns
// -1 its own error text stays; only an exception is replaced by the fixed text at the end.
// UploadVersions passes an empty parent for its first page, which Insert accepts unless the page
// type is a response or a revision.
long CVzDataSet::CreateNewVzDocument(QzDocument parent, CObArray& fields) {
    if (m_vzForm == nullptr || m_vzForm->IsReadOnlyForm() == 1) {
        m_errorMessage.Format(
            "Insert into form [%s] is not supported",
            m_vzForm != nullptr ? static_cast<const char*>(m_vzForm->GetDisplayName()) : "");
        return -1;
    }
    try {
        return Insert(fields, parent);
    } catch (QzStatusException&) {
    } catch (CException* e) {
        // An exception caught by pointer belongs to the handler, which has to free it with Delete;
        // leaving the line out would leak the object.
        e->Delete();
    }
    m_errorMessage = "Error creating revision document";
    return -1;
}

// Stores the page's own id as text in Computed_Key, the item that FindParent searches first. The
// write goes through a raw note, past the page object. `modified` changes only when the new time
// could be read from that note; if not, the result is still 1, so the caller should pass in a
// usable value.
int CVzDataSet::CreateComputedKey(QzDatetime& modified) {
    // Room for the 32 hex digits that ConvertUNIDToText writes and the closing null; the item is
    // then stored with length 32, without the null.
    char key[34];
    QzUniversalID id;
    CString text;
    const int result = VzCatching(text, 0, [&]() -> int {
        return VzWithThrowMode(0, [&]() -> int {
            QzStatus status = m_currentDocument.GetUniversalID(&id);
            if (status != 0) {
                text = VzStatusText(status);
                return 0;
            }
            ConvertUNIDToText(&id.GetUNID(), key, sizeof key);
            const QzDatabase database = m_currentDocument.GetParentDatabase();
            ScvNote raw = 0;
            WORD code = ScvNoteOpenById(database.GetDatabaseHandle(1),
                                        m_currentDocument.GetNoteID(), kRawOpenFlags, &raw);
            if (code == 0) {
                // One key item, however often the key is made.
                code = ScvItemSetText(raw, "Computed_Key", key, 32);
                if (code == 0) {
                    code = ScvNoteUpdate(raw, SCV_UPDATE_FORCE);
                }
                QzTimeDate stamp;
                if (code == 0 && ScvNoteGetInfo(raw, SCV_NOTE_MODIFIED, &stamp) == 0) {
                    modified = QzDatetime(stamp);
                }
                ScvNoteClose(raw);
            }
            if (code != 0) {
                text = VzStatusText(code);
                return 0;
            }
            // The page handle reloads what was stored, so that its next save
            // keeps the key.
            if (m_currentDocument.IsOpen()) {
                m_currentDocument.Close();
                m_currentDocument.Open(0);
            }
            return 1;
        });
    });
    if (result == 0) {
        m_errorMessage = text;
    }
    return result;
}

// Writes the four 32-bit words with the higher index first, eight hex digits each. Words 1, 2, 3
// and 4 in the order of the arguments give 00000001000000020000000300000004. The full text needs
// 33 bytes; a smaller buffer gets a shortened but terminated text, and a null id gives an empty
// one.
void CVzDataSet::ConvertUNIDToText(const UNIVERSALNOTEID_tag* id, char* buffer, DWORD length) {
    if (buffer == nullptr || length == 0) {
        return;
    }
    if (id == nullptr) {
        buffer[0] = '\0';
        return;
    }
    std::snprintf(buffer, length, "%08X%08X%08X%08X", static_cast<unsigned>(id->File[1]),
                  static_cast<unsigned>(id->File[0]), static_cast<unsigned>(id->Note[1]),
                  static_cast<unsigned>(id->Note[0]));
}

// --- Attachments and versions ---------------------------------------------------

void FormatStatusText(QzStatus status, CString& text) {
    // The text goes in as an argument, so that a percent sign inside it is not taken for a format
    // directive.
    text.Format("%s", static_cast<const char*>(VzStatusText(status)));
}

namespace {

// Appends the file time to "h_AttachmentTimes": earlier values joined with
// ";", then "," and the new time.
void AddAttachmentTime(QzDocument& page, const QzDatetime& time) {
    // The result is stored as one single text, so on later calls it comes back as one value and
    // only commas are added: t1, then t1,t2, then t1,t2,t3. A semicolon appears only when the item
    // holds a list, as with the two values t1 and t2, which become t1;t2,t3.
    CString joined;
    QzText values;
    if (page.GetItemValue("h_AttachmentTimes", &values) == 0) {
        for (DWORD i = 0; i < values.GetCount(); ++i) {
            joined += i > 0 ? ";" : "";
            joined += values.GetText(i);
        }
        if (!joined.IsEmpty()) {
            joined += ",";
        }
    }
    joined += time.GetText().c_str();
    page.CreateItem("h_AttachmentTimes", QzText(joined), 8, QZ_ITEM_OPTION_REPLACE);
}

// Attaches the file with the mode off, so that a refused file is an answer
// and not an abort; the file time goes to "h_AttachmentTimes".
QzStatus AttachOne(QzDocument& page, const CString& path, const CString& name) {
    return VzWithThrowMode(0, [&]() -> QzStatus {
        QzAttachment attachment;
        QzStatus status = page.CreateAttachment(path, name, 0, &attachment);
        if (status == 0) {
            AddAttachmentTime(page, attachment.GetFileModified());
        }
        return status;
    });
}

void MarkFailed(CVXAttach* attachment, const CString& text) {
    attachment->UploadFailed(1);
    attachment->SetErrorMessage(text);
}

// The name of a version: its name before "$<number>", else the file name of
// its path before that marker.
CString VersionName(CVXAttach* version) {
    // For version 2 the marker is $2: the name report.doc$2 has it at position 10 and gives
    // report.doc. A name without the marker, or one that begins with it, falls back to the path,
    // where C:\tmp\plan.doc$2 gives plan.doc. A path without any slash is used whole, because -1 +
    // 1 starts the cut at 0.
    const CString marker = "$" + version->GetVersionNumber();
    const CString name = version->GetAttachName();
    const int at = name.Find(marker);
    if (at > 0) {
        return name.Left(at);
    }
    const CString path = version->GetAttachPath();
    const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    CString file = path.Mid(slash + 1);
    const int cut = file.Find(marker);
    return cut >= 0 ? file.Left(cut) : file;
}

} // namespace

// Opens the page when a fetch has closed it and does not close it again; that is left to
// CloseCurrentDocument, to the next insert or to the destructor.
void CVzDataSet::GetAttachments() {
    m_attachmentList = QzAttachmentArray();
    if (!m_currentDocument.IsOpen()) {
        m_currentDocument.Open(0);
    }
    m_currentDocument.GetAttachments(&m_attachmentList);
}

// Has to run once for each page before HasAttachments, GetAttachmentCount, GetAttachmentName and
// Detach, which look only at the count and the list left here. ReadPositionedRow sets the count
// back to 0 with each row, so that the attachments of the page before cannot be reported for the
// new one.
int CVzDataSet::FetchAttachments() {
    m_attachmentCount = 0;
    // Reset, so that a page without the item does not report the last one's.
    m_importedOrgFileName.Empty();
    return VzCatching(m_errorMessage, 0, [&]() -> int {
        GetAttachments();
        m_attachmentCount = static_cast<int>(m_attachmentList.GetCount());
        if (ImportedPageFlag != 0 && m_vzForm != nullptr) {
            if (m_vzForm->GetDisplayName() == "Imported Page") {
                CString file;
                if (VzFirstText(m_currentDocument, "h_HTMLImportOriginalFile", file) == 1) {
                    // A forward slash is looked for first, a backslash only when there is none.
                    // C:\in\a.htm gives a.htm; for a bare file name both searches return -1 and
                    // Mid(0) keeps it whole.
                    int cut = file.ReverseFind('/');
                    if (cut < 0) {
                        cut = file.ReverseFind('\\');
                    }
                    m_importedOrgFileName = file.Mid(cut + 1);
                }
            } else if (m_attachmentCount > 0) {
                // The other imported forms do not use the item above: their first attachment is
                // taken as the original file.
                m_importedOrgFileName = m_attachmentList.Get(0).GetAttachmentName().c_str();
            }
        }
        return 1;
    });
}

int CVzDataSet::HasAttachments() {
    return m_attachmentCount != 0 ? 1 : 0;
}

int CVzDataSet::GetAttachmentName(int index, CString& name) {
    if (index < 0 || index >= m_attachmentCount) {
        return 0;
    }
    name = m_attachmentList.Get(static_cast<DWORD>(index)).GetAttachmentName().c_str();
    return 1;
}

int CVzDataSet::GetAttachmentCount() {
    return m_attachmentCount;
}

// The index counts from 0 in the list of the last FetchAttachments. Throwing is off for the
// client's call, so that a path that cannot be written comes back as a status and its text instead
// of as an exception.
int CVzDataSet::Detach(int index, CString path) {
    if (index < 0 || index >= m_attachmentCount) {
        m_errorMessage.Format("No attachment number %d on the page", index);
        return 0;
    }
    const QzStatus status = VzWithThrowMode(
        0, [&]() { return m_attachmentList.Get(static_cast<DWORD>(index)).Detach(path); });
    if (status != 0) {
        FormatStatusText(status, m_errorMessage);
        return 0;
    }
    return 1;
}

// Replaces all attachments of the current page by the given files in two passes. The first
// attaches every file and saves the page once, or changes nothing that is stored; the second
// uploads the versions and deletes the source files. When the first pass fails, the refused
// attachments carry their reasons, the files stay on disk and the result is -1.
long CVzDataSet::AttachFile(CObArray& attachments, CObArray& fields, int versions) {
    QzSetThrowAllErrorsGlobal(1);
    QzDocument page = GetCurrentDocument();
    if (page.IsEmpty()) {
        m_errorMessage = "Error creating attachments: there is no current page";
        return -1;
    }
    // Declared outside the block that may be interrupted, so that the error text below can name
    // the file that was being handled at that moment.
    CString name;
    CString path;
    int failed = 0;
    CString text;
    const int stored = VzCatching(text, 0, [&]() -> int {
        if (!page.IsOpen()) {
            page.Open(0);
        }
        // The old attachments disappear only from the open page at this point. Until Save runs,
        // the stored page still has them, and that is what lets DropChanges undo a partly done
        // replacement.
        if (page.HasAttachments()) {
            QzAttachmentArray existing;
            page.GetAttachments(&existing);
            for (DWORD i = 0; i < existing.GetCount(); ++i) {
                page.DeleteAttachment(existing.Get(i).GetAttachmentName().c_str());
            }
        }
        for (int i = 0; i < attachments.GetSize(); ++i) {
            auto* attachment = static_cast<CVXAttach*>(attachments[i]);
            if (attachment == nullptr) {
                continue;
            }
            path = attachment->GetAttachPath();
            name = attachment->GetAttachName().IsEmpty() ? path : attachment->GetAttachName();
            const QzStatus status = AttachOne(page, path, name);
            if (status != 0) {
                CString reason;
                FormatStatusText(status, reason);
                MarkFailed(attachment, reason);
                ++failed;
            }
        }
        // Checked after the loop and not inside it: all files are tried, so that each refused one
        // gets its own reason, but a single refusal is enough to skip Save.
        if (failed != 0) {
            return 0;
        }
        page.Save(0);
        return 1;
    });
    if (stored == 0) {
        // The page keeps its attachments as stored; the caller keeps its files.
        DropChanges(page);
        if (failed != 0) {
            m_errorMessage.Format("Error creating attachments: %d of %d files could not be stored",
                                  failed, static_cast<int>(attachments.GetSize()));
        } else {
            m_errorMessage.Format("Error creating attachment %s from path %s. %s",
                                  static_cast<const char*>(name), static_cast<const char*>(path),
                                  static_cast<const char*>(text));
        }
        return -1;
    }
    long result = 0;
    for (int i = 0; i < attachments.GetSize(); ++i) {
        auto* attachment = static_cast<CVXAttach*>(attachments[i]);
        if (attachment == nullptr) {
            continue;
        }
        if (versions == 1) {
            // A failed version turns the final result into -1 without ending the loop, so the
            // remaining attachments still get their versions stored.
            if (UploadVersions(attachment, fields) != 0) {
                result = -1;
            }
        } else {
            SetPageType(VZ_PAGE_MAIN);
        }
        // The file itself was saved with the page in the first pass, so its source can go even
        // when one of its versions failed.
        DeleteFileA(attachment->GetAttachPath());
    }
    QzSetThrowAllErrorsGlobal(1);
    return result;
}

long CVzDataSet::UploadWikiVersions(CObArray& attachments, CObArray& fields) {
    return AttachFile(attachments, fields, 1);
}

// Stores each version as a page of its own and links them: `previous` is the last stored page that
// is no draft and becomes the parent of the next one. At the end the main page is made a child of
// the last such page. For versions v1, v2 as a draft and v3, both v2 and v3 hang below v1, and the
// main page below v3.
long CVzDataSet::UploadVersions(CVXAttach* attachment, CObArray& fields) {
    QzSetThrowAllErrorsGlobal(1);
    // Remembered before the loop, because each insert makes the new version page the current one.
    QzDocument mainPage = GetCurrentDocument();
    QzDocument previous;
    long result = 0;
    bool anyFailed = false;
    const unsigned short count = attachment->GetVersionCount();
    for (unsigned short i = 0; i < count; ++i) {
        CVXAttach* version = attachment->GetVersion(i);
        if (version == nullptr) {
            continue;
        }
        const CString name = VersionName(version);
        CString text;
        const int stored = VzCatching(text, 0, [&]() -> int {
            // The first version has no parent yet, and StartPageInsert refuses a revision without
            // one, so the type is switched only when there is a page to hang it on.
            if (!previous.IsEmpty()) {
                SetPageType(VZ_PAGE_REVISION);
            }
            SetFieldValueOrAdd(fields, "PageBody", "h_TextInput", version->GetComment());
            result = CreateNewVzDocument(previous, fields);
            if (result != 0 || m_currentDocument.IsEmpty()) {
                text = m_errorMessage;
                return 0;
            }
            QzDocument page = m_currentDocument;
            if (!page.IsOpen()) {
                page.Open(0);
            }
            // The page may already hold an attachment of this name after the insert. It is removed
            // first so that the version's file takes its place; asking for a name that is not
            // there is an ordinary case, hence the lookup with throwing off.
            if (page.HasAttachments()) {
                QzAttachment same;
                if (VzWithThrowMode(0, [&]() { return page.GetAttachment(name, &same); }) == 0) {
                    page.DeleteAttachment(name);
                }
            }
            const QzStatus status = AttachOne(page, version->GetAttachPath(), name);
            if (status != 0) {
                FormatStatusText(status, text);
                DropChanges(page);
                return 0;
            }
            page.Save(0);
            page.Close();
            // A draft is stored but does not become a parent, so the next version and the main
            // page are linked past it.
            if (version->GetDraftFlag() == 0) {
                previous = page;
            }
            return 1;
        });
        // One failed version does not stop the others: the next is linked to the last good page.
        // The failure is marked on the attachment as a whole, and the version's file stays on disk
        // because the loop goes on before the deletion.
        if (stored == 0) {
            anyFailed = true;
            CString reason;
            reason.Format("Error creating attachment version %s of attachment %s from path %s. %s",
                          static_cast<const char*>(version->GetVersionNumber()),
                          static_cast<const char*>(name),
                          static_cast<const char*>(version->GetAttachPath()),
                          static_cast<const char*>(text));
            MarkFailed(attachment, reason);
            m_errorMessage = reason;
            continue;
        }
        DeleteFileA(version->GetAttachPath());
    }
    if (!previous.IsEmpty()) {
        if (MakeResponse(previous, mainPage) != 0) {
            MarkFailed(attachment, m_errorMessage);
            anyFailed = true;
        }
    }
    QzSetThrowAllErrorsGlobal(1);
    return anyFailed ? -1 : result;
}

// --- Fetch -------------------------------------------------------------------

bool CVzDataSet::IsItemNotFound(QzStatus status) {
    // Also true for status 0: the question it answers is whether a read may count as done. A
    // missing item is normal for a page, so ReadPositionedRow treats only the other codes as
    // failures.
    return status == 0 || status == QZ_ERR_NO_SUCH_ITEM || status == QZ_ERR_ITEM_NOT_FOUND;
}

// Moves to the next row and opens its page, leaving the outcome in m_currentStatus. In search mode
// the index is advanced here; in view mode the caller has to advance it, because index 0 means the
// entry on which the navigator stands and a higher one means a step forward. The document is
// replaced first, so a failed step does not leave the previous row's page current.
void CVzDataSet::PositionNext(int useView) {
    m_currentDocument = QzDocument();
    if (useView != 0) {
        QzVFNavigator navigator;
        QzVFEntry entry;
        m_currentStatus = m_view.GetNavigator(&navigator);
        if (m_currentStatus == 0) {
            m_currentStatus = m_resultIndex == 0 ? navigator.GetCurrent(&entry)
                                                 : navigator.Goto(QzVFNavigator::kNext, &entry);
        }
        if (m_currentStatus == 0) {
            m_currentStatus = entry.GetDocument(&m_currentDocument);
        }
    } else {
        m_currentDocument = m_searchResults.Get(static_cast<DWORD>(m_resultIndex++));
        m_currentStatus = 0;
    }
    if (m_currentStatus == 0) {
        m_currentStatus = m_currentDocument.Open(0);
    }
}

// Delivers the next matching row into `fields`. 1 means a row, 0 the end of the results, 2 a page
// that could not be reached or opened, and -1 a failed field read or formula. A row that cannot be
// read still moves the position on in search mode, so the caller may go on fetching after it.
long CVzDataSet::FetchNextItem(int useView, CObArray* fields) {
    long r = 1;
    if (HasMoreItems() == 0) {
        return 0;
    }
    const long result = VzCatching(m_errorMessage, -1, [&]() -> int {
        if (IsAccessControl()) {
            return static_cast<int>(FetchNextACLEntry(fields));
        }
        PositionNext(useView);

        // Passes over rows whose type differs from WantedDocType. In a view the index is moved on
        // by hand, while in search mode PositionNext has already done so; counting it twice would
        // skip rows.
        if (m_responseFlag != 0) {
            while (GetDocumentType(m_currentDocument) != WantedDocType) {
                CloseCurrentDocument();
                if (useView != 0) {
                    ++m_resultIndex;
                }
                if (HasMoreItems() == 0) {
                    r = 0;
                    break;
                }
                PositionNext(useView);
            }
        }

        // A search has applied the filter already, a view has not, so each view row is evaluated
        // here. The type is tested again because stepping on for the filter can land on a row of
        // the wrong type. The results -1 and 2 end the fetch, while a formula that merely does not
        // match leads to the next row.
        if (useView != 0 && m_evalPredicateFlag != 0 && r == 1) {
            for (;;) {
                int truth = 0;
                const long e = EvaluateFormula(FilterFormula, truth);
                if (truth != 0 && e == 1 &&
                    (m_responseFlag == 0 || GetDocumentType(m_currentDocument) == WantedDocType)) {
                    break;
                }
                if (e == -1 || e == 2) {
                    return static_cast<int>(e);
                }
                ++m_resultIndex;
                if (HasMoreItems() == 0) {
                    r = 0;
                    break;
                }
                PositionNext(useView);
            }
        }

        if (useView != 0 && HasMoreItems() == 1) {
            if (!m_currentDocument.IsOpen() && m_currentStatus == 0) {
                m_currentStatus = m_currentDocument.Open(0);
            }
            // Counts the row just found, so that the next PositionNext steps forward: after the
            // first row the index goes from 0 to 1, and the navigator moves instead of giving the
            // same entry again.
            ++m_resultIndex;
        }
        if (r == 0) {
            return 0;
        }
        return static_cast<int>(ReadPositionedRow(fields, nullptr));
    });
    return result;
}

// Reads the page that PositionNext opened and closes it again. A given `read` callback takes the
// place of ReadField for each field. One bad field does not keep the others from being filled; it
// only makes the result -1 at the end. Null entries are skipped, and a null array still updates
// the form data of the page.
long CVzDataSet::ReadPositionedRow(CObArray* fields, const FieldReader& read) {
    m_attachmentCount = 0;
    if (m_currentStatus != 0) {
        // The previous row's values must not pass for this document's.
        m_errorMessage = VzStatusText(m_currentStatus);
        CloseCurrentDocument();
        return 2;
    }

    ReadPageForm();

    bool failed = false;
    QzStatus status = 0;
    for (int i = 0; fields != nullptr && i < fields->GetSize(); ++i) {
        auto* field = static_cast<CVzField*>(fields->GetAt(i));
        if (field == nullptr) {
            continue;
        }
        if (read) {
            // The callback stands on the left of the || on purpose of order: the other way round,
            // one earlier failure would keep it from being called for the remaining fields.
            failed = !read(*fields, i, status) || failed;
        } else {
            ReadField(field, status);
        }
        if (!IsItemNotFound(status)) {
            m_errorMessage = VzStatusText(status);
            failed = true;
        }
    }
    CloseCurrentDocument();
    return failed ? -1 : 1;
}

void CVzDataSet::ReadPageForm() {
    // Every page starts from the data set's own form, so a page without
    // "h_Form" does not describe the previous one.
    if (m_vzForm != nullptr) {
        m_formDisplayName = m_vzForm->GetDisplayName();
        ImportedPageFlag = m_vzForm->ImportedFormFlag != 0 ? 1 : 0;
    }
    CString systemName;
    CTessaly* place = Place();
    // The form named by the page itself takes precedence over the data set's own, which matters in
    // an index folder where rows of many forms are mixed. A system name the place does not know
    // gives an empty display name, and the flag becomes 0.
    if (VzFirstText(m_currentDocument, "h_Form", systemName) == 1 && place != nullptr) {
        place->GetFormDisplayName(systemName, m_formDisplayName);
        ImportedPageFlag = IsImportedFormName(m_formDisplayName) ? 1 : 0;
    }
}

// Lists the types whose value goes to TextValue through ReadTextField. A type that is neither
// listed here nor has its own case in ReadField is delivered as a raw item in ItemValue.
bool CVzDataSet::UsesTextRules(const CVzField* field) {
    switch (CVzField::GetEnumFieldType(field->GetFieldType())) {
    case VZ_FIELD_NAMEPOPUP:
    case VZ_FIELD_SERIAL:
    case VZ_FIELD_SUBJECT:
    case VZ_FIELD_TEXTINPUT:
    case VZ_FIELD_TEXTAREA:
    case VZ_FIELD_TEXTPOPUP:
    case VZ_FIELD_HTML:
        return true;
    default:
        return false;
    }
}

// Null when there is no folder or when its parent is not a CTessaly; ReadPageForm and
// FolderNameOfPage test for that before they ask for a name.
CTessaly* CVzDataSet::Place() const {
    return m_vzFolder != nullptr ? dynamic_cast<CTessaly*>(m_vzFolder->GetParent()) : nullptr;
}

void CVzDataSet::ReadField(CVzField* field, QzStatus& status) {
    // The caller's field objects are used for row after row, so the marks of the last page's
    // parent have to go before "$REF" may set them again.
    field->HasParentFlag = 0;
    field->ParentKeyFlag = 0;
    const CString name = field->GetInternalName();
    switch (CVzField::GetEnumFieldType(field->GetFieldType())) {
    case VZ_FIELD_DATECONTROL:
    case VZ_FIELD_TIMECONTROL:
        field->DateListValue.Clear();
        status = m_currentDocument.GetItemValue(name, &field->DateListValue);
        // Present but empty, or missing: an empty date-time, never the previous row's.
        if (status == 0 && field->DateListValue.GetCount() > 0) {
            field->DateValue = field->DateListValue.Get(0);
        } else {
            field->DateValue = QzDatetime();
        }
        break;
    case VZ_FIELD_DOCAUTHOR:
        field->TextValue.SetText(m_currentDocument.GetAuthor());
        break;
    case VZ_FIELD_DOCCREATED:
        field->DateValue = m_currentDocument.GetCreated();
        break;
    case VZ_FIELD_DOCMODIFIED:
        field->DateValue = m_currentDocument.GetLastModified();
        break;
    case VZ_FIELD_DOCSIZE:
        field->NumberValue = static_cast<int>(m_currentDocument.GetSize());
        break;
    case VZ_FIELD_NUMBER: {
        // Only the first number of a list counts. The value is set to 0 beforehand, so that a
        // missing or empty item does not show the previous row's number.
        field->NumberValue = 0;
        QzNumbers numbers;
        status = m_currentDocument.GetItemValue(name, &numbers);
        if (status == 0 && numbers.GetCount() > 0) {
            field->NumberValue = static_cast<int>(numbers.Get(0));
        }
        break;
    }
    case VZ_FIELD_RICHTEXT:
    // Nothing is read for these two types; their content is exported into a file by GetRTF.
    case VZ_FIELD_STATIC:
        break;
    default:
        if (UsesTextRules(field)) {
            ReadTextField(field, status);
            break;
        }
        field->ItemValue = QzItem();
        status = m_currentDocument.GetItem(name, &field->ItemValue);
        break;
    }
}

// Chooses by the field's internal name. Names such as $Folder, $Form or @NoteID stand for values
// that are worked out here, and only the last branch reads an ordinary item. The text is cleared
// first, so a branch that finds nothing leaves it empty instead of keeping the previous row's.
void CVzDataSet::ReadTextField(CVzField* field, QzStatus& status) {
    const CString name = field->GetInternalName();
    field->TextValue.SetText("");
    if (name == "Computed_Key" || name == "Computed_UNID") {
        field->TextListValue.Clear();
        status = m_currentDocument.GetItemValue(name, &field->TextListValue);
        if (status == 0) {
            field->TextValue.SetText(field->TextListValue.GetText(0));
        }
        // Without a stored key the field gets the page's id in DocumentUnid and an empty
        // FieldValue. That id is the one from which CreateComputedKey would make the key, so the
        // page can still be identified.
        if (field->TextValue.GetLength() == 0) {
            m_currentDocument.GetUniversalID(&field->DocumentUnid);
            field->FieldValue = "";
        } else {
            field->FieldValue = field->TextValue.GetText();
        }
    } else if (name == "UNID") {
        status = m_currentDocument.GetUniversalID(&field->DocumentUnid);
    } else if (name == "$REF") {
        UNIVERSALNOTEID_tag parentId;
        if (m_currentDocument.IsResponse() && Get$REF(&parentId) == 1) {
            field->ParentUnid.SetUNID(parentId);
            // HasParentFlag tells only that the page refers to a parent. ParentKeyFlag is set when
            // that parent could also be opened and has a key that is not empty, which is then in
            // TextValue. With the first flag alone, ParentUnid is all that identifies the parent.
            field->HasParentFlag = 1;
            QzDocument parent;
            QzDatabase database = m_currentDocument.GetParentDatabase();
            if (database.GetDocumentByUNID(field->ParentUnid, &parent) == 0 &&
                parent.Open(0) == 0) {
                CString key;
                if (VzFirstText(parent, "Computed_Key", key) == 1) {
                    field->TextValue.SetText(static_cast<const char*>(key));
                    field->ParentKeyFlag = key.IsEmpty() ? 0 : 1;
                }
                parent.Close();
            }
        }
    } else if (name == "DocType") {
        field->TextValue.SetText(static_cast<const char*>(GetDocumentType(m_currentDocument)));
    } else if (name == "h_Authors" || name == "h_Readers" || name == "h_Members") {
        field->TextListValue.Clear();
        status = m_currentDocument.GetItemValue(name, &field->TextListValue);
        field->TextValue.SetText(static_cast<const char*>(Join(field->TextListValue, ",")));
    } else if (name == "h_Groups") {
        CStringArray groups;
        GetACLGroups(groups);
        CString joined;
        for (int i = 0; i < groups.GetSize(); ++i) {
            if (i > 0) {
                joined += ",";
            }
            joined += groups[i];
        }
        field->TextValue.SetText(static_cast<const char*>(joined));
    } else if (name == kSubsetDbName) {
        field->TextValue.SetText(m_placeDatabase.GetFilename());
    } else if (name == "@DBTitle") {
        field->TextValue.SetText(m_placeDatabase.GetTitle());
    } else if (name == "$ZQ_DBReplicaID") {
        DWORD replica[2] = {0, 0};
        status = m_placeDatabase.GetReplicaID(replica);
        CString text;
        // The second word is printed first: the pair 1, 2 gives 00000002:00000001.
        text.Format("%08X:%08X", static_cast<unsigned>(replica[1]),
                    static_cast<unsigned>(replica[0]));
        field->TextValue.SetText(static_cast<const char*>(text));
    } else if (name == "$ZQ_CorvaleServer") {
        field->TextValue.SetText(m_placeDatabase.GetServer());
    } else if (name == "@NoteID") {
        field->NoteID = static_cast<int>(m_currentDocument.GetNoteID());
        CString text;
        // Eight hex digits, padded with zeros: the id 0x8F6 gives NT000008F6.
        text.Format("NT%08X", static_cast<unsigned>(field->NoteID));
        field->TextValue.SetText(static_cast<const char*>(text));
    } else if (name == "$Folder") {
        field->TextValue.SetText(static_cast<const char*>(FolderNameOfPage()));
    } else if (name == "$Form") {
        field->TextValue.SetText(static_cast<const char*>(m_formDisplayName));
    } else if (name == "FOLDERPATH") {
        // Filled by the version-8 fetch.
    } else {
        // TextListValue keeps the whole list, TextValue only its first entry. When the item is
        // missing, the text stays empty and the status tells the caller, who lets that pass.
        field->TextListValue.Clear();
        status = m_currentDocument.GetItemValue(name, &field->TextListValue);
        if (status == 0) {
            field->TextValue.SetText(field->TextListValue.GetText(0));
        }
    }
}

CString CVzDataSet::FolderNameOfPage() {
    CString systemName;
    VzFirstText(m_currentDocument, "h_SystemName", systemName);
    const bool allPages = m_vzForm != nullptr && m_vzForm->AllPagesFlag != 0;
    // Outside an index folder and an all-pages form each row belongs to the data set's folder, so
    // its name is the answer. Otherwise the key is looked for in this order: the page's own
    // h_FolderUNID, that of the nearest parent that has one, a fixed key by form name, and a fixed
    // key for pages with an h_SystemName. A page that fits none gets an empty name.
    if (!allPages && m_indexFolderFlag == 0) {
        return m_vzFolder != nullptr ? m_vzFolder->GetDisplayName() : CString();
    }
    CString folderUnid;
    VzFirstText(m_currentDocument, "h_FolderUNID", folderUnid);
    if (folderUnid.IsEmpty()) {
        GetRevisionFolderUNID(m_currentDocument, folderUnid);
    }
    CString key;
    if (!folderUnid.IsEmpty()) {
        // The form names below are those of the current page only after ReadPageForm has run,
        // which is why ReadPositionedRow calls it before it reads the fields.
        key = folderUnid;
    } else if (m_formDisplayName == "Calendar Page") {
        key = "h_Calendar";
    } else if (m_formDisplayName == "Task Page") {
        key = "h_TaskList";
    } else if (!systemName.IsEmpty()) {
        key = kDiscussionFolderKey;
    } else {
        return CString();
    }
    CString name;
    if (CTessaly* place = Place()) {
        place->GetFolderName(key, name);
    }
    return name;
}

long CVzDataSet::FetchNextACLEntry(CObArray* fields) {
    return VzCatching(m_errorMessage, 0, [&]() -> int {
        // The range was checked by HasMoreItems in FetchNextItem. The index moves on before the
        // fields are filled, so an entry that throws is not met again by the next call.
        m_currentACLEntry = m_aclEntries.Get(static_cast<DWORD>(m_resultIndex++));
        for (int i = 0; fields != nullptr && i < fields->GetSize(); ++i) {
            auto* field = static_cast<CVzField*>(fields->GetAt(i));
            if (field == nullptr) {
                continue;
            }
            const CString name = field->GetInternalName();
            const ::VzFieldType type = CVzField::GetEnumFieldType(field->GetFieldType());
            // The names and levels go only into text-input fields and the rights only into number
            // fields, matched by name without regard to case. A field that fits neither keeps the
            // value it had.
            if (type == VZ_FIELD_TEXTINPUT) {
                CString text;
                if (name.CompareNoCase("EntryName") == 0) {
                    text = m_currentACLEntry.GetName().c_str();
                } else if (name.CompareNoCase("UserType") == 0) {
                    text = GetStringValue(1, m_currentACLEntry.GetUserType());
                } else if (name.CompareNoCase("AccessLevel") == 0) {
                    text = GetStringValue(2, m_currentACLEntry.GetAccessLevel());
                } else if (name.CompareNoCase("Roles") == 0) {
                    text = Join(m_currentACLEntry.GetRoles(), ";");
                } else {
                    continue;
                }
                field->TextValue.SetText(static_cast<const char*>(text));
            } else if (type == VZ_FIELD_NUMBER) {
                const QzACLEntry& e = m_currentACLEntry;
                const struct {
                    const char* name;
                    int value;
                } rights[] = {
                    {"CanCreateDocuments", e.CanCreateDocuments()},
                    {"CanCreatePersonalAgents", e.CanCreatePersonalAgents()},
                    {"CanCreateOrvaneScript", e.CanCreateOrvaneScript()},
                    {"CanCreatePersonalFolders", e.CanCreatePersonalFolders()},
                    {"CanCreateSharedFolders", e.CanCreateSharedFolders()},
                    {"CanDeleteDocuments", e.CanDeleteDocuments()},
                    {"CanReadPublicDocuments", e.CanReadPublicDocuments()},
                    {"CanWritePublicDocuments", e.CanWritePublicDocuments()},
                };
                for (const auto& right : rights) {
                    if (name.CompareNoCase(right.name) == 0) {
                        field->NumberValue = right.value;
                        break;
                    }
                }
            }
        }
        return 1;
    });
}

CString CVzDataSet::GetStringValue(int kind, int value) {
    static const char* const kUserTypes[] = {"Person",        "Server",       "Mixed Group",
                                             "Persons Group", "Server Group", "Unspecified"};
    static const char* const kAccessLevels[] = {"No Access", "Depositor Access", "Reader", "Author",
                                                "Editor",    "Designer",         "Manager"};
    // As unsigned, a negative value becomes a very large index, so one comparison covers both
    // ends. Kind 2 with value 3 gives Author, with 7 or -1 unknown access. The order of the tables
    // is the numbering and must not be changed.
    const auto index = static_cast<unsigned>(value);
    if (kind == 1) {
        return index < 6 ? CString(kUserTypes[index]) : CString("unknown");
    }
    if (kind == 2) {
        return index < 7 ? CString(kAccessLevels[index]) : CString("unknown access");
    }
    return CString();
}

// Lists the place's groups that have the current page's h_SystemName among their members, compared
// exactly. The loop is bounded by MemberCount and by the size of the array, so a record in which
// the two differ is not read past its end. A member entered twice in a group adds that group
// twice.
void CVzDataSet::GetACLGroups(CStringArray& groups) {
    groups.RemoveAll();
    CString systemName;
    VzFirstText(m_currentDocument, "h_SystemName", systemName);
    if (m_vzFolder == nullptr) {
        return;
    }
    CPtrArray& records = m_vzFolder->GetGroupRecords();
    for (int i = 0; i < records.GetSize(); ++i) {
        auto* group = static_cast<VzGroupInfo*>(records[i]);
        if (group == nullptr) {
            continue;
        }
        for (int m = 0; m < group->MemberCount && m < group->MemberNames.GetSize(); ++m) {
            if (group->MemberNames[m] == systemName) {
                groups.Add(group->Name);
            }
        }
    }
}

// Tells the depth of a page: "0" for a main page, "1" for a response to a main page, "2" for a
// response to another response, however deep it lies. When the parent cannot be found or opened, a
// response counts as "0". FetchNextItem compares this text with WantedDocType.
CString CVzDataSet::GetDocumentType(QzDocument& document) {
    CString type("0");
    try {
        if (!document.IsResponse()) {
            return type;
        }
        UNIVERSALNOTEID_tag parentId;
        if (Get$REF(document, &parentId) != 1) {
            return type;
        }
        QzDocument parent;
        QzDatabase database = document.GetParentDatabase();
        if (database.GetDocumentByUNID(QzUniversalID(parentId), &parent) != 0 ||
            parent.Open(0) != 0) {
            return type;
        }
        type = parent.IsResponse() ? "2" : "1";
        parent.Close();
    } catch (QzStatusException&) {
        // The answer reached so far stands.
    } catch (CException* e) {
        m_errorMessage = VzExceptionText(e);
        e->Delete();
    }
    return type;
}

int CVzDataSet::ReadRef(DWORD rawNote, UNIVERSALNOTEID_tag* out) {
    ScvBlock value;
    DWORD length = 0;
    const ScvStatus status = ScvItemFind(rawNote, "$REF", 4, nullptr, nullptr, &value, &length);
    if (status != 0) {
        SetCError(status);
        return 0;
    }
    const auto* bytes = static_cast<const BYTE*>(ScvBlockLock(value));
    int found = 0;
    // Type word, entry count, then the first 16-byte reference: a shorter
    // or empty list names no parent.
    constexpr DWORD kHeader = 4;
    // The shortest accepted item has 4 + 16 = 20 bytes. The count is read at offset 2, behind the
    // type word, and further references after the first are ignored.
    if (bytes != nullptr && length >= kHeader + sizeof(UNIVERSALNOTEID_tag)) {
        WORD count = 0;
        // Copied out and not read through a cast pointer, since nothing guarantees that the locked
        // bytes are aligned for the target type.
        std::memcpy(&count, bytes + 2, sizeof count);
        if (count >= 1 && out != nullptr) {
            BYTE raw[16];
            std::memcpy(raw, bytes + kHeader, sizeof raw);
            *out = QzUniversalID::FromBytes(raw).GetUNID();
            found = 1;
        }
    }
    ScvBlockUnlock(value);
    return found;
}

int CVzDataSet::Get$REF(UNIVERSALNOTEID_tag* out) {
    void* note = nullptr;
    if (OpenCurrentVzNote(note) != 1) {
        return 0;
    }
    const int found = ReadRef(ToHandle(note), out);
    CloseCurrentVzNote(note);
    return found;
}

// The same reading for a document that need not be the current page; m_currentDocument stays
// untouched. The raw handle is opened for this call alone and has to be closed whatever was found.
// 0 covers a page without a reference as well as one that could not be opened.
int CVzDataSet::Get$REF(const QzDocument& document, UNIVERSALNOTEID_tag* out) {
    void* note = nullptr;
    if (OpenVzNote(document, note) != 1) {
        return 0;
    }
    const int found = ReadRef(ToHandle(note), out);
    ScvNoteClose(ToHandle(note));
    return found;
}

// `parent` is handed out without being opened, so the caller has to open and close it. Page
// without reference, missing parent and client exceptions all give 0, and m_errorMessage gets no
// text for the last two from here.
int CVzDataSet::GetParentDoc(const QzDocument& document, QzDocument& parent) {
    try {
        UNIVERSALNOTEID_tag id;
        if (Get$REF(document, &id) != 1) {
            return 0;
        }
        QzDatabase database = document.GetParentDatabase();
        return database.GetDocumentByUNID(QzUniversalID(id), &parent) == 0 ? 1 : 0;
    } catch (QzStatusException&) {
    } catch (CException* e) {
        e->Delete();
    }
    return 0;
}

// Climbs from parent to parent until one has a folder id. The page's own id is not looked at,
// since FolderNameOfPage has tried it before. The result is 1 even when nothing was found, so
// callers have to test `folderUnid` for being empty; kMaxParentDepth limits the climb in any case.
int CVzDataSet::GetRevisionFolderUNID(const QzDocument& document, CString& folderUnid) {
    folderUnid = "";
    QzDocument current = document;
    // The starting page is in the set from the beginning, so a chain from A to B and back to A
    // stops when A turns up again.
    std::set<DWORD> seen{current.GetNoteID()};
    for (int depth = 0; depth < kMaxParentDepth; ++depth) {
        QzDocument parent;
        if (GetParentDoc(current, parent) != 1) {
            break;
        }
        // A "$REF" cycle in a damaged database must end the walk.
        if (!seen.insert(parent.GetNoteID()).second) {
            break;
        }
        try {
            if (parent.Open(0) == 0) {
                VzFirstText(parent, "h_FolderUNID", folderUnid);
                parent.Close();
            }
        } catch (QzStatusException&) {
            break;
        }
        if (!folderUnid.IsEmpty()) {
            break;
        }
        current = parent;
    }
    return 1;
}

int CVzDataSet::OpenCurrentDocument() {
    if (m_currentDocument.IsOpen()) {
        return 1;
    }
    return VzCatching(m_errorMessage, 0,
                      [&]() -> int { return m_currentDocument.Open(0) == 0 ? 1 : 0; });
}

// A failure to close leaves only a text behind and the result is 1 all the same: the values of the
// row are already in the fields, and the fetch must not lose them over it.
int CVzDataSet::CloseCurrentDocument() {
    try {
        if (m_currentDocument.IsOpen()) {
            m_currentDocument.Close();
        }
    } catch (QzStatusException& e) {
        m_errorMessage = VzStatusText(e.GetStatus());
    }
    return 1;
}

int CVzDataSet::ConvertToLocalTime(QzDatetime& value) {
    // Only a value with both a date and a time names a moment that can be moved to another zone; a
    // bare date could otherwise slip to the day before.
    if (!value.HasDate() || !value.HasTime()) {
        return 1;
    }
    // The client keeps one set of international settings per process.
    QzScrivaSession client;
    QzInternational settings;
    client.GetInternational(&settings);
    const QzDatetime now = QzDatetime::Now();
    value.AdjustToTimeZone(settings);
    QzDatetime nowHere = now;
    nowHere.AdjustToTimeZone(settings);
    // With the option on 1, a daylight-saving value is set back by one hour while local time
    // itself is not on daylight saving. Seen in winter, a July value that came out as 15:00
    // becomes 14:00; seen in summer it stays 15:00.
    if (value.IsDaylightSaving() && m_adjustTZOption == 1 && !nowHere.IsDaylightSaving()) {
        value.AdjustHour(-1);
    }
    return 1;
}

// --- Formula evaluation on the current note --------------------------------------

int CVzDataSet::OpenCurrentVzNote(void*& note) {
    // On 1 the caller owns the raw handle in `note` and has to give it to CloseCurrentVzNote. On 0
    // the pointer is left alone, so callers start it with null.
    return VzCatching(m_errorMessage, 0, [&]() -> int {
        if (OpenCurrentDocument() != 1) {
            return 0;
        }
        // Members and groups live in the contacts database: open the note in
        // the document's own database.
        const QzDatabase database = m_currentDocument.GetParentDatabase();
        ScvNote raw = 0;
        if (ScvNoteOpenById(database.GetDatabaseHandle(1), m_currentDocument.GetNoteID(),
                            kRawOpenFlags, &raw) != 0) {
            return 0;
        }
        note = ToPointer(raw);
        return 1;
    });
}

// Accepts null and clears the pointer afterwards, so the catch branches of EvaluateFormula may
// call it without knowing how far the opening got.
int CVzDataSet::CloseCurrentVzNote(void*& note) {
    if (note != nullptr) {
        ScvNoteClose(ToHandle(note));
        note = nullptr;
    }
    return 1;
}

int CVzDataSet::OpenVzNote(QzDocument document, void*& note) {
    // Throwing is on inside this method and off when it returns, so a caller that wants it on
    // afterwards has to switch it on again. On 1 the caller closes the handle with ScvNoteClose.
    ThrowAllScope throwAll;
    try {
        if (!document.IsOpen() && document.Open(0) != 0) {
            return 0;
        }
        const QzDatabase database = document.GetParentDatabase();
        ScvNote raw = 0;
        if (ScvNoteOpenById(database.GetDatabaseHandle(1), document.GetNoteID(), kRawOpenFlags,
                            &raw) != 0) {
            return 0;
        }
        note = ToPointer(raw);
        return 1;
    } catch (QzStatusException&) {
    } catch (CException* e) {
        e->Delete();
    }
    return 0;
}

// On success the caller owns `compiled` and frees it with ScvMemFree. On failure it is 0, also
// when the compiler had already handed out memory, so there is nothing left to free.
ScvStatus CVzDataSet::CompileFormula(const CString& formula, DWORD& compiled) {
    compiled = 0;
    // The compiler takes 16-bit lengths; a cut formula would select something else.
    if (formula.GetLength() > 0xFFFF) {
        return QzErrorNumber(QZ_ERR_INVALID_ARG);
    }
    WORD formulaLength = 0;
    ScvStatus compileError = 0;
    WORD line = 0;
    WORD column = 0;
    WORD offset = 0;
    WORD length = 0;
    const ScvStatus status =
        ScvFormulaCompile(nullptr, 0, formula, static_cast<WORD>(formula.GetLength()), &compiled,
                          &formulaLength, &compileError, &line, &column, &offset, &length);
    if (status != 0 && compiled != 0) {
        ScvMemFree(compiled);
        compiled = 0;
    }
    return status;
}

// Tests the current page against a formula. 1 means that it was evaluated and `truth` holds the
// answer; 2 that the note could not be opened or the client threw a status; -1 that the formula
// did not compile or another exception came. A failure while computing still returns 1 and leaves
// its text in m_evaluationStatusText.
long CVzDataSet::EvaluateFormula(const CString& formula, int& truth) {
    truth = 0;
    m_evaluationStatusText = "";
    long result = 1;
    ThrowAllScope throwAll;
    void* note = nullptr;
    try {
        if (OpenCurrentVzNote(note) != 1) {
            return 2;
        }
        // The formula lives in a member and not in a local variable: whichever way this call ends,
        // the next call or the destructor frees it. It is compiled anew for each row.
        if (m_compiledFormula != 0) {
            ScvMemFree(m_compiledFormula);
            m_compiledFormula = 0;
        }
        ScvStatus status = CompileFormula(formula, m_compiledFormula);
        if (status != 0) {
            SetCError(status);
            result = -1;
        }
        if (result == 1) {
            void* locked = ScvMemLock(m_compiledFormula);
            ScvCompute compute = 0;
            status = ScvComputeStart(0, locked, &compute);
            if (status == 0) {
                BOOL matches = 0;
                BOOL modified = 0;
                status = ScvComputeEvaluate(compute, ToHandle(note), nullptr, nullptr, &matches,
                                            &modified);
                truth = matches != 0 ? 1 : 0;
                // Stopped also after a failed evaluation. Its own status counts only when the
                // evaluation went well, so that the first error is the one reported.
                const ScvStatus stop = ScvComputeStop(compute);
                if (status == 0) {
                    status = stop;
                }
            }
            ScvMemUnlock(m_compiledFormula);
            // An evaluation that fails counts as "does not match", as in the
            // client's own selections; the text stays for whoever asks.
            if (status != 0) {
                char text[1024];
                ScvStatusText(status, text, sizeof text);
                m_evaluationStatusText = CString(kErrorPrefix) + text;
            }
        }
        CloseCurrentVzNote(note);
    } catch (QzStatusException& e) {
        CloseCurrentVzNote(note);
        m_errorMessage = VzStatusText(e.GetStatus());
        result = 2;
    } catch (CException* e) {
        CloseCurrentVzNote(note);
        m_errorMessage = VzExceptionText(e);
        e->Delete();
        result = -1;
    }
    return result;
}

long CVzDataSet::EvaluateFormula(const CString& formula, int& length, int& /*second*/,
                                 char* fieldName) {
    CVzField* field = nullptr;
    // Here the value of the formula is wanted, not a match: the first text of the result goes into
    // the named field and `length` gets the size of the whole value in bytes. The field is looked
    // up before the note is opened, so an unknown name has no handle to release. A value that is
    // no text list leaves the field as it was and still returns 1.
    if (m_form == nullptr || m_form->GetField(fieldName != nullptr ? fieldName : "", field) != 1 ||
        field == nullptr) {
        return -1;
    }
    void* note = nullptr;
    if (OpenCurrentVzNote(note) != 1) {
        return -1;
    }
    long result = -1;
    ScvFormulaHandle compiled = 0;
    ScvStatus status = CompileFormula(formula, compiled);
    if (status != 0) {
        CString detail;
        detail.Format("Formula %s", static_cast<const char*>(formula));
        SetCError(status, detail);
        CloseCurrentVzNote(note);
        return -1;
    }
    void* locked = ScvMemLock(compiled);
    ScvCompute compute = 0;
    status = ScvComputeStart(0, locked, &compute);
    if (status != 0) {
        SetCError(status);
    } else {
        ScvMem value = 0;
        WORD valueLength = 0;
        BOOL matches = 0;
        BOOL modified = 0;
        status =
            ScvComputeEvaluate(compute, ToHandle(note), &value, &valueLength, &matches, &modified);
        if (status == 0) {
            length = valueLength;
            const auto* bytes = static_cast<const BYTE*>(ScvMemLock(value));
            WORD type = 0;
            if (bytes != nullptr && valueLength >= 2) {
                std::memcpy(&type, bytes, sizeof type);
            }
            if (type == kTextListType && valueLength >= 4) {
                // Type, count, one 16-bit length per entry, then the texts:
                // the first text starts after all the lengths.
                WORD count = 0;
                std::memcpy(&count, bytes + 2, sizeof count);
                // With 3 entries the texts start at 4 + 2 * 3 = 10, and a first length of 5 then
                // needs a value of at least 15 bytes. Both lengths come from the data, so each is
                // checked before anything behind it is read.
                const DWORD textStart = 4 + 2 * static_cast<DWORD>(count);
                if (count >= 1 && valueLength >= textStart) {
                    WORD firstLength = 0;
                    std::memcpy(&firstLength, bytes + 4, sizeof firstLength);
                    if (textStart + firstLength <= valueLength) {
                        // The texts follow one another without a closing null, so the length has
                        // to be passed along.
                        field->TextValue.SetText(std::string(
                            reinterpret_cast<const char*>(bytes + textStart), firstLength));
                    }
                }
            }
            ScvMemUnlock(value);
            ScvMemFree(value);
            ScvComputeStop(compute);
            result = 1;
        } else {
            SetCError(status);
        }
    }
    ScvMemUnlock(compiled);
    ScvMemFree(compiled);
    CloseCurrentVzNote(note);
    return result;
}

long CVzDataSet::EvaluateRuleFormula(const CString& /*formula*/, int& /*result*/) {
    return 1;
}

void CVzDataSet::SetCError(WORD status) {
    SetCError(status, nullptr);
}

void CVzDataSet::SetCError(WORD status, const char* detail) {
    char message[1025] = {};
    // Only the low 14 bits of the status choose the text; the higher ones are masked off before
    // the lookup.
    const WORD messageLength = ScvStatusText(status & 0x3FFF, message, sizeof message);
    char translated[1025] = {};
    const WORD translatedLength = ScvTranslate(SCV_TRANSLATE_CLIENT_TO_NATIVE, message,
                                               messageLength, translated, sizeof translated);
    // A length that does not fit below the buffer size counts as no text at all, so nothing is
    // read past the buffer.
    std::string text(translated, translatedLength < sizeof translated ? translatedLength : 0);
    if (detail != nullptr) {
        // The message and the detail together stay within 1024 bytes.
        const std::size_t room = text.size() < 1024 ? 1024 - text.size() : 0;
        text.append(detail, std::min(std::strlen(detail), room));
    }
    SetErrorMessage(CString(kErrorPrefix) + text.c_str());
}

// --- Rich-text read -----------------------------------------------------------

WORD CVzDataSet::GetRTF(void* note, char* itemName, WORD nameLength, void* file, int& failed,
                        WORD mode, int& isHtml) {
    // Writes the item into the open file, trying MIME HTML, then MIME plain text, then the
    // document's plain text until one succeeds; mode 2 starts with the second. The outcome is in
    // `failed`, since the return value is 0 on every path, and `isHtml` tells which kind was
    // written. The third step reads m_currentDocument and not `note`, so both must stand for the
    // same page.
    failed = 0;
    isHtml = 0;
    if (itemName == nullptr || nameLength >= kMaxRichTextNameLength) {
        SetErrorMessage("The rich-text item name is missing or longer than 1023 bytes");
        failed = 1;
        return 0;
    }
    // Built from pointer and length, so `itemName` needs no closing null.
    const CString name(itemName, nameLength);
    const DWORD raw = ToHandle(note);
    try {
        int ok = 0;
        if (ScvItemFind(raw, name, nameLength, nullptr, nullptr, nullptr, nullptr) == 0) {
            CRichTextReader reader(static_cast<std::FILE*>(file));
            ok = 1;
            const bool html = mode == 0 || mode == 1 || mode == 3;
            if (html || mode == 2) {
                ok = html ? reader.GetMIMEHTML(raw, name, nameLength) : 0;
                isHtml = ok != 0 ? 1 : 0;
                // A part that could not be decoded is lost; no other kind of
                // text may stand in for it as if it had been exported.
                if (ok == 0 && reader.HasDecodingFailed() == 0) {
                    ok = reader.GetMIMEPlainText(raw, name, nameLength);
                }
                if (ok == 0 && reader.HasDecodingFailed() == 0) {
                    QzStatus status = 0;
                    ok = reader.GetPlainText(m_currentDocument, name, status);
                    if (status != 0) {
                        SetCError(static_cast<WORD>(QzErrorNumber(status)));
                    }
                }
            }
            if (ok == 0 && !reader.GetErrorMessage().IsEmpty()) {
                SetErrorMessage(reader.GetErrorMessage());
            }
        } else if (m_staticRTFDepth == 0) {
            ok = GetStaticFieldRTF(name, file, mode, isHtml);
        }
        if (ok == 0) {
            failed = 1;
        }
    } catch (QzStatusException& e) {
        m_errorMessage = VzStatusText(e.GetStatus());
        failed = 1;
    } catch (CException* e) {
        m_errorMessage = VzExceptionText(e);
        e->Delete();
        failed = 1;
    }
    return 0;
}

// Finds the definition document of a static field, puts it in the place of the current page, and
// has GetRTF export its "PageBody" into the same file. The result is 0 when the form has no static
// field of that name or no definition is found.
int CVzDataSet::GetStaticFieldRTF(const CString& itemName, void* file, WORD mode, int& isHtml) {
    CVzField* field = nullptr;
    if (m_vzForm == nullptr || m_vzForm->GetFieldByInternalName(itemName, field) != 1 ||
        field == nullptr || CVzField::GetEnumFieldType(field->GetFieldType()) != VZ_FIELD_STATIC) {
        return 0;
    }
    CString formula;
    formula.Format("h_Type=\"h_Field\" & h_ContainerUNID = \"%s\" & h_SystemName = \"%s\"",
                   static_cast<const char*>(FormulaText(m_vzForm->GetInternalName())),
                   static_cast<const char*>(FormulaText(itemName)));
    QzDocumentArray found;
    if (Query(formula, found) < 1) {
        return 0;
    }
    QzDocument definition = found.Get(0);
    if (definition.Open(0) != 0) {
        return 0;
    }
    // The definition document is current only while its body is exported;
    // the page comes back also when the export throws.
    struct Restore {
        CVzDataSet& dataSet;
        QzDocument previous;
        QzDocument& definition;
        ~Restore() {
            dataSet.m_currentDocument = previous;
            dataSet.m_staticRTFDepth = 0;
            try {
                if (definition.IsOpen()) {
                    definition.Close();
                }
            } catch (QzStatusException&) {
                // Closing drops nothing that was written.
            }
        }
    } restore{*this, m_currentDocument, definition};
    // Swapped only now that `restore` holds the page. The swap is needed because OpenCurrentVzNote
    // and the plain-text step of GetRTF both work on m_currentDocument.
    m_currentDocument = definition;
    m_staticRTFDepth = 1;

    int ok = 0;
    void* raw = nullptr;
    if (OpenCurrentVzNote(raw) == 1) {
        // An array and not a literal, because GetRTF takes a char*; the 8 passed below is the
        // length of this name without the null.
        char pageBody[] = "PageBody";
        int nestedFailed = 1;
        GetRTF(raw, pageBody, 8, file, nestedFailed, mode, isHtml);
        ok = nestedFailed == 0 ? 1 : 0;
        CloseCurrentVzNote(raw);
    }
    return ok;
}

// --- Exported operations without effect ---------------------------------------

int CVzDataSet::Upload(CString /*fileName*/) {
    return 1;
}

void CVzDataSet::Download(int /*kind*/, CString /*fileName*/) {}

void CVzDataSet::SetQueryWhereClause(CString clause) {
    m_queryWhereClause = clause;
}

int CVzDataSet::GetOperationType() const {
    return m_operationType;
}

// Emptied at the start of each match test, so the text speaks only for the row that was evaluated
// last.
CString CVzDataSet::GetEvaluationStatusText() const {
    return m_evaluationStatusText;
}

// 0 until Query has read the option from the registry; a query for access-control entries returns
// before that point and leaves it as it was.
DWORD CVzDataSet::GetAdjustTZOption() const {
    return m_adjustTZOption;
}

// Counts what Query found, before FetchNextItem passes over rows by type or filter, so fewer rows
// than this may be delivered.
int CVzDataSet::GetResultCount() const {
    return m_resultCount;
}
