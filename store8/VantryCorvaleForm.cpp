#include "VantryCorvaleForm.h"

#include <string>

#include "FormFieldTemplate.h"
#include "Registry.h"
#include "Valtext.h"
#include "VantryCorvaleFolder.h"
#include "VantryCorvalePage.h"
#include "VzField.h"

namespace {

constexpr const char* kTextInput = "h_TextInput";
constexpr int kSystemClassification = 4;

#define VANTRY_COMMENT_NOTICE                                                                      \
    "This is a comment document.  It is to be viewed from its parent blog entry.  Please do "      \
    "not edit or delete"

const FormFieldTemplate kBlogEntryFields[] = {
    {"c_Location", "h_TextInput", "c_Location", 0, ""},
    {"c_Form", "h_TextInput", "c_Form", 0, "BlogEntry"},
    {"c_BlogText1", "h_TextInput", "c_BlogText1", 0, ""},
    {"c_BlogText2", "h_TextInput", "c_BlogText2", 0, ""},
    {"c_BlogTextMore1", "h_TextInput", "c_BlogTextMore1", 0, ""},
    {"c_BlogTextMore2", "h_TextInput", "c_BlogTextMore2", 0, ""},
    {"c_BlogDate", "h_TextInput", "c_BlogDate", 0, ""},
    {"Computed_Key", "h_TextInput", "Computed_Key", 0, ""},
    {"OriginatorDisplayName", "h_TextInput", "h_OriginatorDisplayName", 0, ""},
    {"", "", "", 0, ""},
};

const FormFieldTemplate kWikiPageFields[] = {
    {"c_Form", "h_TextInput", "c_Form", 0, "Wiki"},
    {"c_IsCurrentRevision", "h_TextInput", "c_IsCurrentRevision", 0, "1"},
    {"c_OriginalUNID", "h_TextInput", "c_OriginalUNID", 0, ""},
    {"c_PlaceBotError", "h_TextInput", "c_PlaceBotError", 0, ""},
    {"c_RemoteAddr", "h_TextInput", "c_RemoteAddr", 0, ""},
    {"c_RSSLink", "h_TextInput", "c_RSSLink", 0, ""},
    {"c_EditComments", "h_TextInput", "c_EditComments", 0, ""},
    {"", "", "", 0, ""},
};

const FormFieldTemplate kImageFields[] = {
    {"c_Form", "h_TextInput", "c_Form", 0, "Wikiimage"},
    {"", "", "", 0, ""},
};

const FormFieldTemplate kBlogCommentFields[] = {
    {"c_Body", "h_TextInput", "c_Body", 0, ""},
    {"c_EmailAddress", "h_TextInput", "c_EmailAddress", 0, ""},
    {"c_Form", "h_TextInput", "c_Form", 0, "Comment"},
    {"c_HomePage", "h_TextInput", "c_HomePage", 0, ""},
    {"c_OriginatorDisplayName", "h_TextInput", "c_OriginatorDisplayName", 0, ""},
    {"Title", "h_TextInput", "h_Name", 0, ""},
    {"Computed_Key", "h_TextInput", "Computed_Key", 0, ""},
    {"c_ParentUnid", "h_TextInput", "c_ParentUnid", 0, ""},
    {"h_PageType", "h_TextInput", "h_PageType", 0, "h_Response"},
    {"h_PageText", "h_TextInput", "h_PageText", 0, VANTRY_COMMENT_NOTICE},
    {"h_Form", "h_TextInput", "h_Form", 0, "30DF3123AEFAF358052567080016723D"},
    {"REMOTE_ADDR", "h_TextInput", "REMOTE_ADDR", 0, "127.0.0.1"},
    {"h_IsHidden", "h_TextInput", "h_IsHidden", 0, "1"},
    {"PageBody", "h_TextInput", "PageBody", 0, VANTRY_COMMENT_NOTICE},
    {"", "", "", 0, ""},
};

#undef VANTRY_COMMENT_NOTICE

// Fills a default-value list; the classification stays unset.
void BuildDefaults(CObArray& list, const FormFieldTemplate* table) {
    for (const FormFieldTemplate* record = table; record->DisplayName[0] != '\0'; ++record) {
        auto* field = new CVzField();
        field->SetDisplayName(record->DisplayName);
        field->SetInternalName(record->InternalName);
        field->SetFieldType(record->FieldType);
        field->SetFieldValue(record->DefaultValue);
        field->RequiredFlag = record->Required;
        list.Add(field);
    }
}

void DeleteFields(CObArray& list) {
    for (int i = 0; i < list.GetSize(); ++i) {
        delete list[i];
    }
    list.RemoveAll();
}

} // namespace

CVantryCorvaleForm::CVantryCorvaleForm(QzDatabase& placeDatabase, CString displayName,
                                       CString internalName, CString parentName,
                                       CVantryCorvaleFolder* folder)
    : CVzForm(placeDatabase, displayName, internalName, parentName, folder) {
    Construct();
}

CVantryCorvaleForm::CVantryCorvaleForm(QzDatabase& placeDatabase, CString displayName,
                                       CString internalName, CString parentName)
    : CVzForm(placeDatabase, displayName, internalName, parentName) {
    Construct();
}

void CVantryCorvaleForm::Construct() {
    if (BlogEntryFlag != 0) {
        BuildBlogEntryFieldCollection();
    }
    if (ImageFlag != 0) {
        BuildImageFieldCollection();
    }
    if (WikiPageFlag != 0) {
        BuildWikiPageFieldCollection();
    }
    if (BlogCommentFlag != 0) {
        BuildBlogCommentFieldCollection();
    }
}

CVantryCorvaleForm::~CVantryCorvaleForm() {
    DeleteFields(BlogEntryFieldArray);
    DeleteFields(ImageFieldArray);
    DeleteFields(WikiPageFieldArray);
    DeleteFields(BlogCommentFieldArray);
}

int CVantryCorvaleForm::BuildFieldCollection() {
    const int result = CVzForm::BuildFieldCollection();
    if (result == 1) {
        GetFolderLevelXFields();
    }
    if (BlogEntryFlag != 0) {
        GetBlogEntryFormFields();
    }
    if (WikiPageFlag != 0) {
        GetWikiPageFormFields();
    }
    if (ImageFlag != 0) {
        GetImageFormFields();
    }
    if (BlogCommentFlag != 0) {
        GetBlogCommentFormFields();
    }
    return result;
}

DWORD CVantryCorvaleForm::GetFolderLevelDepth() {
    const std::string path = std::string(HKEY_SERVER) + VANTRY_OPTIONS;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        return kDefaultFolderLevels;
    }
    // Zeroed and taken only when exactly four bytes came: a shorter value
    // would leave bytes undefined and could ask for billions of columns.
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS status = RegQueryValueExA(key, "FolderLevelColumnCount", nullptr, nullptr,
                                            reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || size != sizeof value || value > kMaxFolderLevels) {
        return kDefaultFolderLevels;
    }
    return value;
}

void CVantryCorvaleForm::GetFolderLevelXFields() {
    const DWORD depth = GetFolderLevelDepth();
    for (DWORD level = 1; level <= depth; ++level) {
        CString name;
        name.Format("Subfolder Level %d", static_cast<int>(level));
        AppendColumn(name, name, kTextInput, 0);
    }
}

void CVantryCorvaleForm::AppendColumn(const char* displayName, const char* internalName,
                                      const char* fieldType, int required) {
    auto* field = new CVzField();
    field->SetDisplayName(displayName);
    field->SetInternalName(internalName);
    field->SetFieldType(fieldType);
    field->RequiredFlag = required;
    field->FieldClassification = kSystemClassification;
    m_fieldList.Add(field);
    ++m_totalFields;
}

void CVantryCorvaleForm::AppendSpecialColumns(const FormFieldTemplate* table) {
    // The default values stay out of the columns: they are the lists' business.
    for (const FormFieldTemplate* record = table; record->DisplayName[0] != '\0'; ++record) {
        AppendColumn(record->DisplayName, record->InternalName, record->FieldType,
                     record->Required);
    }
}

void CVantryCorvaleForm::GetBlogEntryFormFields() {
    AppendSpecialColumns(kBlogEntryFields);
}

void CVantryCorvaleForm::GetWikiPageFormFields() {
    AppendSpecialColumns(kWikiPageFields);
}

void CVantryCorvaleForm::GetImageFormFields() {
    AppendSpecialColumns(kImageFields);
}

void CVantryCorvaleForm::GetBlogCommentFormFields() {
    AppendSpecialColumns(kBlogCommentFields);
}

int CVantryCorvaleForm::BuildBlogEntryFieldCollection() {
    BuildDefaults(BlogEntryFieldArray, kBlogEntryFields);
    return 1;
}

int CVantryCorvaleForm::BuildImageFieldCollection() {
    BuildDefaults(ImageFieldArray, kImageFields);
    return 1;
}

int CVantryCorvaleForm::BuildWikiPageFieldCollection() {
    BuildDefaults(WikiPageFieldArray, kWikiPageFields);
    return 1;
}

int CVantryCorvaleForm::BuildBlogCommentFieldCollection() {
    BuildDefaults(BlogCommentFieldArray, kBlogCommentFields);
    return 1;
}

// Placeholder until the version-8 page writers land: the version-7 writers.
long CVantryCorvaleForm::Insert(CString& folderUnid, CString& folderName, CObArray& fields,
                                QzDocument& newDocument, QzDocument& parent, VzPageType pageType,
                                CVantryCorvalePage* page) {
    const long result =
        CVzForm::Insert(folderUnid, folderName, fields, newDocument, parent, pageType);
    if (result == 0 && page != nullptr) {
        page->SetDocument(newDocument);
        page->SetResponseFlag(parent.IsEmpty() ? 0 : 1);
    }
    return result;
}

long CVantryCorvaleForm::Update(CString& folderUnid, CString& folderName, CObArray& fields,
                                QzDocument& document, WORD documentKind, CVzPage* page) {
    const long result = CVzForm::Update(folderUnid, folderName, fields, document, documentKind);
    if (result == 0 && page != nullptr) {
        page->SetDocument(document);
    }
    return result;
}
