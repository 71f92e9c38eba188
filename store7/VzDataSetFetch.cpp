// The data set's fetch: positioning on the next page and reading its row.

#include "VzDataSet.h"

#include <cstring>
#include <set>

#include "QzScrivaSession.h"
#include "Tessaly.h"
#include "VzDataSetInternals.h"
#include "VzField.h"
#include "VzFolder.h"
#include "VzForm.h"
#include "VzGroupInfo.h"
#include "nSCRIVA.h"

using namespace vzdataset;

namespace {

constexpr const char* kDiscussionFolderKey = "54ABCBBAEEB9929805256708001671F3";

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

bool IsImportedFormName(const CString& name) {
    return name == "Imported Page" || name == "Microsoft Excel Page" ||
           name == "Microsoft PowerPoint Page" || name == "Microsoft Word Page";
}

} // namespace

bool CVzDataSet::IsItemNotFound(QzStatus status) {
    return status == 0 || status == QZ_ERR_NO_SUCH_ITEM || status == QZ_ERR_ITEM_NOT_FOUND;
}

void CVzDataSet::PositionNext(int useView) {
    const VzThrowModeScope statuses(0); // the open's status is kept for the row
    CloseCurrentDocument();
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
    } else if (m_streamed) {
        ++m_resultIndex;
        m_currentStatus = m_searchCursor.Next(&m_currentDocument);
    } else {
        m_currentDocument = m_searchResults.Get(static_cast<DWORD>(m_resultIndex++));
        m_currentStatus = 0;
    }
    if (m_currentStatus == 0) {
        m_currentStatus = m_currentDocument.Open(0);
    }
}

bool CVzDataSet::PositionNextLive(int useView) {
    PositionNext(useView);
    while (m_currentStatus == QZ_ERR_CANNOT_OPEN) {
        CloseCurrentDocument();
        if (useView != 0) {
            ++m_resultIndex;
        }
        if (HasMoreItems() == 0) {
            return false;
        }
        PositionNext(useView);
    }
    return true;
}

long CVzDataSet::FetchNextItem(int useView, CObArray* fields) {
    long r = 1;
    if (HasMoreItems() == 0) {
        return 0;
    }
    // Items a sparse page lacks are answers, not aborts: the fetch runs with
    // statuses returned, whatever mode the caller was in.
    const VzThrowModeScope statuses(0);
    const long result = VzCatching(m_errorMessage, -1, [&]() -> int {
        if (IsAccessControl()) {
            return static_cast<int>(FetchNextACLEntry(fields));
        }
        if (!PositionNextLive(useView)) {
            return 0;
        }

        while (!IsWantedKind(m_currentDocument)) {
            CloseCurrentDocument();
            if (useView != 0) {
                ++m_resultIndex;
            }
            if (HasMoreItems() == 0 || !PositionNextLive(useView)) {
                r = 0;
                break;
            }
        }

        if (useView != 0 && m_evalPredicateFlag != 0 && r == 1) {
            for (;;) {
                int truth = 0;
                const long e = EvaluateFormula(FilterFormula, truth);
                if (truth != 0 && e == 1 && IsWantedKind(m_currentDocument)) {
                    break;
                }
                if (e == -1 || e == 2) {
                    return static_cast<int>(e);
                }
                ++m_resultIndex;
                if (HasMoreItems() == 0 || !PositionNextLive(useView)) {
                    r = 0;
                    break;
                }
            }
        }

        if (useView != 0 && HasMoreItems() == 1) {
            if (!m_currentDocument.IsOpen() && m_currentStatus == 0) {
                m_currentStatus = m_currentDocument.Open(0);
            }
            ++m_resultIndex;
        }
        if (r == 0) {
            return 0;
        }
        return static_cast<int>(ReadPositionedRow(fields, nullptr));
    });
    return result;
}

long CVzDataSet::ReadPositionedRow(CObArray* fields, const FieldReader& read) {
    const VzThrowModeScope statuses(0); // an item the page lacks is no abort
    m_attachmentCount = 0;
    if (m_currentStatus != 0) {
        // The previous row's values must not pass for this document's.
        m_errorMessage = VzStatusText(m_currentStatus);
        CloseCurrentDocument();
        return 2;
    }

    if (fields != nullptr) {
        m_rowReader.Prepare(*fields);
    }
    m_rowReader.FindItems(m_currentDocument);
    ReadPageForm();

    bool failed = false;
    QzStatus status = 0;
    for (int i = 0; fields != nullptr && i < fields->GetSize(); ++i) {
        auto* field = static_cast<CVzField*>(fields->GetAt(i));
        if (field == nullptr) {
            continue;
        }
        const CVzRowReader::Reader& reader = m_rowReader.GetReader(i);
        if (read) {
            failed = !read(*fields, i, reader, status) || failed;
        } else {
            ReadField(field, reader, status);
        }
        if (!IsItemNotFound(status)) {
            m_errorMessage = VzStatusText(status);
            failed = true;
        }
    }
    // The document stays open for the row's rich text and formulas, until
    // the next row or CloseCurrentDocument.
    return failed ? -1 : 1;
}

bool CVzDataSet::IsWantedKind(QzDocument& document) {
    if (m_responseFlag != 0 && GetDocumentType(document) != WantedDocType) {
        return false;
    }
    // A folder's pages may come with their threads: a response table hands
    // out the responses, any other table the main pages.
    if (ListsThreads()) {
        return document.IsResponse() == IsResponseTable();
    }
    return true;
}

void CVzDataSet::ReadPageForm() {
    // Every page starts from the data set's own form, so a page without
    // "h_Form" does not describe the previous one.
    if (m_vzForm != nullptr) {
        m_formDisplayName = m_vzForm->GetDisplayName();
        ImportedPageFlag = m_vzForm->ImportedFormFlag != 0 ? 1 : 0;
    }
    CTessaly* place = Place();
    if (place != nullptr && VzFirstText(m_currentDocument, "h_Form", m_pageFormTexts,
                                        m_rowReader.FormPosition()) == 1) {
        const PageForm& form = PageFormOf(*place, m_pageFormTexts.GetText(0));
        m_formDisplayName = form.displayName;
        ImportedPageFlag = form.imported ? 1 : 0;
    }
}

const CVzDataSet::PageForm& CVzDataSet::PageFormOf(CTessaly& place, const char* systemName) {
    // Pages of one form mostly come one after another.
    if (m_lastPageForm != nullptr && m_lastPageForm->first == systemName) {
        return m_lastPageForm->second;
    }
    const CString name(systemName);
    auto known = m_pageForms.find(name);
    if (known == m_pageForms.end()) {
        if (m_pageForms.size() >= kMaxPageForms) {
            // Pages naming ever new forms: the oldest answers make room.
            m_pageForms.erase(m_pageForms.begin());
            m_lastPageForm = nullptr;
        }
        known = m_pageForms.emplace(name, PageForm()).first;
        PageForm& form = known->second;
        place.GetFormDisplayName(name, form.displayName);
        form.imported = IsImportedFormName(form.displayName);
    }
    m_lastPageForm = &*known;
    return known->second;
}

CTessaly* CVzDataSet::Place() const {
    return m_vzFolder != nullptr ? dynamic_cast<CTessaly*>(m_vzFolder->GetParent()) : nullptr;
}

void CVzDataSet::ReadField(CVzField* field, const CVzRowReader::Reader& reader, QzStatus& status) {
    using Role = CVzRowReader::Role;
    field->HasParentFlag = 0;
    field->ParentKeyFlag = 0;
    const char* name = reader.itemName;
    const int position = m_rowReader.Position(reader);
    switch (reader.role) {
    case Role::kDates:
        status = VzReadDates(m_currentDocument, name, field->DateListValue, position);
        // Present but empty, or missing: an empty date-time, never the previous row's.
        if (status == 0 && field->DateListValue.GetCount() > 0) {
            field->DateValue = field->DateListValue.Get(0);
        } else {
            field->DateValue = QzDatetime();
        }
        break;
    case Role::kAuthor:
        field->TextValue.SetText(m_currentDocument.GetAuthor());
        break;
    case Role::kCreated:
        field->DateValue = m_currentDocument.GetCreated();
        break;
    case Role::kModified:
        field->DateValue = m_currentDocument.GetLastModified();
        break;
    case Role::kSize:
        field->SetNumber(static_cast<double>(m_currentDocument.GetSize()));
        break;
    case Role::kNumbers: {
        field->SetNumber(0);
        QzNumbers numbers;
        status = VzReadNumbers(m_currentDocument, name, numbers, position);
        if (status == 0 && numbers.GetCount() > 0) {
            field->SetNumber(numbers.Get(0));
        }
        break;
    }
    case Role::kSkip:
    case Role::kNothing:
        break;
    case Role::kItem:
        field->ItemValue = QzItem();
        status = m_currentDocument.GetItem(name, position, &field->ItemValue);
        break;
    default:
        ReadTextField(field, reader, status);
        break;
    }
}

void CVzDataSet::ReadTextField(CVzField* field, const CVzRowReader::Reader& reader,
                               QzStatus& status) {
    using Role = CVzRowReader::Role;
    const char* name = reader.itemName;
    const int position = m_rowReader.Position(reader);
    field->TextValue.SetText("");
    switch (reader.role) {
    case Role::kComputedKey:
    case Role::kComputedUnid:
        status = VzReadTexts(m_currentDocument, name, field->TextListValue, position);
        if (status == 0) {
            field->TextValue.SetText(field->TextListValue.GetText(0));
        }
        if (field->TextValue.GetLength() == 0) {
            m_currentDocument.GetUniversalID(&field->DocumentUnid);
            field->FieldValue = "";
        } else {
            field->FieldValue = field->TextValue.GetText();
        }
        break;
    case Role::kUnid:
        status = m_currentDocument.GetUniversalID(&field->DocumentUnid);
        break;
    case Role::kRef: {
        UNIVERSALNOTEID_tag parentId;
        if (m_currentDocument.IsResponse() && Get$REF(&parentId) == 1) {
            field->ParentUnid.SetUNID(parentId);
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
        break;
    }
    case Role::kDocType:
        field->TextValue.SetText(static_cast<const char*>(GetDocumentType(m_currentDocument)));
        break;
    case Role::kNameList:
        status = VzReadTexts(m_currentDocument, name, field->TextListValue, position);
        field->TextValue.SetText(static_cast<const char*>(Join(field->TextListValue, ",")));
        break;
    case Role::kGroups: {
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
        break;
    }
    case Role::kFileName:
        field->TextValue.SetText(m_placeDatabase.GetFilename());
        break;
    case Role::kTitle:
        field->TextValue.SetText(m_placeDatabase.GetTitle());
        break;
    case Role::kReplicaId: {
        DWORD replica[2] = {0, 0};
        status = m_placeDatabase.GetReplicaID(replica);
        CString text;
        text.Format("%08X:%08X", static_cast<unsigned>(replica[1]),
                    static_cast<unsigned>(replica[0]));
        field->TextValue.SetText(static_cast<const char*>(text));
        break;
    }
    case Role::kServer:
        field->TextValue.SetText(m_placeDatabase.GetServer());
        break;
    case Role::kNoteId: {
        field->NoteID = static_cast<int>(m_currentDocument.GetNoteID());
        CString text;
        text.Format("NT%08X", static_cast<unsigned>(field->NoteID));
        field->TextValue.SetText(static_cast<const char*>(text));
        break;
    }
    case Role::kFolder:
        field->TextValue.SetText(static_cast<const char*>(FolderNameOfPage()));
        break;
    case Role::kForm:
        field->TextValue.SetText(static_cast<const char*>(m_formDisplayName));
        break;
    case Role::kFolderPath:
        // Filled by the version-8 fetch.
        break;
    default:
        status = VzReadTexts(m_currentDocument, name, field->TextListValue, position);
        if (status == 0) {
            field->TextValue.SetText(field->TextListValue.GetText(0));
        }
        break;
    }
}

CString CVzDataSet::FolderNameOfPage() {
    CString systemName;
    VzFirstText(m_currentDocument, "h_SystemName", systemName);
    const bool allPages = m_vzForm != nullptr && m_vzForm->AllPagesFlag != 0;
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
        m_currentACLEntry = m_aclEntries.Get(static_cast<DWORD>(m_resultIndex++));
        for (int i = 0; fields != nullptr && i < fields->GetSize(); ++i) {
            auto* field = static_cast<CVzField*>(fields->GetAt(i));
            if (field == nullptr) {
                continue;
            }
            const CString name = field->GetInternalName();
            const ::VzFieldType type = field->GetFieldKind();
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
                        field->SetNumber(right.value);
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
    const auto index = static_cast<unsigned>(value);
    if (kind == 1) {
        return index < 6 ? CString(kUserTypes[index]) : CString("unknown");
    }
    if (kind == 2) {
        return index < 7 ? CString(kAccessLevels[index]) : CString("unknown access");
    }
    return CString();
}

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
    if (bytes != nullptr && length >= kHeader + sizeof(UNIVERSALNOTEID_tag)) {
        WORD count = 0;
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

int CVzDataSet::Get$REF(const QzDocument& document, UNIVERSALNOTEID_tag* out) {
    void* note = nullptr;
    if (OpenVzNote(document, note) != 1) {
        return 0;
    }
    const int found = ReadRef(ToHandle(note), out);
    ScvNoteClose(ToHandle(note));
    return found;
}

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

int CVzDataSet::GetRevisionFolderUNID(const QzDocument& document, CString& folderUnid) {
    folderUnid = "";
    QzDocument current = document;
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
    if (!value.HasDate() || !value.HasTime()) {
        return 1;
    }
    if (!m_localTime) {
        // The client keeps one set of international settings per process.
        QzScrivaSession client;
        QzInternational settings;
        client.GetInternational(&settings);
        QzDatetime nowHere = QzDatetime::Now();
        nowHere.AdjustToTimeZone(settings);
        m_localTime = LocalTimeRule{settings.GetZone(), nowHere.IsDaylightSaving()};
    }
    value.AdjustToTimeZone(m_localTime->zone);
    if (value.IsDaylightSaving() && m_adjustTZOption == 1 && !m_localTime->nowDaylight) {
        value.AdjustHour(-1);
    }
    return 1;
}
