/*
 * Walks the pages a statement selects, fills the host's buffers from them and carries out updates,
 * deletes, formulas and attachment transfers on the current page. The constructor copies the
 * form's fields for the output columns; FetchNextRecord has the data set fill these copies and
 * converts them by a plan that pairs columns with fields. Long columns are left out of that pass:
 * GetData delivers the first piece of the rich-text ones and GetValue the following pieces. In the
 * other direction PutValue collects pieces until CompleteValue writes the finished value to the
 * page.
 */
#include "VXRecordSetVz.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "CharacterSet.h"
#include "ConvertFieldValue.h"
#include "Exception.h"
#include "IVzDataSet.h"
#include "IVzForm.h"
#include "OdbcTypes.h"
#include "QzStatusException.h"
#include "QzUniversalID.h"
#include "Registry.h"
#include "TempFile.h"
#include "VXAccessDefVz.h"
#include "VXAttach.h"
#include "VXCollection.h"
#include "VXField.h"
#include "VXFieldInfo.h"
#include "VXRTFVz.h"
#include "Valtext.h"
#include "VzField.h"

namespace {

// FetchNextRecord leaves these columns out of the plain conversion; their data goes out in pieces
// through GetData and GetValue.
bool IsLongColumn(const tagVXFieldInfo& info) {
    return info.m_sqlType == SQL_LONGVARCHAR || info.m_sqlType == SQL_LONGVARBINARY;
}

// Writes `value` (of the fixed-size C type `sourceCType`) into the column's
// buffer in the column's C type. A buffer length of 0 on a fixed-size C type
// means the type's own size, as the table's descriptors give it. 0 with the
// indicator set to the bytes written; a value the buffer cannot take is SQL
// NULL and 0x202 with the conversion's text in `error`.
long WriteFixed(const void* value, short sourceCType, const tagVXFieldInfo* descriptor,
                CString& error) {
    long room = descriptor->m_bufferLength;
    const long fixed = GetCTypeSize(descriptor->m_cType);
    // A SQL_C_DOUBLE column bound with length 0 gets a room of 8 bytes. A C type without a fixed
    // size keeps the length it was given, even 0.
    if (fixed > 0 && room == 0) {
        room = fixed;
    }
    long written = 0;
    const long converted =
        ConvertFieldValue(value, sourceCType, GetCTypeSize(sourceCType), descriptor->m_data,
                          descriptor->m_cType, room, &written, &error);
    // A truncated value counts as written: the indicator then holds the bytes that fitted, and the
    // caller sees success.
    const bool ok = converted == VX_CONVERT_OK || converted == VX_CONVERT_TRUNCATED;
    if (descriptor->m_lengthOrIndicator != nullptr) {
        *descriptor->m_lengthOrIndicator = ok ? static_cast<std::int32_t>(written) : SQL_NULL_DATA;
    }
    return ok ? VX_SUCCESS : VX_NATIVE_ERROR;
}

} // namespace

CVXRecordSetVz::CVXRecordSetVz(CVXAccessDefVz* accessDefinition)
    : CVXRecordSet(accessDefinition)
    , m_valueList(new CObArray)
    , m_accessDefinition(accessDefinition)
    , m_rtfCollection(new CVXCollection(10)) {
    if (m_accessDefinition != nullptr) {
        m_accessDefinition->GetVzDataSet(m_dataSet);
        m_accessDefinition->GetVzForm(m_form);
    }
    m_attachmentFileNameFlag = ReadAttachmentOptions();
    // Without a form there are no fields to copy, and the plan stays empty. Should a fetch get
    // that far, OutputsFit notices the difference and has the plan made then.
    if (m_form == nullptr || m_accessDefinition == nullptr) {
        return;
    }
    if (m_form->GetTotalFields() == 0) {
        m_form->BuildFieldCollection();
    }
    const int count = m_accessDefinition->GetFieldSize();
    for (int i = 0; i < count; ++i) {
        CVXField* column = m_accessDefinition->GetFieldFromFields(i);
        if (column == nullptr || !IsOutputDirection(column->GetDataDirection())) {
            continue;
        }
        // Counted before the form is asked, so that FetchNextRecord can tell a statement without
        // outputs from one whose outputs the form does not know.
        ++m_outputColumns;
        const CString name = column->GetFieldName();
        CVzField* formField = nullptr;
        if (m_form->GetField(name, formField) != 1 || formField == nullptr) {
            continue;
        }
        // The data set writes each page's values into these copies, which leaves the form's own
        // fields unchanged. The destructor deletes them.
        auto* copy = new CVzField(formField);
        m_valueList->Add(copy);
        const ::VzFieldType type = copy->GetFieldKind();
        CVXObject* existing = nullptr;
        // Only rich-text and static fields are served in pieces. A name listed twice gets one
        // object, shared by both columns.
        if ((type != VZ_FIELD_RICHTEXT && type != VZ_FIELD_STATIC) ||
            m_rtfCollection->GetObject(name, existing) == VX_SUCCESS) {
            continue;
        }
        // Two objects are made per name: this one serves the record set's reads, the second goes
        // into the statement's collection. The names accepted there are noted, so that
        // DeleteRTFObjects can find the entries again.
        m_rtfCollection->AddObject(name, new CVXRTFVz(copy->GetInternalName(), this, m_dataSet));
        CVXCollection* shared = m_accessDefinition->GetRTFCollection();
        auto* second = new CVXRTFVz(copy->GetInternalName(), this, m_dataSet);
        if (shared != nullptr && shared->AddObject(name, second) == VX_SUCCESS) {
            m_registeredNames.Add(name);
        } else {
            delete second; // nobody else would free it
        }
    }
    PlanOutputs();
}

CVXRecordSetVz::~CVXRecordSetVz() {
    for (int i = 0; i < m_valueList->GetSize(); ++i) {
        delete m_valueList->GetAt(i);
    }
    m_valueList->RemoveAll();
    delete m_valueList;
    DeleteRTFObjects();
}

void CVXRecordSetVz::DeleteRTFObjects() {
    POSITION position = m_rtfCollection->GetStartObjectPosition();
    while (position != nullptr) {
        delete m_rtfCollection->GetNextObject(position);
    }
    m_rtfCollection->ClearCollection();
    delete m_rtfCollection;
    m_rtfCollection = nullptr;

    // The statement's objects that point at this record set (made here or by
    // an insert) go with it: take them out of its collection, which has no
    // removal, by rebuilding it.
    CVXCollection* shared =
        m_accessDefinition != nullptr ? m_accessDefinition->GetRTFCollection() : nullptr;
    if (shared == nullptr || shared->GetCollectionSize() == 0) {
        return;
    }
    // Entries of other owners are set aside with their names and added again after the collection
    // is emptied, while those of this record set are deleted during the walk.
    std::vector<std::pair<CString, CVXObject*>> kept;
    position = shared->GetStartObjectPosition();
    while (position != nullptr) {
        CString key;
        CVXObject* object = shared->GetNextObject(position, key);
        // An insert's objects also serve through this record set.
        bool mine = object != nullptr && object->GetParent() == this;
        for (int i = 0; i < m_registeredNames.GetSize() && !mine; ++i) {
            mine = m_registeredNames[i] == key;
        }
        if (mine) {
            delete object;
        } else {
            kept.emplace_back(key, object);
        }
    }
    // ClearCollection drops the entries without deleting the objects; the kept pointers are still
    // good when they are added again.
    shared->ClearCollection();
    for (auto& entry : kept) {
        shared->AddObject(entry.first, entry.second);
    }
}

long CVXRecordSetVz::FetchNextRecord() {
    if (m_dataSet == nullptr || m_accessDefinition == nullptr) {
        return VX_FAILURE;
    }
    // A statement without outputs (an update or delete by its condition)
    // still walks its pages; outputs the form does not know are a mistake.
    if (m_valueList->GetSize() == 0 && m_outputColumns > 0) {
        SetNativeErrorText("No output column of the statement is a field of form <" +
                           (m_form != nullptr ? m_form->GetDisplayName() : CString()) + ">");
        return VX_FAILURE;
    }
    // -1 stands before column 0, so GetNeededDataColumn searches from the first column again for
    // the new row.
    m_accessDefinition->SetNextLongDataIndex(-1);
    try {
        const long fetched = m_dataSet->FetchNextItem(m_sortedFetch, m_valueList);
        // The data set answers 0 when no page is left, 2 for a native error and -1 for a failure.
        // Any other answer means that a page was fetched.
        if (fetched == 0) {
            return VX_NO_MORE_DATA;
        }
        if (fetched == 2) {
            SetNativeErrorText(m_dataSet->GetErrorMessage());
            return VX_NATIVE_ERROR;
        }
        if (fetched == -1) {
            SetNativeErrorText(m_dataSet->GetErrorMessage());
            return VX_FAILURE;
        }
        // The host may change the statement's columns between two fetches. The plan is remade only
        // when their number, a column pointer or a name differs, so an unchanged statement costs
        // no lookups by name.
        if (!OutputsFit()) {
            PlanOutputs();
        }
        long result = VX_SUCCESS;
        for (const OutputColumn& output : m_outputs) {
            // A column without a field of the form has nothing to convert; its buffer stays as it
            // is.
            if (output.field == nullptr) {
                continue;
            }
            // The descriptor is read again for each row and is not kept in the plan, so a buffer
            // bound anew since the last fetch is the one that gets filled.
            const tagVXFieldInfo& info = output.column->GetFieldInfo();
            if (IsLongColumn(info) || info.m_dataDirection == VX_INOUT_INPUT) {
                continue;
            }
            if (ConvertValue(*output.field, output.kind, output.source, info) != VX_SUCCESS) {
                // The first failing column ends the row: the columns behind it keep their old
                // contents, and no rich text is fetched.
                result = VX_NATIVE_ERROR;
                break;
            }
        }
        if (result == VX_SUCCESS) {
            result = GetData();
        }
        // A page that was read counts as a row even when one of its values could not be converted.
        CountRow();
        return result;
    } catch (CException* e) {
        char text[1024] = {};
        e->GetErrorMessage(text, sizeof text);
        e->Delete();
        SetNativeErrorText(text);
    } catch (QzStatusException& e) {
        char text[512] = {};
        QzGetErrorMessageText(e.GetStatus(), text, sizeof text);
        SetNativeErrorText(text);
    } catch (std::exception& e) {
        SetNativeErrorText(e.what());
    } catch (...) {
        SetNativeErrorText("Unexpected failure while fetching a row");
    }
    return VX_FAILURE;
}

long CVXRecordSetVz::GetMoreData() {
    // Nothing is left to do here, since further pieces are asked for column by column through
    // GetValue.
    return 0;
}

void CVXRecordSetVz::SetNativeErrorText(const char* text) {
    CVXRecordSet::SetNativeErrorText(CString("[Tessaly/Vantry, RecordSet]") + text);
}

// Makes one entry per column, even for a missing column or one without a field. Entry i thus
// stands for column i, which OutputsFit relies on. The name lookup and the choice of text source
// are done here once and not for each row.
void CVXRecordSetVz::PlanOutputs() {
    m_outputs.clear();
    const int count = m_accessDefinition != nullptr ? m_accessDefinition->GetFieldSize() : 0;
    for (int i = 0; i < count; ++i) {
        OutputColumn output;
        output.column = m_accessDefinition->GetFieldFromFields(i);
        if (output.column != nullptr) {
            output.name = output.column->GetFieldInfo().m_name;
            if (FindVzField(*m_valueList, output.name, output.field) == 1) {
                output.kind = output.field->GetFieldKind();
                output.source = TextSourceOf(output.field->GetDisplayName());
            }
        }
        m_outputs.push_back(output);
    }
}

// Compares the name as well as the pointer: a column object that is reused under another name
// needs a new field and so a new plan.
bool CVXRecordSetVz::OutputsFit() const {
    if (m_accessDefinition == nullptr ||
        static_cast<std::size_t>(m_accessDefinition->GetFieldSize()) != m_outputs.size()) {
        return false;
    }
    for (std::size_t i = 0; i < m_outputs.size(); ++i) {
        const OutputColumn& output = m_outputs[i];
        if (m_accessDefinition->GetFieldFromFields(static_cast<int>(i)) != output.column ||
            (output.column != nullptr && !(output.column->GetFieldInfo().m_name == output.name))) {
            return false;
        }
    }
    return true;
}

// Four display names stand for values taken from the page's identity or position instead of the
// item's text. The comparison is exact, so a differently cased name is an ordinary text field.
CVXRecordSetVz::TextSource CVXRecordSetVz::TextSourceOf(const CString& displayName) {
    static const struct {
        const char* name;
        TextSource source;
    } kSources[] = {{"Computed_Key", TextSource::kKey},
                    {"UNID", TextSource::kUnid},
                    {"$REF", TextSource::kParent},
                    {"FOLDERPATH", TextSource::kFolderPath}};
    for (const auto& named : kSources) {
        if (displayName == named.name) {
            return named.source;
        }
    }
    return TextSource::kText;
}

// Converts a single field outside the plan by working out its kind and text source on the spot.
// ExecuteNativeScript uses it for the column a formula reports.
long CVXRecordSetVz::ConvertScrivaToZELData(CVzField* field, tagVXFieldInfo* descriptor) {
    if (field == nullptr || descriptor == nullptr) {
        return VX_FAILURE;
    }
    return ConvertValue(*field, field->GetFieldKind(), TextSourceOf(field->GetDisplayName()),
                        *descriptor);
}

// Writes one field into the host's buffer according to its kind. Kinds without a case, rich text
// among them, leave buffer and indicator untouched and count as success.
long CVXRecordSetVz::ConvertValue(const CVzField& field, ::VzFieldType kind, TextSource source,
                                  const tagVXFieldInfo& descriptor) {
    switch (kind) {
    case VZ_FIELD_DOCAUTHOR:
    case VZ_FIELD_NAMEPOPUP:
    case VZ_FIELD_SERIAL:
    case VZ_FIELD_SUBJECT:
    case VZ_FIELD_TEXTINPUT:
    case VZ_FIELD_TEXTAREA:
    case VZ_FIELD_TEXTPOPUP:
    case VZ_FIELD_HTML: {
        std::string key; // the text of a universal id, where the text is one
        const char* text = field.TextValue.GetText();
        std::size_t length = std::strlen(text);
        switch (source) {
        case TextSource::kKey:
            text = field.FieldValue.GetString();
            length = static_cast<std::size_t>(field.FieldValue.GetLength());
            // A page without a computed key is identified by its own universal id instead.
            if (length == 0) {
                key = field.DocumentUnid.GetText();
            }
            break;
        case TextSource::kUnid:
            key = field.DocumentUnid.GetText();
            break;
        case TextSource::kParent:
            // Without a parent the text is empty. With one, the parent's universal id is served
            // unless ParentKeyFlag is 1; then TextValue, already chosen above, is left standing.
            if (field.HasParentFlag == 0) {
                length = 0;
            } else if (field.ParentKeyFlag != 1) {
                key = field.ParentUnid.GetText();
            }
            break;
        case TextSource::kFolderPath:
            text = field.FieldValue.GetString();
            length = static_cast<std::size_t>(field.FieldValue.GetLength());
            break;
        case TextSource::kText:
            break;
        }
        // An empty `key` leaves the text chosen in the switch. Otherwise the pointer goes into
        // `key`, which therefore has to live until the copy below is done.
        if (!key.empty()) {
            text = key.data();
            length = key.size();
        }
        if (descriptor.m_data == nullptr || descriptor.m_bufferLength <= 0) {
            // No room even for the terminating zero: the full length tells
            // the host how much it needs; nothing is written.
            if (descriptor.m_lengthOrIndicator != nullptr) {
                *descriptor.m_lengthOrIndicator = static_cast<std::int32_t>(length);
            }
            return VX_SUCCESS;
        }
        // One byte is kept for the closing zero. "Members" in a buffer of 5 becomes "Memb" with an
        // indicator of 4: the text is cut without an error, and the indicator counts the bytes
        // written, not the 7 available.
        const std::size_t written =
            std::min(static_cast<std::size_t>(descriptor.m_bufferLength - 1), length);
        char* target = static_cast<char*>(descriptor.m_data);
        std::memcpy(target, text, written);
        target[written] = '\0';
        if (descriptor.m_lengthOrIndicator != nullptr) {
            *descriptor.m_lengthOrIndicator = static_cast<std::int32_t>(written);
        }
        return VX_SUCCESS;
    }
    case VZ_FIELD_DATECONTROL:
    case VZ_FIELD_DOCCREATED:
    case VZ_FIELD_DOCMODIFIED:
    case VZ_FIELD_TIMECONTROL: {
        // Works on a copy, because the change to local time alters the value in place and the
        // field must keep what the data set stored.
        QzDatetime value = field.DateValue;
        if (!value.IsEmpty() && m_dataSet != nullptr) {
            m_dataSet->ConvertToLocalTime(value);
        }
        CString error;
        if (ConvertDatetimeToTimestamp(value, &descriptor, &error) != VX_SUCCESS) {
            SetNativeErrorText("Column <" + descriptor.m_name + ">: " + error);
            return VX_NATIVE_ERROR;
        }
        return VX_SUCCESS;
    }
    case VZ_FIELD_DOCSIZE:
    case VZ_FIELD_NUMBER: {
        // The document size is a whole number; a number item is served as
        // stored.
        const double value =
            kind == VZ_FIELD_DOCSIZE ? static_cast<double>(field.NumberValue) : field.DoubleValue;
        // NaN and infinity have no value to serve. The column becomes NULL and the error code
        // makes FetchNextRecord end the row there.
        if (!std::isfinite(value)) {
            if (descriptor.m_lengthOrIndicator != nullptr) {
                *descriptor.m_lengthOrIndicator = SQL_NULL_DATA;
            }
            SetNativeErrorText("Column <" + descriptor.m_name +
                               ">: the stored number is not finite");
            return VX_NATIVE_ERROR;
        }
        if (descriptor.m_data == nullptr) {
            return VX_SUCCESS;
        }
        CString error;
        if (WriteFixed(&value, SQL_C_DOUBLE, &descriptor, error) != VX_SUCCESS) {
            SetNativeErrorText("Column <" + descriptor.m_name + ">: " + error);
            return VX_NATIVE_ERROR;
        }
        return VX_SUCCESS;
    }
    default:
        return VX_SUCCESS;
    }
}

long CVXRecordSetVz::ConvertDatetimeToTimestamp(QzDatetime& value, const tagVXFieldInfo* descriptor,
                                                CString* error) {
    if (descriptor == nullptr) {
        return VX_SUCCESS;
    }
    // An empty value, or one with neither date nor time, is a plain NULL and no error.
    if (value.IsEmpty() || (!value.HasDate() && !value.HasTime())) {
        if (descriptor->m_lengthOrIndicator != nullptr) {
            *descriptor->m_lengthOrIndicator = SQL_NULL_DATA;
        }
        return VX_SUCCESS;
    }
    // These values stand in for a missing half: 14:30 without a date becomes 1980-01-01 14:30:00,
    // and a date without a time becomes midnight of that day.
    int year = 1980;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int hundredths = 0;
    if (value.HasDate()) {
        value.GetDate(&month, &day, &year);
    }
    if (value.HasTime()) {
        value.GetTime(&hour, &minute, &second, &hundredths);
    }
    TIMESTAMP_STRUCT stamp{};
    stamp.year = static_cast<odbc::SQLSMALLINT>(year);
    stamp.month = static_cast<odbc::SQLUSMALLINT>(month);
    stamp.day = static_cast<odbc::SQLUSMALLINT>(day);
    stamp.hour = static_cast<odbc::SQLUSMALLINT>(hour);
    stamp.minute = static_cast<odbc::SQLUSMALLINT>(minute);
    stamp.second = static_cast<odbc::SQLUSMALLINT>(second);
    // ODBC counts the fraction in billionths of a second, so a hundredth is 10,000,000 of them: 25
    // hundredths give 250,000,000.
    stamp.fraction = static_cast<odbc::SQLUINTEGER>(hundredths) * 10000000u;
    if (descriptor->m_data == nullptr) {
        return VX_SUCCESS;
    }
    CString text;
    const long result = WriteFixed(&stamp, SQL_C_TIMESTAMP, descriptor, text);
    if (error != nullptr) {
        *error = text;
    }
    return result;
}

long CVXRecordSetVz::GetData() {
    if (m_accessDefinition == nullptr) {
        return VX_SUCCESS;
    }
    long result = VX_SUCCESS;
    if (m_rtfCollection == nullptr || m_rtfCollection->GetCollectionSize() == 0) {
        return result; // no rich-text column to serve
    }
    const int count = m_accessDefinition->GetFieldSize();
    for (int i = 0; i < count; ++i) {
        CVXField* column = m_accessDefinition->GetFieldFromFields(i);
        if (column == nullptr) {
            continue;
        }
        // The copied descriptor still carries the host's pointers, so the piece and its indicator
        // land in the host's own memory.
        tagVXFieldInfo info = column->GetFieldInfo();
        if (!IsLongColumn(info) || info.m_dataDirection == VX_INOUT_INPUT ||
            info.m_returnedValue != 0) {
            continue;
        }
        CVXObject* object = nullptr;
        auto* rtf = m_rtfCollection->GetObject(info.m_name, object) == VX_SUCCESS
                        ? dynamic_cast<CVXRTFVz*>(object)
                        : nullptr;
        if (rtf == nullptr) {
            // An attachments column has no rich-text object; the columns
            // after it still get their first piece.
            continue;
        }
        // GetNextPiece answers -1 until this has run once for the object.
        if (rtf->IsSharedBufferCreated() == 0) {
            result = rtf->CreateSharedBuffer();
            if (result != VX_SUCCESS) {
                return result;
            }
        }
        // Exports and converts the whole value before its first piece is served, and starts
        // serving at byte 0 again. GetValue must not go through here, or the host would receive
        // the first piece over and over.
        result = rtf->FetchRichText();
        if (result != VX_SUCCESS && result != VX_NO_MORE_DATA) {
            return result;
        }
        result = rtf->GetNextPiece(info);
        if (result != VX_SUCCESS && result != VX_NO_MORE_DATA) {
            return result;
        }
    }
    // The end of one column's value is not the end of the rows. Passed on, the code would tell the
    // caller of FetchNextRecord that no page is left.
    return result == VX_NO_MORE_DATA ? VX_SUCCESS : result;
}

long CVXRecordSetVz::SetSortedFetch(int flag) {
    m_sortedFetch = flag;
    return VX_SUCCESS;
}

long CVXRecordSetVz::GetVzDataSet(IVzDataSet*& dataSet) {
    dataSet = m_dataSet;
    return VX_SUCCESS;
}

// Answers 1 with the first field of that display name, or 0 with `field` left as it was, so the
// caller has to initialise it. When two columns have the same name, both plan entries point at the
// first copy.
int CVXRecordSetVz::FindVzField(CObArray& fields, CString name, CVzField*& field) {
    for (int i = 0; i < fields.GetSize(); ++i) {
        auto* candidate = static_cast<CVzField*>(fields.GetAt(i));
        if (candidate != nullptr && candidate->GetDisplayName() == name) {
            field = candidate;
            return 1;
        }
    }
    return 0;
}

// Cuts the text to `length` - 1 characters and ends it with a zero; a length of 1 gives an empty
// text. `id` must point at 16 bytes.
void CVXRecordSetVz::ConvertUNIDToText(const BYTE id[16], char* buffer, int length) {
    if (buffer == nullptr || length <= 0) {
        return;
    }
    const std::string text = QzUniversalID::FromBytes(id).GetText();
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(length - 1));
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
}

unsigned long CVXRecordSetVz::ReadAttachmentOptions() {
    CString keyPath = HKEY_SERVER;
    keyPath += HKEY_ZEL_OPTIONS;
    HKEY key = nullptr;
    unsigned long value = 0;
    // Whatever goes wrong leaves 0: a missing key, a missing value, or a value that is not a
    // DWORD, which the type restriction in the query rejects.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        DWORD number = 0;
        DWORD size = sizeof number;
        if (RegGetValueA(key, nullptr, WRITEATTACHMENTFILENAME_FLAG, RRF_RT_REG_DWORD, nullptr,
                         &number, &size) == ERROR_SUCCESS) {
            value = number;
        }
        RegCloseKey(key);
    }
    return value;
}

// --- Writes on the current page ------------------------------------------------

namespace {

// Narrower than IsLongColumn: a SQL_LONGVARCHAR input is not collected in pieces by PutValue but
// goes to the page with the ordinary fields.
bool IsLongBinaryInput(const tagVXFieldInfo& info) {
    return info.m_sqlType == SQL_LONGVARBINARY && info.m_dataDirection == VX_INOUT_INPUT;
}

// The attachment's file name: its last component after "\", "/" or ":";
// empty when that names no file ("", "." or "..").
CString LastComponent(const CString& name) {
    // For "C:\tmp/a.doc" the last separator is at 6 and the rest from 7 is "a.doc". Without a
    // separator `cut` stays -1 and the whole name is taken; a name that ends in a separator gives
    // an empty one.
    int cut = -1;
    for (int i = 0; i < name.GetLength(); ++i) {
        if (name[i] == '\\' || name[i] == '/' || name[i] == ':') {
            cut = i;
        }
    }
    CString last = name.Mid(cut + 1);
    if (last == "." || last == "..") {
        last.Empty();
    }
    return last;
}

// Called between a detached file's creation and its write (tests only).
void (*g_detachHook)(const char* path) = nullptr;

// Paths are native; names on disk are UTF-8. False (errno EILSEQ) for a path
// that names nothing on disk: a byte Windows-1252 leaves undefined.
bool DiskPath(const CString& native, std::string& disk) {
    if (ConvertCp1252ToUtf8(native.GetString(), disk) != TRUE) {
        errno = EILSEQ;
        return false;
    }
    return true;
}

// Reserves a new regular file for `fileName` in `directory`, never through a
// link and never over an existing file: "report.doc", then "report (1).doc"
// and so on. True with its path and the descriptor the creation returned,
// which the caller closes.
bool ReserveFile(const CString& directory, const CString& fileName, CString& path,
                 int& descriptor) {
    CString base = fileName;
    CString extension;
    const int dot = fileName.ReverseFind('.');
    // A dot in first place starts no extension, so a second ".profile" becomes ".profile (1)".
    // Otherwise the last dot counts: "archive.tar.gz" becomes "archive.tar (1).gz".
    if (dot > 0) {
        base = fileName.Left(dot);
        extension = fileName.Mid(dot);
    }
    // Tries the plain name and then the numbers 1 to 999. If all are taken, the answer is false
    // with errno still EEXIST, from which DetachFile words its message.
    for (int n = 0; n < 1000; ++n) {
        CString candidate = directory + fileName;
        if (n > 0) {
            candidate.Format("%s%s (%d)%s", directory.GetString(), base.GetString(), n,
                             extension.GetString());
        }
        std::string disk;
        if (!DiskPath(candidate, disk)) {
            return false;
        }
        // O_EXCL makes the test for an existing name and the creation a single step; checking
        // first and creating later would let another process take the name in between. It also
        // refuses a name that is a symbolic link.
        descriptor = open(disk.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor >= 0) {
            path = candidate;
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

// True while `path` still names the file open on `descriptor`.
bool StillNames(const CString& path, int descriptor) {
    struct stat named {};
    struct stat opened {};
    std::string disk;
    // lstat looks at the name itself and fstat at the open file. Equal device and inode numbers
    // mean the same file; a link put in the name's place has an inode of its own and fails the
    // comparison.
    return DiskPath(path, disk) && lstat(disk.c_str(), &named) == 0 &&
           fstat(descriptor, &opened) == 0 && named.st_dev == opened.st_dev &&
           named.st_ino == opened.st_ino;
}

} // namespace

// Fetches a column by the host's number and copies its descriptor into `info`. A number out of
// range sets the error text and answers null, with `info` left as it was.
CVXField* CVXRecordSetVz::Column(unsigned int column, tagVXFieldInfo& info) {
    CVXField* field = m_accessDefinition != nullptr &&
                              column < static_cast<unsigned int>(m_accessDefinition->GetFieldSize())
                          ? m_accessDefinition->GetFieldFromFields(static_cast<int>(column))
                          : nullptr;
    if (field == nullptr) {
        CString text;
        text.Format("The statement has no column %u", column);
        SetNativeErrorText(text);
        return nullptr;
    }
    info = field->GetFieldInfo();
    return field;
}

// Finds the object that collects a column's pieces. When `rtf` comes back null, the returned code
// is final: VX_FAILURE for an unknown column, VX_SUCCESS for one with nothing to collect. PutValue
// and UpdateValue return it unchanged in that case.
long CVXRecordSetVz::InputTarget(unsigned int column, CVXField*& field, tagVXFieldInfo& info,
                                 CVXRTFVz*& rtf) {
    rtf = nullptr;
    field = Column(column, info);
    if (field == nullptr) {
        return VX_FAILURE;
    }
    // That column's pieces have nowhere to go and are not written.
    if (info.m_name == "$RTF_To_Attachment" || !IsLongBinaryInput(info)) {
        return VX_SUCCESS;
    }
    rtf = InputObject(info.m_name);
    return VX_SUCCESS;
}

// The statement's object goes before the record set's own. Both callers get theirs here, so the
// pieces put and the value completed belong to the same object.
CVXRTFVz* CVXRecordSetVz::InputObject(const CString& name) {
    CVXRTFVz* rtf = m_accessDefinition->GetRTFObject(name);
    if (rtf == nullptr) {
        CVXObject* object = nullptr;
        if (m_rtfCollection->GetObject(name, object) == VX_SUCCESS) {
            rtf = dynamic_cast<CVXRTFVz*>(object);
        }
    }
    return rtf;
}

// Turns the collected pieces into the page's value: ends the collection, converts the file if
// needed, loads it into SourceText and has the statement write it. A failing step skips those
// after it, but the source file is renewed in either case, so nothing of this value reaches the
// next one.
long CVXRecordSetVz::CompleteValue(CVXField* column, const tagVXFieldInfo& info, CVXRTFVz* rtf) {
    rtf->EndPutData();
    long result = VX_SUCCESS;
    // An RTF value that cannot be converted is not stored as the page's
    // HTML: the component's answer stops the write.
    if ((m_accessDefinition->GetRichTextType() & 7) == 0) {
        result = rtf->ConvertRTFToHTML(rtf->SourceFilePath, rtf->SourceFilePath);
    }
    if (result == VX_SUCCESS) {
        // Measured after the conversion, because the HTML has another length than the RTF.
        rtf->GetSourceFileSize();
        // An unreadable value would overwrite the page's body with nothing.
        if (rtf->LoadSourceText() != VX_SUCCESS) {
            SetNativeErrorText("The rich-text value of column <" + info.m_name +
                               "> cannot be read");
            result = VX_FAILURE;
        }
    }
    CVzField* formField = nullptr;
    if (result == VX_SUCCESS && m_form->GetField(info.m_name, formField) == 1 &&
        formField != nullptr) {
        // A copy: the form's own field must not keep the host's pointer.
        CVzField copy(formField);
        const int converted = m_accessDefinition->ConvertZELDataToVz(column, &copy);
        if (converted == 1) {
            result = m_accessDefinition->WriteRichText(&copy, rtf->SourceText);
            if (result != VX_SUCCESS) {
                SetNativeErrorText(m_dataSet->GetErrorMessage());
            }
        } else {
            SetNativeErrorText(m_accessDefinition->GetNativeErrorText());
            result = converted;
        }
    }
    // A fresh private file for the next value: the collected one is gone.
    rtf->ResetForUpdate();
    return result;
}

// Copies the form's field for each column that qualifies, fills the copy from the host's buffer
// and adds it to `copies`. Columns the form does not know are passed over. The caller owns the
// copies and must delete them after a failure too, since those made so far are in the array.
long CVXRecordSetVz::CollectInputFields(CObArray& copies, bool skipLong, bool attachRules) {
    const int count = m_accessDefinition->GetFieldSize();
    for (int i = 0; i < count; ++i) {
        CVXField* column = m_accessDefinition->GetFieldFromFields(i);
        if (column == nullptr) {
            continue;
        }
        const tagVXFieldInfo info = column->GetFieldInfo();
        if (skipLong && IsLongBinaryInput(info)) {
            continue;
        }
        // Without `attachRules` only input columns pass. With it, a column is dropped only if it
        // is no input and also has a returned value, so an output column without one is taken
        // along.
        if (attachRules ? (info.m_dataDirection != VX_INOUT_INPUT && info.m_returnedValue != 0)
                        : info.m_dataDirection != VX_INOUT_INPUT) {
            continue;
        }
        CVzField* formField = nullptr;
        if (m_form->GetField(info.m_name, formField) != 1 || formField == nullptr) {
            continue;
        }
        auto* copy = new CVzField(formField);
        copies.Add(copy);
        const int converted = m_accessDefinition->ConvertZELDataToVz(column, copy);
        if (converted != 1) {
            // Dropping the value would write the page without it.
            SetNativeErrorText(m_accessDefinition->GetNativeErrorText());
            return VX_NATIVE_ERROR;
        }
    }
    return VX_SUCCESS;
}

namespace {

void DeleteCopies(CObArray& copies) {
    for (int i = 0; i < copies.GetSize(); ++i) {
        delete copies.GetAt(i);
    }
    copies.RemoveAll();
}

} // namespace

// Updates the current page in three stages: long binary inputs are handed to their rich-text
// objects, then the input fields go to the data set in one Update, and last the statement checks
// its return values. The first failure ends the sequence.
long CVXRecordSetVz::CursorUpdate() {
    if (m_form == nullptr || m_dataSet == nullptr || m_accessDefinition == nullptr) {
        SetNativeErrorText("The statement has no form");
        return VX_FAILURE;
    }
    if (m_form->IsReadOnlyForm() != 0) {
        SetNativeErrorText("update of form [" + m_form->GetDisplayName() + "] is not supported");
        return VX_FAILURE;
    }
    const int count = m_accessDefinition->GetFieldSize();
    for (int i = 0; i < count; ++i) {
        CVXField* column = m_accessDefinition->GetFieldFromFields(i);
        if (column == nullptr) {
            continue;
        }
        const tagVXFieldInfo info = column->GetFieldInfo();
        CVzField* formField = nullptr;
        // The update loop's statement collects these pieces for all its rows.
        if (!IsLongBinaryInput(info) || m_form->GetField(info.m_name, formField) != 1 ||
            formField == nullptr || m_accessDefinition->CollectsRichTextInputs() != 0) {
            continue;
        }
        CVXObject* object = nullptr;
        CVXRTFVz* rtf = m_rtfCollection->GetObject(info.m_name, object) == VX_SUCCESS
                            ? dynamic_cast<CVXRTFVz*>(object)
                            : nullptr;
        // The constructor makes objects for output columns only, so a column that is just written
        // has none yet. The collection owns the new one; if it refuses, the object is deleted
        // here.
        if (rtf == nullptr) {
            rtf = new CVXRTFVz(formField->GetInternalName(), this, m_dataSet);
            if (m_rtfCollection->AddObject(info.m_name, rtf) != VX_SUCCESS) {
                delete rtf;
                rtf = nullptr;
            }
        }
        // GetNeededDataColumn picks the columns with this mark and names them to the host as
        // waiting for data.
        column->SetMoreData(1);
        // A negative indicator puts nothing now. A positive length goes through PutValue, which
        // begins the collection with this buffer. Length 0 must go to BeginPutData directly,
        // because PutValue reads it as the end of a value and would do nothing without an open
        // collection.
        if (rtf != nullptr && info.m_lengthOrIndicator != nullptr &&
            *info.m_lengthOrIndicator >= 0) {
            rtf->ResetForUpdate();
            // An empty value is a body too: it empties the page's body.
            const long put = *info.m_lengthOrIndicator > 0 ? PutValue(static_cast<unsigned int>(i))
                                                           : rtf->BeginPutData(info);
            if (put != VX_SUCCESS) {
                return put;
            }
        }
    }
    CObArray copies;
    long result = CollectInputFields(copies, false, false);
    // Update is reached only when every input was converted, so the page is not written with some
    // of its values missing.
    if (result == VX_SUCCESS && m_dataSet->Update(copies) == -1) {
        SetNativeErrorText(m_dataSet->GetErrorMessage());
        result = VX_FAILURE;
    }
    DeleteCopies(copies);
    if (result == VX_SUCCESS) {
        result = m_accessDefinition->CheckForReturnValues();
        if (result != VX_SUCCESS) {
            SetNativeErrorText(m_accessDefinition->GetNativeErrorText());
        }
    }
    return result;
}

// Passes the data set's answer on unchanged; -1 is the answer for which its error text is fetched.
long CVXRecordSetVz::CursorDelete() {
    if (m_dataSet == nullptr) {
        SetNativeErrorText("The statement has no data set");
        return VX_FAILURE;
    }
    const long result = m_dataSet->DeleteCurrentDoc();
    if (result == -1) {
        SetNativeErrorText(m_dataSet->GetErrorMessage());
    }
    return result;
}

// Evaluates a formula on the current page. If the data set answers 1 and `columnName` names both a
// field of the form and a column of the statement, that field's value is also converted into the
// column's buffer. A failed conversion counts as answer 2.
long CVXRecordSetVz::ExecuteNativeScript(const CString& formula, int& length, int& second,
                                         char* columnName) {
    if (m_dataSet == nullptr || m_accessDefinition == nullptr) {
        return VX_FAILURE;
    }
    long result = m_dataSet->EvaluateFormula(formula, length, second, columnName);
    if (result == -1) {
        // The caller would learn no reason otherwise.
        SetNativeErrorText(m_dataSet->GetErrorMessage());
    }
    CVzField* formField = nullptr;
    if (result == 1 && columnName != nullptr && m_form != nullptr &&
        m_form->GetField(columnName, formField) == 1 && formField != nullptr) {
        CVXField* column = m_accessDefinition->GetFieldFromFields(columnName);
        if (column != nullptr) {
            tagVXFieldInfo info = column->GetFieldInfo();
            if (ConvertScrivaToZELData(formField, &info) != VX_SUCCESS) {
                result = 2;
            }
        }
    }
    // 1 and 2 become the framework's codes, and any other answer goes back as it is. The two
    // shorter overloads differ here: FrameworkCode turns the rest into VX_FAILURE.
    if (result == 1) {
        return VX_SUCCESS;
    }
    if (result == 2) {
        return VX_NATIVE_ERROR;
    }
    return result;
}

namespace {

// The data set's evaluation answers (1 evaluated, 2 the page cannot be read,
// -1 the formula fails) as the framework reads results: 0 is success.
long FrameworkCode(long answer) {
    switch (answer) {
    case 1:
        return VX_SUCCESS;
    case 2:
        return VX_NATIVE_ERROR;
    default:
        return VX_FAILURE;
    }
}

// Blanks at the end would stand between the formula and the suffix the callers add, and would hide
// a suffix that is already there.
CString TrimmedRight(const CString& formula) {
    CString text = formula;
    text.TrimRight();
    return text;
}

} // namespace

long CVXRecordSetVz::ExecuteNativeScript(CString formula, int& result) {
    if (m_dataSet == nullptr) {
        return VX_FAILURE;
    }
    // The name is attached without a separator: "a;  " becomes "a;VX_RETURN". `result` is set even
    // when the evaluation fails, to 0 unless the data set changed it.
    const CString text = TrimmedRight(formula) + "VX_RETURN";
    int value = 0;
    const long answer = m_dataSet->EvaluateRuleFormula(text, value);
    result = value;
    return FrameworkCode(answer);
}

long CVXRecordSetVz::ExecuteNativeScript(const CString& formula) {
    if (m_dataSet == nullptr) {
        return VX_FAILURE;
    }
    CString text = TrimmedRight(formula);
    // Two quotation marks are added unless the formula ends in them already, so passing the same
    // text twice does not lengthen it.
    if (text.Right(2) != "\"\"") {
        text += "\"\"";
    }
    int value = 0;
    const long answer = m_dataSet->EvaluateFormula(text, value);
    if (answer != 1) {
        SetNativeErrorText(m_dataSet->GetErrorMessage());
    }
    return FrameworkCode(answer);
}

long CVXRecordSetVz::AttachFile(CObArray& files) {
    if (m_form == nullptr || m_dataSet == nullptr || m_accessDefinition == nullptr) {
        SetNativeErrorText("The statement has no form");
        return VX_FAILURE;
    }
    const int versions = m_accessDefinition->GetVersionHistory();
    CObArray copies;
    long result = VX_FAILURE;
    try {
        // Long binary inputs are left out; the other fields travel with the files in the same call
        // to the data set.
        result = CollectInputFields(copies, true, true);
        if (result == VX_SUCCESS) {
            // The special upload needs both the form's name, in any case, and a version setting
            // other than 0. A wiki page without versions takes the ordinary path.
            if (m_form->GetDisplayName().CompareNoCase("Wiki Page") == 0 && versions != 0) {
                result = m_dataSet->UploadWikiVersions(files, copies);
            } else {
                result = m_dataSet->AttachFile(files, copies, versions);
            }
            if (result == VX_FAILURE || result == VX_NATIVE_ERROR) {
                SetNativeErrorText(m_dataSet->GetErrorMessage());
            } else {
                result = m_accessDefinition->CheckForReturnValues();
                if (result != VX_SUCCESS) {
                    SetNativeErrorText(m_accessDefinition->GetNativeErrorText());
                }
            }
        }
    } catch (CException* e) {
        e->Delete();
        SetNativeErrorText("Error creating revision document");
        result = VX_FAILURE;
    } catch (QzStatusException& e) {
        char text[512] = {};
        QzGetErrorMessageText(e.GetStatus(), text, sizeof text);
        SetNativeErrorText(text);
        result = VX_FAILURE;
    }
    // Both handlers come through here, which is why `copies` is declared outside the try block:
    // the fields are freed after a caught exception as well.
    DeleteCopies(copies);
    return result;
}

long CVXRecordSetVz::AttachmentDirectory(CString& directory) {
    directory = GetAttachmentDirectory();
    if (directory.IsEmpty()) {
        // A directory of our own: nobody else can plant a link or a file of
        // the same name in it.
        char temp[8192] = {};
        const DWORD length = GetTempPathA(sizeof temp, temp);
        if (length == 0 || length >= sizeof temp) {
            SetNativeErrorText("No temporary directory for attachments");
            return VX_FAILURE;
        }
        // mkdtemp replaces the six X in place, hence the writable string, and creates the
        // directory with access for its owner alone.
        std::string pattern = std::string(temp) + "VxAttach-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            SetNativeErrorText(CString("The attachment directory cannot be made: ") +
                               std::strerror(errno));
            return VX_FAILURE;
        }
        directory = pattern.c_str();
        directory += "/";
        // Remembered, so that later pages use the same directory and do not each make a new one.
        SetAttachmentDirectory(directory);
    }
    // ReserveFile joins directory and file name without a separator, so a directory set from
    // outside gets its slash here.
    if (directory.Right(1) != "/") {
        directory += "/";
    }
    return VX_SUCCESS;
}

long CVXRecordSetVz::DetachFile(CObArray& attachments) {
    if (m_form == nullptr || m_dataSet == nullptr || m_accessDefinition == nullptr) {
        SetNativeErrorText("The statement has no form");
        return VX_FAILURE;
    }
    if (m_accessDefinition->GetExcludeAttachments() != 0 || m_form->ACLFormFlag != 0) {
        return VX_SUCCESS;
    }
    void* note = nullptr;
    if (m_dataSet->OpenCurrentVzNote(note) != 1) {
        SetNativeErrorText(m_dataSet->GetErrorMessage());
        return VX_FAILURE;
    }
    // Each return below this point calls it; the note is closed before its document.
    auto closeAll = [&]() {
        m_dataSet->CloseCurrentVzNote(note);
        m_dataSet->CloseCurrentDocument();
    };
    if (m_dataSet->FetchAttachments() == 0 || m_dataSet->HasAttachments() == 0) {
        closeAll();
        return VX_SUCCESS;
    }
    const int count = m_dataSet->GetAttachmentCount();
    CString directory;
    if (AttachmentDirectory(directory) != VX_SUCCESS) {
        closeAll();
        return VX_FAILURE;
    }
    long result = VX_SUCCESS;
    // Writes one attachment to a new file and adds an entry for it. A failure sets `result` and
    // the error text but does not stop the loop, so the other attachments are still written and
    // the text of the last failure remains.
    auto detach = [&](int index, const CString& name, const CString& fileName) {
        CString path;
        if (fileName.IsEmpty()) {
            SetNativeErrorText("Attachment <" + name + "> has no usable file name");
            result = VX_FAILURE;
            return;
        }
        int descriptor = -1;
        if (!ReserveFile(directory, fileName, path, descriptor)) {
            SetNativeErrorText("Attachment <" + name + "> cannot be written in " + directory +
                               ": " + std::strerror(errno));
            result = VX_FAILURE;
            return;
        }
        if (g_detachHook != nullptr) {
            g_detachHook(path);
        }
        // The store writes through the descriptor, not the name: whoever may
        // write in the directory could have swapped the name for a link.
        CString through;
        through.Format("/proc/self/fd/%d", descriptor);
        const int stored = m_dataSet->Detach(index, through);
        // The comparison and the size both need the open descriptor, so they come before close().
        const bool ours = StillNames(path, descriptor);
        struct stat written {};
        const std::uint64_t size =
            fstat(descriptor, &written) == 0 ? static_cast<std::uint64_t>(written.st_size) : 0;
        close(descriptor);
        // The reserved file is not unlinked here, because the name now belongs to a file somebody
        // else put there.
        if (!ours) {
            SetNativeErrorText("Attachment <" + name + ">: the file " + path +
                               " was replaced by another while it was written");
            result = VX_FAILURE;
            return;
        }
        if (stored != 1) {
            // An empty reserved file must not pass for the attachment.
            std::string disk;
            if (DiskPath(path, disk)) {
                unlink(disk.c_str());
            }
            SetNativeErrorText(m_dataSet->GetErrorMessage());
            result = VX_FAILURE;
            return;
        }
        // Only a completely written file gets an entry, which passes to the caller with the array.
        // The path is the file's actual place, perhaps with a number added, while the name is the
        // attachment's as the data set gave it.
        auto* attach = new CVXAttach(VX_ATTACH_FILE);
        attach->PutAttachPath(path);
        attach->PutAttachName(name);
        attach->SetFileSize(size);
        attachments.Add(attach);
    };
    // An imported page is treated as a single attachment with index 0 under its original file
    // name; the attachment count is not consulted.
    if (m_dataSet->ImportedPageFlag != 0) {
        const CString name = m_dataSet->GetImportedOrgFileName();
        detach(0, name, LastComponent(name));
    } else {
        for (int index = 0; index < count; ++index) {
            CString name;
            m_dataSet->GetAttachmentName(index, name);
            if (name.CompareNoCase("C.DTF") == 0) {
                continue;
            }
            detach(index, name, LastComponent(name));
        }
    }
    closeAll();
    return result;
}

// One hook serves the whole process and thus every record set; null switches it off.
void CVXRecordSetVz::SetDetachHook(void (*hook)(const char* path)) {
    g_detachHook = hook;
}

// Names the next column marked as waiting for data and remembers it in the statement. With columns
// 1 and 3 marked, the calls give 1, then 3, then VX_NO_MORE_DATA, until FetchNextRecord sets the
// memory back to -1.
long CVXRecordSetVz::GetNeededDataColumn(unsigned int& column) {
    if (m_accessDefinition == nullptr) {
        return VX_NO_MORE_DATA;
    }
    const long last = m_accessDefinition->GetNextLongDataIndex();
    const int count = m_accessDefinition->GetFieldSize();
    for (int i = 0; i < count; ++i) {
        CVXField* field = m_accessDefinition->GetFieldFromFields(i);
        if (i > last && field != nullptr && field->MoreData() != 0) {
            m_accessDefinition->SetNextLongDataIndex(i);
            column = static_cast<unsigned int>(i);
            return VX_SUCCESS;
        }
    }
    return VX_NO_MORE_DATA;
}

long CVXRecordSetVz::GetValue(unsigned int column) {
    tagVXFieldInfo info;
    if (Column(column, info) == nullptr) {
        return VX_FAILURE;
    }
    // An ordinary input column has nothing to give and counts as success.
    if (info.m_dataDirection != VX_INOUT_OUTPUT && !IsLongColumn(info)) {
        return VX_SUCCESS;
    }
    CVXObject* object = nullptr;
    const long found = m_rtfCollection->GetObject(info.m_name, object);
    // Only columns with a rich-text object have pieces; for others the collection's own code goes
    // back to the host.
    if (found != VX_SUCCESS) {
        return found;
    }
    auto* rtf = dynamic_cast<CVXRTFVz*>(object);
    if (rtf == nullptr) {
        return VX_SUCCESS;
    }
    // GetData has served the first piece already, so this goes on where the last piece ended.
    return rtf->GetNextPiece(info);
}

// Takes one piece of a rich-text value; a length of 0, or no indicator at all, ends the value. The
// lengths 4096, 4096, 100 and 0 make one BeginPutData, two AppendPutData and a CompleteValue that
// starts from 8292 collected bytes.
long CVXRecordSetVz::PutValue(unsigned int column) {
    tagVXFieldInfo info;
    CVXField* field = nullptr;
    CVXRTFVz* rtf = nullptr;
    const long found = InputTarget(column, field, info, rtf);
    if (rtf == nullptr) {
        return found;
    }
    const std::int32_t length = info.m_lengthOrIndicator != nullptr ? *info.m_lengthOrIndicator : 0;
    // Negative lengths count as pieces too. The mark for a zero-terminated text has its bytes
    // measured when written, while a NULL indicator opens or continues the collection without
    // adding any.
    if (length != 0) {
        const long put = rtf->IsPutOpen() != 0 ? rtf->AppendPutData(info) : rtf->BeginPutData(info);
        if (put != VX_SUCCESS) {
            SetNativeErrorText("The rich-text piece of column <" + info.m_name +
                               "> cannot be kept");
        }
        return put;
    }
    // An end without a beginning has no value to write.
    if (rtf->IsPutOpen() == 0) {
        return VX_SUCCESS;
    }
    return CompleteValue(field, info, rtf);
}

long CVXRecordSetVz::UpdateValue() {
    return VX_SUCCESS;
}

// Finishes a value whose host sent no closing piece of length 0. If PutValue has completed it
// already, no collection is open and only the statement's return values are checked.
long CVXRecordSetVz::UpdateValue(unsigned int column) {
    tagVXFieldInfo info;
    CVXField* field = nullptr;
    CVXRTFVz* rtf = nullptr;
    const long found = InputTarget(column, field, info, rtf);
    if (rtf == nullptr) {
        return found;
    }
    if (rtf->IsPutOpen() != 0) {
        const long written = CompleteValue(field, info, rtf);
        if (written != VX_SUCCESS) {
            return written;
        }
    }
    long result = m_accessDefinition->CheckForReturnValues();
    if (result != VX_SUCCESS) {
        SetNativeErrorText(m_accessDefinition->GetNativeErrorText());
    }
    // CompleteValue has done this already when a collection was open; the call matters on the path
    // where none was.
    rtf->ResetForUpdate();
    return result;
}
