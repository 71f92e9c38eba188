/*
 * Describes the columns of a page kind and writes pages from an array of input fields. Four static
 * tables drive the special kinds twice: once as columns appended to the inherited field list, once
 * as default-value lists built during construction and written onto a new page. An insert checks
 * the blog dates, lays down the defaults, writes the inputs over them, adds the response items and
 * saves. An update runs the same date check but writes just the given inputs, merging reader and
 * author names into the lists the page holds. The kind flags inherited from CVzForm select the
 * branch at each step, so they must be set before the constructor body runs. Folder paths are
 * collected on the way and handed to the page object instead of being stored as items.
 */
#include "VantryCorvaleForm.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "FolderPathText.h"
#include "FormFieldTemplate.h"
#include "FormatBlogDate.h"
#include "QzNumber.h"
#include "QzStatusException.h"
#include "Registry.h"
#include "StoreClient.h"
#include "Valtext.h"
#include "VantryCorvaleFolder.h"
#include "VantryCorvalePage.h"
#include "VzField.h"
#include "VzStoreHelpers.h"

namespace {

constexpr const char* kTextInput = "h_TextInput";
constexpr int kSystemClassification = 4;

// A macro rather than a constant, so that the one text can stand as a literal in two records of
// the comment table; it is undefined right after that table.
#define VANTRY_COMMENT_NOTICE                                                                      \
    "This is a comment document.  It is to be viewed from its parent blog entry.  Please do "      \
    "not edit or delete"

// Each record holds display name, field type, internal name, required flag and default value. The
// record with an empty display name ends the table: the loops know no length and would run past
// the array without it. The internal name is the item written, so "OriginatorDisplayName" lands in
// "h_OriginatorDisplayName".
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

// The empty default of "c_OriginalUNID" does not reach a new page: FillWikiPageDefaultValues names
// that item, and FillDefaults puts the page's own id there.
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

// "Title" is written to the item "h_Name", so its empty default gives way later to the "Comment by
// " name. "c_ParentUnid" likewise starts empty and is filled once the parent is known.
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
    // Fields are only added here, never cleared first, so a second build of the same list would
    // double its entries. Construct makes the one call per list.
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

// The array holds bare pointers, so the fields are deleted before the array is emptied. Emptying
// it leaves no dangling pointers, and a list that was never filled passes through untouched.
void DeleteFields(CObArray& list) {
    for (int i = 0; i < list.GetSize(); ++i) {
        delete list[i];
    }
    list.RemoveAll();
}

// Used for plain text, number and date items. The two name-list values below contain this bit as
// well: 104 is 64 + 32 + 8 and 1096 is 1024 + 64 + 8.
constexpr DWORD kItemFlags = 8;
// Summary, names and authors: who may edit the page.
constexpr DWORD kAuthorsFlags = 104;
// Summary, names and readers: who may read the page.
constexpr DWORD kReadersFlags = 1096;

// Added to a new page's readers only when the input itself names someone; see the check in
// InsertPage. An update does not add them.
const char* const kDefaultReaders[] = {"LocalDomainServers", "TessalyAdministratorsSUGroup",
                                       "[h_Managers]"};
const char* const kDefaultAuthors[] = {"[h_SuperUser]", "[h_Editors]"};

// Must stay equal to the text GetFolderLevelXFields formats, trailing space included: InsertPage
// recognises the level inputs by it and LevelNumber strips it to reach the number.
constexpr const char* kLevelPrefix = "Subfolder Level ";

// The replace option is what makes the order of writes matter: a later write of the same name
// takes the place of an earlier one, as inputs do with defaults.
void CreateText(QzDocument& document, const char* name, const char* value,
                DWORD flags = kItemFlags) {
    document.CreateItem(name, QzText(value), flags, QZ_ITEM_OPTION_REPLACE);
}

void CreateNumber(QzDocument& document, const char* name, const char* value) {
    document.CreateItem(name, QzNumbers(QzNumber(value).Get()), kItemFlags, QZ_ITEM_OPTION_REPLACE);
}

// Only the time part of the result is set, so it carries no day. A value at 14:30:15 gives
// 14:30:15 with 0 as the last part, whatever its date.
QzDatetime TimeOnly(const QzDatetime& value) {
    int hour = 0, minute = 0, second = 0;
    value.GetTime(&hour, &minute, &second, nullptr);
    QzDatetime time;
    time.SetTime(hour, minute, second, 0);
    return time;
}

// Custom fields of the place carry the "c_" prefix in either case.
bool IsCustomItem(const CString& name) {
    // Lower-cases a copy of the first two characters, so "C_Due" and "c_Due" both match while a
    // bare "c" does not.
    CString head = name.Left(2);
    head.MakeLower();
    return head == "c_";
}

// The pieces of a ";"-separated name list, empty pieces dropped.
QzText SplitNames(const CString& value) {
    // "a;;b" gives "a" and "b", and ";;" or an empty value gives an empty list. Blanks are kept,
    // so "a; b" yields " b" with its space, and repeated names are not removed here.
    QzText names;
    const std::string text = static_cast<const char*>(value);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            names.Append(text.substr(start, end - start));
        }
        // When no separator is left, end equals the text's size, so this step moves start past it
        // and ends the loop. For an empty text that happens after one pass.
        start = end + 1;
    }
    return names;
}

// The input names added to the page's own list of that item; a page without
// the item gets it, with the flags a new page's item has. So does a page
// whose item is a plain text (the empty default of a page written without
// readers): names merged into it would grant or restrict nothing.
void MergeNames(QzDocument& document, const CString& name, const CString& value, DWORD flags) {
    const QzText pieces = SplitNames(value);
    if (!document.HasItem(name)) {
        document.CreateItem(name, pieces, flags, QZ_ITEM_OPTION_REPLACE);
        return;
    }
    QzItem item;
    document.GetItem(name, &item);
    QzText held;
    item.GetValue(&held);
    // All the wanted bits must be present. A plain text item with flags 8 fails for authors, since
    // 8 & 104 is 8 and not 104, and is rebuilt below from its non-empty texts plus the new names.
    if ((item.GetFlags() & flags) != flags) {
        QzText names;
        for (const std::string& text : held.GetTexts()) {
            if (!text.empty()) {
                names.Append(text);
            }
        }
        for (const std::string& piece : pieces.GetTexts()) {
            if (!names.Contains(piece.c_str())) {
                names.Append(piece);
            }
        }
        document.CreateItem(name, names, flags, QZ_ITEM_OPTION_REPLACE);
        return;
    }
    for (const std::string& piece : pieces.GetTexts()) {
        if (!held.Contains(piece.c_str())) {
            item.Append(piece.c_str());
            // The local copy is kept in step with the item, so a name given twice in one input is
            // appended once.
            held.Append(piece);
        }
    }
}

// The level number of a folder-level column's display name, or 0 when the
// rest is no number in 1 to `depth` (a larger one is no column of the form).
DWORD LevelNumber(const CString& displayName, DWORD depth) {
    // "Subfolder Level 3" leaves "3" and gives 3 when depth is at least 3. Text without a leading
    // number parses as 0, and an overflowing one is clamped to the largest value; both fall
    // outside the range and give 0.
    CString rest = displayName;
    rest.Replace(kLevelPrefix, "");
    const long long number = std::strtoll(rest, nullptr, 10);
    return number >= 1 && number <= static_cast<long long>(depth) ? static_cast<DWORD>(number) : 0;
}

// The "FOLDERPATH" value with the folder levels 1 to the highest given below
// it, one "\"-separated step each; empty levels are left out.
CString BuildDynamicPath(CString folderPath, const std::vector<CString>& levels) {
    // With "Docs\" as the folder path and levels 1 = "a/b" and 3 = "c", the steps are "a_b" and
    // "c", each passed through Quote, and the result is "Docs", "\", first step, "\", second step.
    // An empty slot means that no input came for that level, because InsertPage stores a
    // placeholder for an empty one.
    CString path;
    for (std::size_t level = 1; level < levels.size(); ++level) {
        if (levels[level].IsEmpty()) {
            continue;
        }
        CString step = levels[level];
        // A level is one folder name: separators inside it would make more.
        step.Replace('\\', '_');
        step.Replace('/', '_');
        path += "\\";
        path += CFolderPathText::Quote(step);
    }
    // Drops trailing separators so that the join does not produce a double one. An empty folder
    // path gives a result that starts with a separator.
    folderPath.TrimRight('\\');
    return folderPath + path;
}

// The comparison is case-sensitive: "untitled" counts as no title, "Untitled" is kept as a real
// one.
bool IsUntitled(const CString& name) {
    return name.IsEmpty() || name == "untitled";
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

// The flags are those of the CVzForm part, which is complete by now. A flag raised after
// construction would still add the kind's columns in BuildFieldCollection, but its default list
// would stay empty and a new page would get none of those values.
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

// The field list grows in this order: inherited columns, folder levels, then the special columns.
// The inherited result is returned as it came, since the later steps report nothing.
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

// Read afresh on each call, once when the columns are built and again in InsertPage. If the option
// is lowered in between, inputs for the levels above the new count are skipped.
DWORD CVantryCorvaleForm::GetFolderLevelDepth() {
    const std::string path = std::string(HKEY_SERVER) + VANTRY_OPTIONS;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        return kDefaultFolderLevels;
    }
    // Zeroed and taken only when exactly four bytes came: a shorter value
    // would leave bytes undefined and could ask for billions of columns.
    DWORD value = 0;
    // Goes in as the buffer's capacity and comes back as the number of bytes stored. A value
    // longer than four bytes fails with an error status instead of being cut off.
    DWORD size = sizeof value;
    const LSTATUS status = RegQueryValueExA(key, "FolderLevelColumnCount", nullptr, nullptr,
                                            reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    // The limit itself is accepted: 100 stays 100, while 101 falls back to 2. Zero is accepted too
    // and means a form without folder-level columns.
    if (status != ERROR_SUCCESS || size != sizeof value || value > kMaxFolderLevels) {
        return kDefaultFolderLevels;
    }
    return value;
}

void CVantryCorvaleForm::GetFolderLevelXFields() {
    const DWORD depth = GetFolderLevelDepth();
    // Levels count from 1, matching LevelNumber, which treats 0 as no level.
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
    // The list takes over the new field, and the separate count has to move with it; adding to one
    // without the other would leave them disagreeing.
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

// Runs ahead of the write so that a bad date cannot leave a half-written page. It passes over the
// same inputs the writers pass over (null, read-only, not text), so a value that would not be
// written cannot cause a refusal.
int CVantryCorvaleForm::CheckBlogDates(CObArray& fields) {
    if (BlogEntryFlag == 0) {
        return 1;
    }
    for (int i = 0; i < fields.GetSize(); ++i) {
        const auto* field = static_cast<const CVzField*>(fields[i]);
        if (field == nullptr || field->NullValueFlag == 1 ||
            field->GetInternalName() != "c_BlogDate" || !IsTextKind(field->VzFieldType)) {
            continue;
        }
        CString name = field->GetInternalName();
        if (IsReadOnlyField(name) == 1) {
            continue;
        }
        CString formatted;
        if (FormatBlogDate(field->GetFieldValue(), formatted) == 0) {
            // Stops at the first bad value, so the message names one column even if several are
            // wrong. It shows the display name, although the match above is on the internal name.
            m_errorMessage.Format("The column %s holds no blog date: \"%s\" (it takes "
                                  "MM/DD/YYYY hh:mm AM or PM, or YYYY-MM-DD with an optional "
                                  "time hh:mm or hh:mm:ss)",
                                  static_cast<const char*>(field->GetDisplayName()),
                                  static_cast<const char*>(field->GetFieldValue()));
            return 0;
        }
    }
    return 1;
}

long CVantryCorvaleForm::Insert(CString& folderUnid, CString& /*folderName*/, CObArray& fields,
                                QzDocument& newDocument, QzDocument& parent, VzPageType pageType,
                                CVantryCorvalePage* page) {
    // Refused before anything is written.
    if (CheckBlogDates(fields) == 0) {
        // This return bypasses GuardedWrite, so the switch is turned off here to keep the rule
        // that -1 comes back with it off.
        QzSetThrowAllErrorsGlobal(0);
        return -1;
    }
    return GuardedWrite(m_errorMessage, [&]() -> long {
        // General defaults come first, then those of the kind, then the inputs in InsertPage.
        // Moving a default step after the inputs would overwrite what the caller supplied.
        FillPageDefaultValues(folderUnid, newDocument);
        if (BlogEntryFlag != 0) {
            FillBlogEntryDefaultValues(folderUnid, newDocument);
        }
        if (ImageFlag != 0) {
            FillImageDefaultValues(folderUnid, newDocument);
        }
        if (WikiPageFlag != 0) {
            FillWikiPageDefaultValues(folderUnid, newDocument);
        }
        if (BlogCommentFlag != 0) {
            FillBlogCommentDefaultValues(folderUnid, newDocument);
        }
        return InsertPage(fields, newDocument, parent, pageType, page);
    });
}

long CVantryCorvaleForm::Update(CString& /*folderUnid*/, CString& /*folderName*/, CObArray& fields,
                                QzDocument& document, WORD documentKind, CVzPage* page) {
    if (CheckBlogDates(fields) == 0) {
        QzSetThrowAllErrorsGlobal(0);
        return -1;
    }
    return GuardedWrite(m_errorMessage,
                        [&]() -> long { return UpdatePage(fields, document, documentKind, page); });
}

// The loop writes ordinary inputs straight away but only gathers the path, the name and the
// originator. These are used after it, because the columns may arrive in any order.
long CVantryCorvaleForm::InsertPage(CObArray& fields, QzDocument& newDocument, QzDocument& parent,
                                    VzPageType pageType, CVantryCorvalePage* page) {
    CString nameText;
    CString originator;
    CString folderPath;
    // Indexed by level number; slot 0 stays unused.
    std::vector<CString> levels;
    const DWORD depth = GetFolderLevelDepth();
    for (int i = 0; i < fields.GetSize(); ++i) {
        auto* field = static_cast<CVzField*>(fields[i]);
        if (field == nullptr) {
            continue;
        }
        const CString displayName = field->GetDisplayName();
        CString name = field->GetInternalName();
        CString value = field->GetFieldValue();
        // The path and level inputs are picked out by display name before the null check, so a
        // null level with an empty value still gets its placeholder. They end in a continue, which
        // keeps them from becoming items on the page.
        if (displayName == "FOLDERPATH") {
            folderPath = value;
            continue;
        }
        if (displayName.Find(kLevelPrefix) >= 0) {
            const DWORD level = LevelNumber(displayName, depth);
            if (level != 0) {
                // Grows to the highest level seen and never shrinks: level 3 followed by level 1
                // leaves four slots, with slot 2 empty.
                if (levels.size() <= level) {
                    levels.resize(level + 1);
                }
                levels[level] = value.IsEmpty() ? CString("(Not Categorized)") : value;
            }
            continue;
        }
        if (field->NullValueFlag == 1 || IsReadOnlyField(name) == 1) {
            continue;
        }
        const int type = field->VzFieldType;
        // Tested in the order date, number, text; a field of none of these kinds is passed over
        // without an error.
        if (IsDateKind(type)) {
            WriteDateField(field, newDocument);
        } else if (IsNumberKind(type)) {
            CreateNumber(newDocument, name, value);
        } else if (IsTextKind(type)) {
            if (name == "$REF") {
                continue;
            }
            // A comment's editors are the place's, whoever wrote it.
            if (name == "h_Authors" && BlogCommentFlag != 0) {
                // Set before the list is split, so on a comment even an empty author input ends up
                // with the editors instead of being dropped as a list without names.
                value = "[h_Editors]";
            }
            value = TextToWrite(name, value, nameText, originator);
            const bool names = name == "h_Readers" || name == "h_Authors";
            QzText list = names ? SplitNames(value) : QzText();
            if (names && list.GetCount() == 0) {
                // A list that names no one is no input: the defaults would
                // restrict an open page to them (readers) or give them a page
                // no input gave them (authors).
                continue;
            }
            if (name == "h_Readers") {
                // The defaults go after the input names: "Ann;Bob" becomes a list of five, Ann,
                // Bob and the three default readers.
                AddDefaultReaders(list);
                newDocument.CreateItem(name, list, kReadersFlags, QZ_ITEM_OPTION_REPLACE);
            } else if (name == "h_Authors") {
                AddDefaultAuthors(list);
                newDocument.CreateItem(name, list, kAuthorsFlags, QZ_ITEM_OPTION_REPLACE);
            } else {
                CreateText(newDocument, name, value);
            }
        }
    }
    // Without a usable level input the folder path is passed on exactly as given, trailing
    // separators included.
    if (!levels.empty()) {
        folderPath = BuildDynamicPath(folderPath, levels);
    }

    // The parent document decides whether this is a response; pageType is only handed on to
    // WriteResponseItems.
    const bool response = !parent.IsEmpty();
    if (response) {
        WriteResponseItems(newDocument, parent, pageType);
        // nameText is filled by TextToWrite, so it is empty when no name input was written. For a
        // blog comment the title set here is replaced by the "Comment by " name in the next step.
        if (IsUntitled(nameText)) {
            CreateText(newDocument, "h_Name", GenerateRespTitle(newDocument, parent));
        }
        if (BlogCommentFlag != 0 &&
            AppendFieldsToBlogComments(newDocument, parent, originator) == 0) {
            // Leaves before the save, so the items set so far stay on the document object and are
            // not saved by this call.
            return -1;
        }
        // Comes after the defaults and inputs on purpose: it blanks any folder id they set, so a
        // response carries none.
        CreateText(newDocument, "h_FolderUNID", "");
    }
    newDocument.Save(0);
    if (page != nullptr) {
        page->SetDocument(newDocument);
        page->SetDynamicSubfolder(folderPath);
        page->SetResponseFlag(response ? 1 : 0);
    }
    return 0;
}

// Fills in no defaults, so items without a matching input keep their values, apart from the
// comment and title items handled after the loop.
long CVantryCorvaleForm::UpdatePage(CObArray& fields, QzDocument& document, WORD documentKind,
                                    CVzPage* page) {
    if (!document.IsOpen()) {
        document.Open(0);
    }
    CString nameText;
    CString originator;
    for (int i = 0; i < fields.GetSize(); ++i) {
        auto* field = static_cast<CVzField*>(fields[i]);
        if (field == nullptr) {
            continue;
        }
        CString name = field->GetInternalName();
        CString value = field->GetFieldValue();
        // Here the null check comes before the folder path, unlike on insert: a null "FOLDERPATH"
        // leaves the page object's sub-folder as it was.
        if (field->NullValueFlag == 1 || IsReadOnlyField(name) == 1) {
            continue;
        }
        if (field->GetDisplayName() == "FOLDERPATH") {
            if (page != nullptr) {
                page->SetDynamicSubfolder(value);
            }
            continue;
        }
        const int type = field->VzFieldType;
        if (IsDateKind(type)) {
            WriteDateField(field, document);
        } else if (IsNumberKind(type)) {
            CreateNumber(document, name, value);
        } else if (IsTextKind(type)) {
            if (name == "$REF") {
                continue;
            }
            // Merging means that names can be added through these two inputs but not taken away.
            // The default readers and authors are not added again.
            if (name == "h_Readers") {
                MergeNames(document, name, value, kReadersFlags);
                continue;
            }
            if (name == "h_Authors") {
                MergeNames(document, name, value, kAuthorsFlags);
                continue;
            }
            value = TextToWrite(name, value, nameText, originator);
            CreateText(document, name, value);
        }
    }
    if (BlogCommentFlag != 0) {
        // An unopened document stands for "no parent", which makes the call below leave the parent
        // id items alone.
        QzDocument noParent;
        if (AppendFieldsToBlogComments(document, noParent, originator) == 0) {
            return -1;
        }
    }
    // Whole values are compared, not bits, so 5 does not count as a response although it contains
    // 4.
    const bool response = documentKind == 4 || documentKind == 8 || documentKind == 12;
    if (response) {
        // The title is a courtesy: a parent that cannot be read leaves it.
        try {
            QzDocument parent;
            // An unreadable parent shows up either as a non-zero status here or as an exception,
            // depending on the throw switch. Both skip the title and go on to the save.
            if (document.GetParentDocument(&parent) == 0 && IsUntitled(nameText)) {
                CreateText(document, "h_Name", GenerateRespTitle(document, parent));
            }
        } catch (QzStatusException&) {
        }
    }
    document.Save(0);
    if (page != nullptr) {
        page->SetDocument(document);
        // An update only ever clears the flag; for a response the page object keeps the value it
        // had.
        if (!response) {
            page->SetResponseFlag(0);
        }
    }
    return 0;
}

// Besides returning the value, it records two inputs for the steps after the loop. Both writers
// must therefore pass ordinary text inputs through it, or the title and comment steps would work
// with empty strings.
CString CVantryCorvaleForm::TextToWrite(const CString& name, CString value, CString& nameText,
                                        CString& originator) const {
    if (name == "h_Originator" && BlogCommentFlag != 0) {
        originator = value;
    }
    if (name == "c_BlogDate" && BlogEntryFlag != 0) {
        // Checked before the write began (CheckBlogDates).
        CString formatted;
        if (FormatBlogDate(value, formatted) == 1) {
            value = formatted;
        }
    }
    if (name == "h_Name") {
        nameText = value;
    }
    return value;
}

// "@Created" is left out, so an input cannot set it.
void CVantryCorvaleForm::WriteDateField(CVzField* field, QzDocument& document) {
    const CString name = field->GetInternalName();
    if (name == "@Created") {
        return;
    }
    const QzDatetime& value = field->DateValue;
    const int type = field->VzFieldType;
    QzDatetimes values;
    // For a date or time control a null input adds no value, yet the item is still written below,
    // now empty, which clears an older date. Other custom date kinds take the value as it is, null
    // included.
    if (IsCustomItem(name)) {
        // A custom date control keeps its day, a time control its time of day.
        if (type == VZ_FIELD_DATECONTROL) {
            if (!value.IsNull()) {
                values.Append(DateOnly(value));
            }
        } else if (type == VZ_FIELD_TIMECONTROL) {
            if (!value.IsNull()) {
                values.Append(TimeOnly(value));
            }
        } else {
            values.Append(value);
        }
    } else if (!value.IsNull()) {
        // A due date that comes with 17:00 keeps its day and loses the time; other built-in date
        // items keep both parts.
        const bool dateOnly = name == "h_TaskDueDate" || name == "h_TaskStartDate";
        values.Append(dateOnly ? DateOnly(value) : value);
    }
    document.CreateItem(name, values, kItemFlags, QZ_ITEM_OPTION_REPLACE);
}

void CVantryCorvaleForm::FillDefaults(const CObArray& list, QzDocument& document,
                                      const char* ownUnidItem) {
    for (int i = 0; i < list.GetSize(); ++i) {
        auto* field = static_cast<CVzField*>(list[i]);
        const CString name = field->GetInternalName();
        const int type = field->VzFieldType;
        if (IsTextKind(type)) {
            CString value = field->GetFieldValue();
            // Compared without regard to case. The id is taken from the document being written,
            // which is why this value cannot sit in the static table.
            if (ownUnidItem != nullptr && name.CompareNoCase(ownUnidItem) == 0) {
                QzUniversalID unid;
                document.GetUniversalID(&unid);
                value = unid.GetText().c_str();
            }
            CreateText(document, name, value);
        } else if (IsNumberKind(type)) {
            CreateNumber(document, name, field->GetFieldValue());
        } else if (IsDateKind(type)) {
            QzDatetimes values;
            // Only this item starts with the current moment; other date defaults are created
            // without a value.
            if (name == "h_DateTimeList") {
                QzDatetime now;
                SetDatetimeToNow(&now);
                values.Append(now);
            }
            document.CreateItem(name, values, kItemFlags, QZ_ITEM_OPTION_REPLACE);
        }
    }
}

int CVantryCorvaleForm::FillBlogEntryDefaultValues(CString& /*folderUnid*/, QzDocument& document) {
    FillDefaults(BlogEntryFieldArray, document, nullptr);
    return 1;
}

int CVantryCorvaleForm::FillImageDefaultValues(CString& /*folderUnid*/, QzDocument& document) {
    FillDefaults(ImageFieldArray, document, nullptr);
    return 1;
}

int CVantryCorvaleForm::FillWikiPageDefaultValues(CString& /*folderUnid*/, QzDocument& document) {
    // The first version of a wiki page is its own original.
    FillDefaults(WikiPageFieldArray, document, "c_OriginalUNID");
    return 1;
}

int CVantryCorvaleForm::FillBlogCommentDefaultValues(CString& /*folderUnid*/,
                                                     QzDocument& document) {
    FillDefaults(BlogCommentFieldArray, document, nullptr);
    return 1;
}

int CVantryCorvaleForm::AppendFieldsToBlogComments(QzDocument& document, QzDocument& parent,
                                                   CString& originator) {
    // A failure keeps the caller's mode: switching it off would let the rest
    // of the write fail unseen.
    const int callerMode = QzGetThrowAllErrorsGlobal();
    CString text;
    const int result = VzCatching(text, 0, [&]() -> int {
        if (!parent.IsEmpty()) {
            QzUniversalID parentId;
            parent.GetUniversalID(&parentId);
            const std::string id = parentId.GetText();
            // Both items get the same id; the second replaces the empty default from the comment
            // table.
            CreateText(document, "h_SetParentUnid", id.c_str());
            CreateText(document, "c_ParentUnid", id.c_str());
        }
        for (const char* name :
             {"h_AlternateName", "h_LastEditor", "h_LastEditorDisplayName", "h_Originator"}) {
            CreateText(document, name, originator);
        }
        // Written after the title step in InsertPage, so this name is the one a comment ends up
        // with.
        CreateText(document, "h_Name", CString("Comment by ") + originator);
        return 1;
    });
    QzSetThrowAllErrorsGlobal(callerMode);
    if (result == 0) {
        SetErrorMessage(text);
    }
    return result;
}

int CVantryCorvaleForm::AddDefaultReaders(QzText& readers) {
    // Appending to a list calls nothing that could fail.
    QzSetThrowAllErrorsGlobal(1);
    for (const char* name : kDefaultReaders) {
        readers.Append(name);
    }
    return 1;
}

int CVantryCorvaleForm::AddDefaultAuthors(QzText& authors) {
    QzSetThrowAllErrorsGlobal(1);
    // Names are appended without looking for duplicates, so one already in the input appears
    // twice.
    for (const char* name : kDefaultAuthors) {
        authors.Append(name);
    }
    return 1;
}
