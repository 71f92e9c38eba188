#include "VzRowReader.h"

#include "VzField.h"

namespace {

// The pseudo-names of the text kinds, whose values come from elsewhere than
// an item of that name (or from an item read by a rule of its own).
struct NamedRole {
    const char* name;
    CVzRowReader::Role role;
};

const NamedRole kNamedRoles[] = {
    {"Computed_Key", CVzRowReader::Role::kComputedKey},
    {"Computed_UNID", CVzRowReader::Role::kComputedUnid},
    {"UNID", CVzRowReader::Role::kUnid},
    {"$REF", CVzRowReader::Role::kRef},
    {"DocType", CVzRowReader::Role::kDocType},
    {"h_Authors", CVzRowReader::Role::kNameList},
    {"h_Readers", CVzRowReader::Role::kNameList},
    {"h_Members", CVzRowReader::Role::kNameList},
    {"h_Groups", CVzRowReader::Role::kGroups},
    {"@Subset((@Explode((@Subset(@DbName;-1));\"\\\\\"));-1)", CVzRowReader::Role::kFileName},
    {"@DBTitle", CVzRowReader::Role::kTitle},
    {"$ZQ_DBReplicaID", CVzRowReader::Role::kReplicaId},
    {"$ZQ_CorvaleServer", CVzRowReader::Role::kServer},
    {"@NoteID", CVzRowReader::Role::kNoteId},
    {"$Folder", CVzRowReader::Role::kFolder},
    {"$Form", CVzRowReader::Role::kForm},
    {"FOLDERPATH", CVzRowReader::Role::kFolderPath},
};

// The kinds read otherwise than as the item itself; the text kinds then by
// the pseudo-names above.
struct KindRole {
    ::VzFieldType kind;
    CVzRowReader::Role role;
};

const KindRole kKindRoles[] = {
    {VZ_FIELD_DATECONTROL, CVzRowReader::Role::kDates},
    {VZ_FIELD_TIMECONTROL, CVzRowReader::Role::kDates},
    {VZ_FIELD_DOCAUTHOR, CVzRowReader::Role::kAuthor},
    {VZ_FIELD_DOCCREATED, CVzRowReader::Role::kCreated},
    {VZ_FIELD_DOCMODIFIED, CVzRowReader::Role::kModified},
    {VZ_FIELD_DOCSIZE, CVzRowReader::Role::kSize},
    {VZ_FIELD_NUMBER, CVzRowReader::Role::kNumbers},
    {VZ_FIELD_RICHTEXT, CVzRowReader::Role::kNothing},
    {VZ_FIELD_STATIC, CVzRowReader::Role::kNothing},
    {VZ_FIELD_NAMEPOPUP, CVzRowReader::Role::kTexts},
    {VZ_FIELD_SERIAL, CVzRowReader::Role::kTexts},
    {VZ_FIELD_SUBJECT, CVzRowReader::Role::kTexts},
    {VZ_FIELD_TEXTINPUT, CVzRowReader::Role::kTexts},
    {VZ_FIELD_TEXTAREA, CVzRowReader::Role::kTexts},
    {VZ_FIELD_TEXTPOPUP, CVzRowReader::Role::kTexts},
    {VZ_FIELD_HTML, CVzRowReader::Role::kTexts},
};

const CVzRowReader::Reader kSkipped;

} // namespace

CVzRowReader::CVzRowReader()
    : m_formItem(m_items.Add("h_Form")) {}

void CVzRowReader::Prepare(const CObArray& fields) {
    if (Fits(fields)) {
        return;
    }
    m_readers.assign(static_cast<std::size_t>(fields.GetSize()), Reader());
    m_items.Clear();
    m_formItem = m_items.Add("h_Form");
    for (int i = 0; i < fields.GetSize(); ++i) {
        const auto* field = static_cast<const CVzField*>(fields.GetAt(i));
        if (field == nullptr) {
            continue;
        }
        Reader& reader = m_readers[static_cast<std::size_t>(i)];
        reader.kind = field->GetFieldKind();
        reader.itemName = field->GetInternalName();
        reader.role = RoleOf(reader.kind, reader.itemName);
        if (ReadsItem(reader.role)) {
            reader.item = static_cast<int>(m_items.Add(static_cast<const char*>(reader.itemName)));
        }
    }
    m_positions.assign(m_items.GetCount(), QZ_ITEM_POSITION_ANY);
}

const CVzRowReader::Reader& CVzRowReader::GetReader(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_readers.size()) {
        return kSkipped;
    }
    return m_readers[static_cast<std::size_t>(index)];
}

void CVzRowReader::FindItems(const QzDocument& page) {
    if (page.FindItems(m_items, m_positions) != 0) {
        // Not open: every read looks its name up and answers for itself.
        m_positions.assign(m_items.GetCount(), QZ_ITEM_POSITION_ANY);
    }
}

int CVzRowReader::Position(const Reader& reader) const {
    if (reader.item < 0 || static_cast<std::size_t>(reader.item) >= m_positions.size()) {
        return QZ_ITEM_POSITION_ANY;
    }
    return m_positions[static_cast<std::size_t>(reader.item)];
}

int CVzRowReader::FormPosition() const {
    return m_formItem < m_positions.size() ? m_positions[m_formItem] : QZ_ITEM_POSITION_ANY;
}

CVzRowReader::Role CVzRowReader::RoleOf(::VzFieldType kind, const CString& itemName) {
    Role role = Role::kItem;
    for (const KindRole& kindRole : kKindRoles) {
        if (kindRole.kind == kind) {
            role = kindRole.role;
        }
    }
    if (role != Role::kTexts) {
        return role;
    }
    for (const NamedRole& named : kNamedRoles) {
        if (itemName == named.name) {
            return named.role;
        }
    }
    return role;
}

bool CVzRowReader::Fits(const CObArray& fields) const {
    if (static_cast<std::size_t>(fields.GetSize()) != m_readers.size()) {
        return false;
    }
    for (int i = 0; i < fields.GetSize(); ++i) {
        const auto* field = static_cast<const CVzField*>(fields.GetAt(i));
        const Reader& reader = m_readers[static_cast<std::size_t>(i)];
        if ((field == nullptr) != (reader.role == Role::kSkip)) {
            return false;
        }
        if (field != nullptr && (field->GetFieldKind() != reader.kind ||
                                 !(field->GetInternalName() == reader.itemName))) {
            return false;
        }
    }
    return true;
}

bool CVzRowReader::ReadsItem(Role role) {
    switch (role) {
    case Role::kDates:
    case Role::kNumbers:
    case Role::kItem:
    case Role::kTexts:
    case Role::kComputedKey:
    case Role::kComputedUnid:
    case Role::kNameList:
        return true;
    default:
        return false;
    }
}
