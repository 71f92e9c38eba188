#include "VXTableVz.h"

#include "Exception.h"
#include "ITessaly.h"
#include "IVzFolder.h"
#include "IVzForm.h"
#include "Registry.h"
#include "VXCollection.h"
#include "VXDatabaseVz.h"
#include "VXField.h"
#include "VXFieldInfo.h"
#include "Valtext.h"
#include "VzField.h"
#include "VzFolderType.h"

#include <exception>
#include <memory>
#include <vector>

namespace {

constexpr char kTablePrefix[] = "[Tessaly/Vantry, Table]";
constexpr std::int32_t kLongColumnSize = 1048576;

struct ColumnType {
    std::int16_t sqlType;
    std::int32_t columnSize;
    std::int32_t bufferLength; // -1: as InitializeVXField left it
};

int IsTypeName(const CString& typeName, const char* name) {
    return typeName.CompareNoCase(name) == 0;
}

// The column's ODBC type and sizes by the place's field type; the first row
// that matches wins, so a field shown as "UNID" is always a 34-byte key text.
ColumnType ChooseColumnType(const CString& displayName, const CString& typeName) {
    if (displayName.CompareNoCase("UNID") == 0) {
        return {12, 34, 34};
    }
    if (IsTypeName(typeName, "h_RichText") || IsTypeName(typeName, "h_Static") ||
        IsTypeName(typeName, "h_Attachments")) {
        return {-4, kLongColumnSize, kLongColumnSize};
    }
    // With -1, BuildFieldCollection skips the assignment and the length set by InitializeVXField
    // stays.
    if (IsTypeName(typeName, "h_DocSize")) {
        return {6, 8, -1};
    }
    for (const char* name :
         {"h_DateControl", "h_CalendarControl", "h_TimeControl", "h_DocCreated", "h_DocModified"}) {
        if (IsTypeName(typeName, name)) {
            // A length of 0 is written to the descriptor, unlike -1, which leaves it alone.
            return {11, 16, 0};
        }
    }
    if (IsTypeName(typeName, "h_Number")) {
        return {8, 8, 8};
    }
    if (IsTypeName(typeName, "h_Html")) {
        return {12, 8000, 8000};
    }
    return {12, 1024, 1024};
}

// Narrower than the long-column row of ChooseColumnType: h_Attachments is left out, and a field
// displayed as "unid" answers 0 even when its type is h_RichText, because the name test comes
// first there too.
int IsRichTextRow(const CString& displayName, const CString& typeName) {
    return displayName.CompareNoCase("UNID") != 0 &&
           (IsTypeName(typeName, "h_RichText") || IsTypeName(typeName, "h_Static"));
}

// The place's field type for a column of a new form.
::VzFieldType FieldTypeOfSqlType(short sqlType) {
    switch (sqlType) {
    case -10:
    case -4:
    case -3:
    case -2:
    case -1:
        return VZ_FIELD_RICHTEXT;
    case -7:
    case -6:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
        return VZ_FIELD_NUMBER;
    case 9:
    case 91:
    case 11: // a date control holds a date and a time
    case 93:
        return VZ_FIELD_DATECONTROL;
    case 10:
    case 92:
        return VZ_FIELD_TIMECONTROL;
    default:
        return VZ_FIELD_TEXTINPUT;
    }
}

// The framework's columns that become fields of a new form; the folder
// path columns of version 8 name where a page goes.
bool IsFormColumn(const CString& name) {
    return name != "FOLDERPATH" && name.Find("Subfolder Level ") < 0;
}

} // namespace

CVXTableVz::CVXTableVz(CVXDatabase* database, const char* name, const char* secondText)
    : CVXTable(database, name, secondText) {}

CVXTableVz::~CVXTableVz() = default;

long CVXTableVz::CreateTable() {
    const CString tableName = GetTableName();
    const int point = tableName.ReverseFind('.');
    const CString folderName = point >= 0 ? tableName.Left(point) : CString();
    const CString formName = point >= 0 ? tableName.Mid(point + 1) : tableName;
    auto* database = dynamic_cast<CVXDatabaseVz*>(GetDatabase());
    ITessaly* place = database != nullptr ? database->GetVz() : nullptr;
    if (place == nullptr) {
        return -1;
    }
    try {
        if (RefuseColumnItemNames() != 0) {
            return -1;
        }
        std::unique_ptr<IVzFolder> folder(place->CreateFolder(folderName, VZ_FOLDER_STANDARD_LIST));
        if (!folder) {
            CString text;
            text.Format("Failed to create folder [%s].Details:%s", folderName.GetString(),
                        place->GetErrorMessage().GetString());
            SetNativeErrorText(text);
            return -1;
        }
        IVzForm* form = nullptr;
        for (int i = 0; i < place->FormArray.GetSize() && form == nullptr; ++i) {
            auto* candidate = dynamic_cast<IVzForm*>(place->FormArray.GetAt(i));
            if (candidate != nullptr && candidate->GetDisplayName().CompareNoCase(formName) == 0) {
                form = candidate;
            }
        }
        std::unique_ptr<IVzForm> madeForm;
        if (form == nullptr) {
            std::vector<std::unique_ptr<CVzField>> fields;
            CObArray list;
            CVXCollection& columns = GetFieldCollection();
            POSITION position = columns.GetStartObjectPosition();
            while (position != nullptr) {
                auto* column = dynamic_cast<CVXField*>(columns.GetNextObject(position));
                if (column == nullptr) {
                    continue;
                }
                const CString name = column->GetFieldName();
                if (!IsFormColumn(name)) {
                    continue;
                }
                auto field = std::make_unique<CVzField>();
                field->SetDisplayName(name);
                field->VzFieldType = FieldTypeOfSqlType(column->GetFieldType());
                field->FieldClassification = static_cast<int>(column->GetClassification());
                list.Add(field.get());
                fields.push_back(std::move(field));
            }
            madeForm.reset(place->CreateForm(formName, "", &list));
            form = madeForm.get();
        }
        if (form == nullptr) {
            CString text;
            text.Format("Failed to create form [%s].Details:%s", formName.GetString(),
                        place->GetErrorMessage().GetString());
            SetNativeErrorText(text);
            return -1;
        }
        SetVzFolder(folder.get());
        m_madeFolders.push_back(std::move(folder));
        SetVzForm(form);
        if (madeForm) {
            m_madeForms.push_back(std::move(madeForm));
        }
        // The host's columns leave every collection, so that the columns
        // built from the form are listed once and none is refused as a
        // duplicate; the table frees them when it goes.
        EmptyFieldCollection();
        for (long classification = 1; classification <= 5; ++classification) {
            GetClassificationCollection(classification)->ClearCollection();
        }
        database->BuildTableCollection("");
        return BuildFieldCollection(0);
    } catch (CException* e) {
        char text[1024] = {};
        e->GetErrorMessage(text, sizeof text);
        e->Delete();
        SetNativeErrorText(text);
    } catch (const std::exception& e) {
        SetNativeErrorText(e.what());
    } catch (...) {
        SetNativeErrorText("Unexpected failure");
    }
    return -1;
}

long CVXTableVz::RefuseColumnItemNames() {
    // Every column of the new form but the first rich-text one (the page
    // body) is stored under the item name its own name gives.
    bool body = false;
    CVXCollection& columns = GetFieldCollection();
    POSITION position = columns.GetStartObjectPosition();
    while (position != nullptr) {
        auto* column = dynamic_cast<CVXField*>(columns.GetNextObject(position));
        if (column == nullptr || !IsFormColumn(column->GetFieldName())) {
            continue;
        }
        if (FieldTypeOfSqlType(column->GetFieldType()) == VZ_FIELD_RICHTEXT && !body) {
            body = true;
            continue;
        }
        const CString itemName = CVzField::CustomItemName(column->GetFieldName());
        if (!CVzField::IsPlainItemName(itemName)) {
            CString text;
            text.Format("Column [%s] cannot be created: its item name [%s] may hold only %s",
                        column->GetFieldName().GetString(), itemName.GetString(),
                        CVzField::kPlainItemNameCharacters);
            SetNativeErrorText(text);
            return -1;
        }
    }
    return 0;
}

// Works once per filled collection: with any column present it returns before looking at the form,
// so a changed form shows only after the collection has been emptied.
long CVXTableVz::BuildFieldCollection(int /*mode*/) {
    if (GetFieldCollectionSize() > 0) {
        return 0;
    }
    try {
        if (m_form == nullptr) {
            return 0;
        }
        // The form holds one ParentFolder, so this table's folder is put there right before the
        // build that follows.
        m_form->ParentFolder = m_folder;
        // The form answers 0 for failure, the reverse of this class's convention.
        if (m_form->BuildFieldCollection() == 0) {
            SetNativeErrorText(m_form->GetErrorMessage());
            return -1;
        }
        // A refusal of one column must not be hidden by the columns after it.
        long result = 0;
        for (int i = 0; i < m_form->m_fieldList.GetSize(); ++i) {
            auto* field = static_cast<CVzField*>(m_form->m_fieldList.GetAt(i));
            if (field == nullptr) {
                continue;
            }
            // A fresh descriptor per field keeps values of the previous column out, which matters
            // where the buffer length is not assigned below.
            tagVXFieldInfo info;
            InitializeVXField(info);
            const CString displayName = field->GetDisplayName();
            const CString typeName = field->GetFieldType();
            const ColumnType type = ChooseColumnType(displayName, typeName);
            // Only rich-text and static rows can become output columns. A read-only h_Number field
            // gives 0 here without being asked, so its column stays writable and an input.
            const int readOnly = IsRichTextRow(displayName, typeName) && field->IsReadOnly();
            info.m_name = displayName;
            info.m_classification = field->FieldClassification;
            info.m_reserved = 0;
            info.m_sqlType = type.sqlType;
            info.m_cType = type.sqlType;
            info.m_columnSize = type.columnSize;
            if (type.bufferLength >= 0) {
                info.m_bufferLength = type.bufferLength;
            }
            info.m_decimalDigits = 0;
            info.m_nativeDataType = 12;
            info.m_typeName = typeName;
            info.m_writable = readOnly ? 0 : 1;
            info.m_updatable = readOnly ? 0 : 1;
            info.m_dataDirection = readOnly ? VX_INOUT_OUTPUT : VX_INOUT_INPUT;
            const long added = AddColumn(info);
            // Keeps the first nonzero code while the loop goes on: answers 0, 5, 0, 7 return 5,
            // and the fourth column was still tried.
            if (result == 0) {
                result = added;
            }
        }
        return result;
    } catch (CException* e) {
        char text[1024] = {};
        e->GetErrorMessage(text, sizeof text);
        e->Delete();
        SetNativeErrorText(text);
        return -1;
    } catch (const std::exception& e) {
        SetNativeErrorText(e.what());
        return -1;
    } catch (...) {
        SetNativeErrorText("Unexpected failure");
        return -1;
    }
}

long CVXTableVz::DropTable() {
    return 0;
}

long CVXTableVz::AlterTable(CVXField& /*field*/) {
    return 0;
}

long CVXTableVz::SupportedCreateTableTypes(CStringArray& types) {
    types.Add("Simple Form");
    return 0;
}

long CVXTableVz::AddFieldToCollection(CVXField& field) {
    return AddColumn(field.GetFieldInfo());
}

long CVXTableVz::Execute() {
    return VX_NOT_SUPPORTED;
}

long CVXTableVz::RefreshDesign() {
    return VX_NOT_SUPPORTED;
}

long CVXTableVz::GetReturnFields() {
    return 0;
}

long CVXTableVz::GetFieldInternalName(CString displayName, CString& internalName) {
    if (m_form == nullptr) {
        return -1;
    }
    // The form's nonzero success is turned into the framework's 0.
    return m_form->GetVzFieldInternalName(displayName, internalName) ? 0 : -1;
}

void CVXTableVz::SetNativeErrorText(const char* text) {
    CString message = kTablePrefix;
    message += text != nullptr ? text : "";
    // The qualified call reaches the base class; an unqualified one would recurse. A null text
    // leaves just the prefix.
    CVXTable::SetNativeErrorText(message);
}

// Stores the pointer without taking ownership and leaves columns already built as they are.
long CVXTableVz::SetVzForm(IVzForm* form) {
    m_form = form;
    return 0;
}

long CVXTableVz::SetVzFolder(IVzFolder* folder) {
    m_folder = folder;
    return 0;
}

long CVXTableVz::GetVzForm(IVzForm*& form) {
    if (m_form == nullptr) {
        return -1;
    }
    form = m_form;
    return 0;
}

long CVXTableVz::GetVzFolder(IVzFolder*& folder) {
    if (m_folder == nullptr) {
        return -1;
    }
    folder = m_folder;
    return 0;
}

long CVXTableVz::GetFormInternalName(CString& name) {
    // Cleared before the check, so a failed call leaves no earlier name in the caller's string.
    name.Empty();
    if (m_form == nullptr) {
        return -1;
    }
    name = m_form->GetInternalName();
    return 0;
}

long CVXTableVz::GetFormName(CString& name) {
    name.Empty();
    if (m_form == nullptr) {
        return -1;
    }
    name = m_form->GetDisplayName();
    return 0;
}

long CVXTableVz::GetFolderName(CString& name) {
    name.Empty();
    if (m_folder == nullptr) {
        return -1;
    }
    name = m_folder->GetDisplayName();
    return 0;
}

long CVXTableVz::GetFolderUNID(CString& unid) {
    unid.Empty();
    if (m_folder == nullptr) {
        return -1;
    }
    unid = m_folder->FolderUNID;
    return 0;
}

// A missing option gives 6144, a stored 16 is raised to 64 and a stored 2000000 is cut to 1048576.
unsigned long CVXTableVz::GetVzFieldLength() {
    if (m_fieldLength != 0) {
        return m_fieldLength;
    }
    // Only a 32-bit number counts: a text or a 0 would make callers size their
    // buffers below what a printed number or timestamp needs.
    unsigned long value = kDefaultFieldLength;
    CString keyPath = HKEY_SERVER;
    keyPath += HKEY_ZEL_OPTIONS;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        DWORD number = 0;
        DWORD size = sizeof number;
        // The type filter makes the call fail for any value that is not a 32-bit number, which
        // leaves the default in place.
        if (RegGetValueA(key, nullptr, SCRIVAFIELDLENGTH, RRF_RT_REG_DWORD, nullptr, &number,
                         &size) == ERROR_SUCCESS &&
            number != 0) {
            value = number;
        }
        RegCloseKey(key);
    }
    if (value < kMinimumFieldLength) {
        value = kMinimumFieldLength;
    }
    if (value > kMaximumFieldLength) {
        value = kMaximumFieldLength;
    }
    // The lower bound keeps this above 0, the mark for "not read yet", so later calls return it
    // without touching the registry.
    m_fieldLength = value;
    return m_fieldLength;
}

long CVXTableVz::AddColumn(const tagVXFieldInfo& info) {
    // The descriptor may be the caller's local; the heap-made column is handed to the framework
    // table, which owns it from here.
    return AddNewField(new CVXField(this, info));
}
