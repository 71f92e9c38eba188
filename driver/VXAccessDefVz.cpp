/*
 * Runs one SQL statement against a document store by turning its condition into a selection
 * formula and its columns into store fields. ExecuteSQL picks the path by access type. A select
 * builds the formula, hands it to the data set and queries; update and delete run that same select
 * first and then walk its rows through a record set. An insert fills copies of the form's fields
 * from the bound values, writes them and reads the returned columns back. The paths share the
 * form, the data set, one record set and the formula text, so their steps depend on order.
 */
#include "VXAccessDefVz.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ColumnDate.h"
#include "ConvertFieldValue.h"
#include "Exception.h"
#include "IVzDataSet.h"
#include "IVzForm.h"
#include "IVzSession.h"
#include "OdbcTypes.h"
#include "QzStatus.h"
#include "QzStatusException.h"
#include "QzUniversalID.h"
#include "VXCollection.h"
#include "VXDatabaseVz.h"
#include "VXField.h"
#include "VXFieldInfo.h"
#include "VXNode.h"
#include "VXRTFVz.h"
#include "VXRecordSetVz.h"
#include "VXSessionVz.h"
#include "VXTableVz.h"
#include "VzFactory.h"
#include "VzField.h"
#include "VzPageType.h"
#include "ZelVzApp.h"

namespace {

constexpr const char* kDocumentIdText = "@Text(@DocumentUniqueID)";
// The file name of the page's database: the one computed column whose item
// name is a whole formula.
constexpr const char* kDatabaseFileNameFormula =
    "@Subset((@Explode((@Subset(@DbName;-1));\"\\\\\"));-1)";

// An item name that a formula reads as one term: a plain item name, a
// function without arguments ("@Modified"), or the database file name.
bool IsFormulaName(const CString& name) {
    // Amount passes as a plain name, @Modified because the part after the @ is one, and the file
    // name formula by exact match only. Other text could be parsed as a larger expression once it
    // stands in a formula.
    return CVzField::IsPlainItemName(name) ||
           (name.GetLength() > 1 && name[0] == '@' && CVzField::IsPlainItemName(name.Mid(1))) ||
           name == kDatabaseFileNameFormula;
}

bool IsTextType(short sqlType) {
    return sqlType == SQL_CHAR || sqlType == SQL_VARCHAR;
}
bool IsNumberType(short sqlType) {
    return sqlType == SQL_FLOAT || sqlType == SQL_DOUBLE;
}
bool IsDateTimeType(short sqlType) {
    // Only the yes or no of KindOf is wanted; the variable just gives the call a place to write.
    CColumnDate::Kind kind = CColumnDate::Timestamp;
    return CColumnDate::KindOf(sqlType, kind);
}

// A time control takes a time without a date also where its column says
// timestamp.
bool TakesTimeAlone(const CString& typeName) {
    return typeName.CompareNoCase("h_TimeControl") == 0;
}
bool IsCharCType(short cType) {
    return cType == SQL_C_CHAR || cType == SQL_VARCHAR || cType == SQL_LONGVARCHAR;
}

// A character value whose given length runs past a NUL to other bytes: the
// text would end at the NUL. NULs that only pad a buffer are no content.
bool HoldsEmbeddedNul(const tagVXFieldInfo& info, long length) {
    // SQL_NTS is negative, so a value that is NUL-terminated by definition leaves here and is
    // never searched.
    if (!IsCharCType(info.m_cType) || length <= 0 || info.m_data == nullptr) {
        return false;
    }
    const char* data = static_cast<const char*>(info.m_data);
    const void* nul = std::memchr(data, 0, static_cast<std::size_t>(length));
    if (nul == nullptr) {
        return false;
    }
    // With length 4, the bytes a, b, NUL, NUL are padding and give false, while a, b, NUL, c give
    // true at the last byte.
    for (const char* p = static_cast<const char*>(nul); p < data + length; ++p) {
        if (*p != '\0') {
            return true;
        }
    }
    return false;
}

// `value` as a formula text constant: no value can end it early.
CString TextConstant(const CString& value) {
    CString out = "\"";
    for (int i = 0; i < value.GetLength(); ++i) {
        const char ch = value[i];
        if (ch == '\\' || ch == '"') {
            out += '\\';
        }
        out += ch;
    }
    out += '"';
    return out;
}

// The shortest text that reads back as the same double (an exponent where
// that is shorter: 1e-07); the formula language and the store read both.
CString NumberText(double value) {
    // The shortest form of a double needs at most 24 characters, so the conversion cannot run out
    // of room here. std::to_chars writes no terminating NUL, which is why the length is passed on
    // below. 100000 prints as 1e+05.
    char text[64];
    const std::to_chars_result printed = std::to_chars(text, text + sizeof text, value);
    return CString(text, static_cast<int>(printed.ptr - text));
}

// A number as the formula language reads it, or false when `text` is not a
// plain decimal number (a sign, digits, a point, an exponent, nothing else).
bool ReprintNumber(const CString& source, CString& out) {
    CString text = source;
    text.Trim();
    const std::string s(text);
    // The whole form is checked by hand before strtod runs, because strtod alone would also take
    // hexadecimal, inf and nan, and would stop without complaint at trailing text. The text +1.50
    // passes with three digits counted and is reprinted as 1.5.
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        ++i;
    }
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    // Digits on either side of the point count, so 5. and .5 pass, while a lone sign or point is
    // refused.
    if (digits == 0) {
        return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            ++i;
        }
        std::size_t exponentDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++exponentDigits;
        }
        // An exponent mark needs a digit after it: 1e and 1e+ end here.
        if (exponentDigits == 0) {
            return false;
        }
    }
    if (i != s.size()) {
        return false;
    }
    errno = 0;
    const double value = std::strtod(s.c_str(), nullptr);
    // 1e999 has a valid form but overflows to infinity, so it is refused instead of being printed
    // as inf.
    if (!std::isfinite(value) || errno == ERANGE) {
        return false;
    }
    out = NumberText(value);
    return true;
}

// A date, time or timestamp text of a condition, in brackets in the
// client's order. False for a text that is not a valid value of that kind.
bool ReprintDate(const CString& text, const tagVXFieldInfo& info, CString& out) {
    // The column decides how the text is read: 14:30:00 for a timestamp column passes only when
    // its type name is h_TimeControl, and then only the time stands in the brackets.
    CColumnDate date;
    if (!date.Read(text.GetString(), SQL_C_CHAR, text.GetLength(), info.m_sqlType,
                   TakesTimeAlone(info.m_typeName))) {
        return false;
    }
    out = "[" + date.LocalText() + "]";
    return true;
}

// Takes over the exception. Delete ends its life, so the message is first copied into the local
// buffer, and the caller must not touch the pointer afterwards.
CString ExceptionText(CException* e) {
    char text[1024] = {};
    e->GetErrorMessage(text, sizeof text);
    e->Delete();
    return text;
}

CString StatusText(QzStatus status) {
    char text[512] = {};
    QzGetErrorMessageText(status, text, sizeof text);
    return text;
}

} // namespace

// A missing piece does not make construction fail. Form, database, session, store session and
// factory are looked up in turn, and a null among them leaves the statement without a data set,
// which CheckReady turns into an error text when the statement is prepared or executed.
CVXAccessDefVz::CVXAccessDefVz(VXAccessDefType kind, CVXTable* table, VXAccessType access,
                               const char* text)
    : CVXAccessDef(kind, table, access, text) {
    CVXTableVz* vzTable = Table();
    if (vzTable != nullptr) {
        vzTable->GetVzForm(m_form);
        vzTable->GetVzFolder(m_folder);
    }
    // Without a form there is nothing to query: no data set, and every
    // statement is refused with a text.
    auto* database = dynamic_cast<CVXDatabaseVz*>(GetAssociatedDatabase());
    auto* session =
        database != nullptr ? dynamic_cast<CVXSessionVz*>(database->GetSession()) : nullptr;
    // The store session the table's place was opened with.
    IVzSession* store =
        session != nullptr ? session->GetVzSession(database->GetVXODBCType()) : nullptr;
    CVzFactory* factory = CZelVzApp::GetFactory();
    if (m_form != nullptr && store != nullptr && factory != nullptr) {
        try {
            factory->CreateVzDataSet(store->GetVzType(), m_form, m_folder, m_dataSet);
        } catch (...) {
            // The cause is not kept; the null pointer is what CheckReady later reports as a
            // missing data set.
            m_dataSet = nullptr;
        }
    }
    m_rtfCollection = new CVXCollection(10);
}

CVXAccessDefVz::CVXAccessDefVz() = default;

CVXAccessDefVz::~CVXAccessDefVz() {
    // The framework's destructor deletes an open record set, which may still
    // reach the data set and the rich-text objects: close it first.
    CloseRecordSet();
    delete m_dataSet;
    m_dataSet = nullptr;
    if (m_rtfCollection != nullptr) {
        POSITION position = m_rtfCollection->GetStartObjectPosition();
        // The collectors were released from their unique_ptr when ProcessInsert or
        // BeginRichTextInputs added them, so the statement owns them and deletes them here before
        // the collection itself goes.
        while (position != nullptr) {
            delete m_rtfCollection->GetNextObject(position);
        }
        m_rtfCollection->ClearCollection();
        delete m_rtfCollection;
        m_rtfCollection = nullptr;
    }
}

// Runs a method body and turns an exception into a native error text plus VX_FAILURE, so that none
// crosses into the framework. Calls may nest: ProcessSelect guards itself inside ExecuteSQL, and
// the outer call then sees only the status code. CException is caught by pointer and freed by
// ExceptionText.
template <typename Body>
long CVXAccessDefVz::Guarded(Body&& body) {
    try {
        return body();
    } catch (CException* e) {
        SetNativeErrorText(ExceptionText(e));
    } catch (QzStatusException& e) {
        SetNativeErrorText(StatusText(e.GetStatus()));
    } catch (std::exception& e) {
        SetNativeErrorText(e.what());
    } catch (...) {
        SetNativeErrorText("Unexpected failure");
    }
    return VX_FAILURE;
}

CVXTableVz* CVXAccessDefVz::Table() const {
    // The result is null both when there is no table and when the table is of another class, so
    // callers test it before use.
    return dynamic_cast<CVXTableVz*>(GetAssociatedTable());
}

long CVXAccessDefVz::CheckReady() {
    CVXTable* table = GetAssociatedTable();
    const CString name = table != nullptr ? table->GetTableName() : CString();
    // The form is tested first because the constructor makes no data set without one; the other
    // order would report the data set and hide the real cause. After VX_SUCCESS callers may use
    // both pointers without a test.
    if (m_form == nullptr) {
        CString text;
        text.Format("Table [%s] has no form", name.GetString());
        SetNativeErrorText(text);
        return VX_FAILURE;
    }
    if (m_dataSet == nullptr) {
        CString text;
        text.Format("Table [%s] has no data set", name.GetString());
        SetNativeErrorText(text);
        return VX_FAILURE;
    }
    return VX_SUCCESS;
}

long CVXAccessDefVz::PrepareSQL() {
    return Guarded([&]() -> long {
        if (CheckReady() != VX_SUCCESS) {
            return VX_FAILURE;
        }
        CString what;
        // Only the writing access types are checked against a read-only form; a select, or a type
        // not listed, is accepted here. Access type 7 is treated as an update, as it is in
        // ExecuteSQL and WriteRichText.
        switch (static_cast<int>(m_accessType)) {
        case VX_ACCESS_INSERT:
            what = "Insert into form [";
            break;
        case VX_ACCESS_DELETE:
            what = "Delete on form [";
            break;
        case VX_ACCESS_UPDATE:
        case 7:
            what = "Update of form [";
            break;
        default:
            return VX_SUCCESS;
        }
        if (m_form->IsReadOnlyForm() == 0) {
            return VX_SUCCESS;
        }
        SetNativeErrorText(what + m_form->GetDisplayName() + "] is not supported");
        return VX_FAILURE;
    });
}

long CVXAccessDefVz::ExecuteSQL() {
    return Guarded([&]() -> long {
        if (CheckReady() != VX_SUCCESS) {
            return VX_FAILURE;
        }
        CVXDatabase* database = GetAssociatedDatabase();
        const CString serverName = database != nullptr ? database->GetServerName() : CString();
        // The document kind and the server name are set on every run, before the branch, so that
        // each path works with the statement's current values and not with those of an earlier
        // run.
        m_dataSet->DocumentKind = m_documentKind;
        m_form->SetServerName(serverName);
        switch (static_cast<int>(m_accessType)) {
        case VX_ACCESS_INSERT:
            return ProcessInsert();
        case VX_ACCESS_DELETE:
            return ProcessDelete();
        case VX_ACCESS_UPDATE:
        case 7:
            return ProcessUpdate();
        case VX_ACCESS_SELECT:
            return ProcessSelect();
        default:
            return VX_NOT_SUPPORTED;
        }
    });
}

long CVXAccessDefVz::OpenRecordSet(CVXRecordSet*& recordSet) {
    return Guarded([&]() -> long {
        // Repeated calls get the same object until CloseRecordSet. That lets ProcessInsert open it
        // for rich text and CheckForReturnValues use it again afterwards.
        if (m_recordSetOpen != 0 && m_recordSet != nullptr) {
            recordSet = m_recordSet;
            return VX_SUCCESS;
        }
        if (m_recordSet == nullptr) {
            auto made = std::make_unique<CVXRecordSetVz>(this);
            made->SetCurrentRow(0);
            // The sort flag is handed over at creation only. ProcessSelect must therefore have run
            // before the record set is made, or the record set would start with an older flag.
            made->SetSortedFetch(m_sortedFetch);
            m_recordSet = made.release();
        }
        // Set only once the record set exists, so that a failed attempt is
        // tried again rather than answered with a null record set.
        m_recordSetOpen = 1;
        recordSet = m_recordSet;
        return VX_SUCCESS;
    });
}

long CVXAccessDefVz::CloseRecordSet() {
    return Guarded([&]() -> long {
        // The member is cleared before the delete, so anything that looks at the statement while
        // the record set is being destroyed finds none, and a second call deletes nothing.
        // Deleting null does nothing, so closing a statement that was never opened succeeds.
        m_recordSetOpen = 0;
        CVXRecordSet* recordSet = m_recordSet;
        m_recordSet = nullptr;
        delete recordSet;
        return VX_SUCCESS;
    });
}

void CVXAccessDefVz::SetNativeErrorText(const char* text) {
    // The prefix is added on each call, so a text taken over from a record set gets it in front of
    // whatever that text already holds.
    CVXAccessDef::SetNativeErrorText(CString("[Tessaly/Vantry, AccessDef]") + text);
}

long CVXAccessDefVz::GetVzForm(IVzForm*& form) {
    if (m_form == nullptr) {
        return VX_FAILURE;
    }
    form = m_form;
    return VX_SUCCESS;
}

// The data set stays the property of the statement, whose destructor deletes it. A caller must not
// delete it or keep it longer than the statement. On failure the reference is left as it was.
long CVXAccessDefVz::GetVzDataSet(IVzDataSet*& dataSet) {
    if (m_dataSet == nullptr) {
        return VX_FAILURE;
    }
    dataSet = m_dataSet;
    return VX_SUCCESS;
}

// The key is the column name as the statement knows it, not the item name inside the form;
// BeginRichTextInputs stores under the same key although it builds the collector with the internal
// name. Null means that no collector exists yet.
CVXRTFVz* CVXAccessDefVz::GetRTFObject(CString columnName) {
    if (m_rtfCollection == nullptr) {
        return nullptr;
    }
    CVXObject* object = nullptr;
    if (m_rtfCollection->GetObject(columnName, object) != VX_SUCCESS) {
        return nullptr;
    }
    return dynamic_cast<CVXRTFVz*>(object);
}

// --- Select -------------------------------------------------------------------

long CVXAccessDefVz::ProcessSelect() {
    // The formula must be in the data set before Query runs. This call stands outside the guard
    // below because it has its own.
    if (ConstructSearchPredicate() != VX_SUCCESS) {
        return VX_FAILURE;
    }
    return Guarded([&]() -> long {
        m_sortedFetch = 0;
        const long found = FindViewToFetch(m_viewName);
        // Only this code stops the select; RefuseItemName returns it and has set the text by then.
        // Other failures to find or make a sorted view lead to the unsorted query below.
        if (found == VX_NATIVE_ERROR) {
            return VX_FAILURE; // a sort column that is formula text
        }
        if (found == VX_SUCCESS) {
            m_sortedFetch = 1;
        } else {
            // Unsorted by formula: the rows still come, as callers expect.
            m_viewName.Empty();
        }
        m_dataSet->SetRecursiveFlag(GetRecursiveFetch());
        if (m_dataSet->Query(m_sortedFetch, m_viewName) == 0) {
            SetNativeErrorText(m_dataSet->GetErrorMessage());
            return VX_FAILURE;
        }
        const int count = GetFieldSize();
        for (int i = 0; i < count; ++i) {
            CVXField* field = GetFieldFromFields(i);
            if (field == nullptr) {
                continue;
            }
            const short sqlType = field->GetFieldType();
            // Long output columns are marked as still having data once the query has succeeded;
            // other columns keep their state.
            if (IsOutputDirection(field->GetDataDirection()) &&
                (sqlType == SQL_LONGVARCHAR || sqlType == SQL_LONGVARBINARY)) {
                field->SetMoreData(1);
            }
        }
        return VX_SUCCESS;
    });
}

// --- Writes --------------------------------------------------------------------

long CVXAccessDefVz::RefuseReadOnly(const char* what) {
    // The check is made again although PrepareSQL has one, because execution does not depend on an
    // earlier prepare. With "delete on form" and a form shown as Orders, the text reads "delete on
    // form [Orders] is not supported".
    if (m_form->IsReadOnlyForm() == 0) {
        return VX_SUCCESS;
    }
    SetNativeErrorText(CString(what) + " [" + m_form->GetDisplayName() + "] is not supported");
    return VX_FAILURE;
}

// Must run before CloseRecordSet, which deletes the record set together with its codes and text.
void CVXAccessDefVz::TakeRecordSetError(CVXRecordSet* recordSet) {
    SetZELErrorCode(recordSet->GetZELErrorCode());
    SetNativeErrorCode(recordSet->GetNativeErrorCode());
    SetNativeErrorText(recordSet->GetNativeErrorText());
}

// Fills a copied form field from the value bound to a column. Success is 1, not VX_SUCCESS, and
// refused values give VX_NATIVE_ERROR, so callers must compare with 1. A refusal always leaves an
// error text.
int CVXAccessDefVz::ConvertZELDataToVz(CVXField* source, CVzField* target) {
    if (source == nullptr || target == nullptr) {
        SetNativeErrorText("A value has no column");
        return VX_NATIVE_ERROR;
    }
    const tagVXFieldInfo info = source->GetFieldInfo();
    // A column without an indicator counts as NULL, like one that says SQL_NULL_DATA. The copy is
    // then only flagged; its name and value stay as the copy constructor left them.
    if (info.m_lengthOrIndicator == nullptr || *info.m_lengthOrIndicator == SQL_NULL_DATA) {
        target->NullValueFlag = 1;
        return 1;
    }
    const long length = *info.m_lengthOrIndicator;
    CVXTableVz* table = Table();
    const long bufferSize = static_cast<long>(table != nullptr ? table->GetVzFieldLength()
                                                               : CVXTableVz::kDefaultFieldLength);
    auto refuse = [&](const char* what) {
        RefuseValue(info, what);
        return VX_NATIVE_ERROR;
    };
    // A text form of the value within the field-length option; a longer one
    // is refused, never cut.
    CString tooLong;
    // One byte of the buffer belongs to the terminating NUL: with a field length of 256, the
    // message names 255 bytes.
    tooLong.Format("the value is longer than the field length of %ld bytes", bufferSize - 1);
    auto asText = [&](CString& out) -> long {
        std::vector<char> buffer(static_cast<std::size_t>(bufferSize), '\0');
        const long converted = ConvertFieldValue(info.m_data, info.m_cType, length, buffer.data(),
                                                 SQL_C_CHAR, bufferSize);
        if (converted == VX_CONVERT_TRUNCATED) {
            return refuse(tooLong);
        }
        if (converted != VX_CONVERT_OK) {
            return refuse("the value cannot be read as text");
        }
        out = buffer.data();
        return 1;
    };
    CString text;
    switch (info.m_sqlType) {
    case SQL_LONGVARBINARY:
    case SQL_LONGVARCHAR:
        // Only the pointer is taken over, so the bound buffer must stay valid until the data set
        // has used the field.
        target->LongDataPointer = info.m_data;
        break;
    case SQL_CHAR:
    case SQL_VARCHAR:
        if (HoldsEmbeddedNul(info, length)) {
            return refuse("the value holds a NUL byte, which a text item cannot keep");
        }
        // A value of length 0 skips the conversion and stores an empty text, which is different
        // from the NULL case above.
        if (length != 0 && asText(text) != 1) {
            return VX_NATIVE_ERROR;
        }
        break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
        if (length == 0) {
            // An empty numeric value is written as 0, not refused.
            text = "0";
        } else {
            double value = 0;
            // A double bound as infinity or NaN has no number text, so finiteness is tested apart
            // from the conversion result.
            if (ConvertFieldValue(info.m_data, info.m_cType, length, &value, SQL_C_DOUBLE,
                                  sizeof value) != VX_CONVERT_OK ||
                !std::isfinite(value)) {
                return refuse("the value is not a number");
            }
            text = " " + NumberText(value) + " ";
        }
        break;
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
        // The store writes dates from the date holder alone.
        if (length != 0) {
            // The time control is recognised by the form field's type here, whereas conditions go
            // by the column's type name. Both the date holder and the text are set, from the same
            // reading. With length 0 neither is.
            CColumnDate date;
            if (!date.Read(info.m_data, info.m_cType, length, info.m_sqlType,
                           target->VzFieldType == VZ_FIELD_TIMECONTROL)) {
                return refuse(date.RefusalText());
            }
            target->DateValue = date.ToDatetime();
            text = date.LocalText();
        }
        break;
    default:
        if (asText(text) != 1) {
            return VX_NATIVE_ERROR;
        }
        break;
    }
    target->SetDisplayName(info.m_name);
    target->SetFieldValue(text);
    return 1;
}

// Works in three stages: find the parent key if the page is a response, convert every column into
// a field copy, then write once. Failures in the first two stages return before Insert is called,
// so they leave no half-filled page.
long CVXAccessDefVz::ProcessInsert() {
    if (RefuseReadOnly("Insert into form") != VX_SUCCESS) {
        return VX_FAILURE;
    }
    // The list given to Insert holds bare pointers and frees nothing. These owners must live until
    // Insert returns, and the copies keep the statement's values out of the form's own fields.
    std::vector<std::unique_ptr<CVzField>> copies; // the statement's only
    CString parentKey;
    const bool response = m_documentKind == VX_DOC_RESPONSE ||
                          m_documentKind == VX_DOC_RESPONSE_TO_RESPONSE ||
                          m_documentKind == VX_DOC_ANY_RESPONSE;
    if (response) {
        CVXField* ref = GetFieldFromFields("$REF");
        const tagVXFieldInfo info = ref != nullptr ? ref->GetFieldInfo() : tagVXFieldInfo{};
        CString key;
        if (ref != nullptr && info.m_lengthOrIndicator != nullptr &&
            *info.m_lengthOrIndicator != 0 && *info.m_lengthOrIndicator != SQL_NULL_DATA) {
            std::vector<char> buffer(64, '\0');
            // The size passed is one less than the buffer, so the last byte stays NUL. A key that
            // does not fit is not VX_CONVERT_OK, leaves the key empty and ends in the refusal
            // below.
            if (ConvertFieldValue(info.m_data, info.m_cType, *info.m_lengthOrIndicator,
                                  buffer.data(), SQL_C_CHAR,
                                  static_cast<long>(buffer.size()) - 1) == VX_CONVERT_OK) {
                key = buffer.data();
            }
        }
        // A response needs its parent: a missing $REF column, a NULL, an empty value and an
        // unreadable one are all refused alike.
        if (key.IsEmpty()) {
            SetNativeErrorText("Error inserting document");
            return VX_FAILURE;
        }
        parentKey = key;
    }
    CObArray list;
    const int count = GetFieldSize();
    for (int i = 0; i < count; ++i) {
        CVXField* column = GetFieldFromFields(i);
        if (column == nullptr) {
            continue;
        }
        const tagVXFieldInfo info = column->GetFieldInfo();
        if (info.m_dataDirection == VX_INOUT_INPUT && info.m_sqlType == SQL_LONGVARBINARY) {
            CVXRTFVz* rtf = GetRTFObject(info.m_name);
            if (rtf == nullptr) {
                // Without a record set the pieces have nowhere to go: fail
                // before anything is written.
                CVXRecordSet* recordSet = nullptr;
                if (OpenRecordSet(recordSet) != VX_SUCCESS || recordSet == nullptr) {
                    return VX_FAILURE;
                }
                auto made = std::make_unique<CVXRTFVz>(info.m_name, recordSet, m_dataSet);
                if (m_rtfCollection->AddObject(info.m_name, made.get()) == VX_SUCCESS) {
                    rtf = made.release();
                }
            }
            column->SetMoreData(1);
            // Collecting starts only for a value with a positive length; NULL and an empty value
            // start none. BeginRichTextInputs differs here and accepts length 0.
            if (rtf != nullptr && info.m_lengthOrIndicator != nullptr &&
                *info.m_lengthOrIndicator > 0 && rtf->BeginPutData(info) != VX_SUCCESS) {
                SetNativeErrorText("The rich-text value cannot be collected");
                return VX_FAILURE;
            }
        }
        // Output columns marked as returned are not written; CheckForReturnValues reads them back
        // after the insert.
        if (info.m_dataDirection != VX_INOUT_INPUT && info.m_returnedValue != 0) {
            continue;
        }
        CVzField* formField = nullptr;
        if (m_form->GetField(info.m_name, formField) != 1 || formField == nullptr) {
            // A column that the form does not know is passed over without an error.
            continue;
        }
        copies.push_back(std::make_unique<CVzField>(formField));
        const int converted = ConvertZELDataToVz(column, copies.back().get());
        // One refused value ends the whole insert, with the text already set by the conversion.
        if (converted != 1) {
            return converted;
        }
        list.Add(copies.back().get());
    }
    m_dataSet->SetPageType(response ? VZ_PAGE_RESPONSE : VZ_PAGE_MAIN);
    // For a page that is no response the parent key is still empty at this point. Insert reports
    // failure as -1, unlike the VX codes around it.
    if (m_dataSet->Insert(list, parentKey) == -1) {
        SetNativeErrorText(m_dataSet->GetErrorMessage());
        return VX_FAILURE;
    }
    // The page has been written by now, so a failure from the read-back does not mean that nothing
    // was inserted.
    return CheckForReturnValues();
}

// Reads the returned columns in two passes: the first collects field copies for the data set to
// fill, the second converts them into the statement's bound columns. The record set is needed for
// its conversion method and is left open on return.
long CVXAccessDefVz::CheckForReturnValues() {
    CVXRecordSet* opened = nullptr;
    if (OpenRecordSet(opened) != VX_SUCCESS) {
        return VX_FAILURE;
    }
    auto* recordSet = dynamic_cast<CVXRecordSetVz*>(opened);
    if (recordSet == nullptr) {
        return VX_FAILURE;
    }
    auto isReturned = [](const tagVXFieldInfo& info) {
        return info.m_dataDirection == VX_INOUT_OUTPUT && info.m_returnedValue != 0;
    };
    std::vector<std::unique_ptr<CVzField>> copies;
    CObArray list;
    const int count = GetFieldSize();
    for (int i = 0; i < count; ++i) {
        CVXField* column = GetFieldFromFields(i);
        if (column == nullptr || !isReturned(column->GetFieldInfo())) {
            continue;
        }
        CVzField* formField = nullptr;
        if (m_form->GetField(column->GetFieldName(), formField) != 1 || formField == nullptr) {
            continue;
        }
        copies.push_back(std::make_unique<CVzField>(formField));
        // The copy only names what to read; an unreadable output buffer
        // must not stop the read-back.
        copies.back()->SetDisplayName(column->GetFieldName());
        list.Add(copies.back().get());
    }
    // Without returned columns on the form there is nothing to read, and the page is not visited
    // again.
    if (list.GetSize() == 0) {
        return VX_SUCCESS;
    }
    if (m_dataSet->GetTSFieldValues(list) == -1) {
        SetNativeErrorText(m_dataSet->GetErrorMessage());
        return VX_FAILURE;
    }
    // The read-back fills the value holders only: the keys come from the
    // written page itself, or the host would get a key of zeros.
    QzUniversalID pageId;
    QzDocument page = m_dataSet->GetCurrentDocument();
    // If there is no current page, the id keeps its initial value.
    if (!page.IsEmpty()) {
        page.GetUniversalID(&pageId);
    }
    for (auto& copy : copies) {
        copy->DocumentUnid = pageId;
        // The key may have arrived in the text holder alone. It is copied only into an empty field
        // value, so a value that is already there wins.
        if (copy->GetDisplayName() == "Computed_Key" && copy->GetFieldValue().IsEmpty()) {
            copy->SetFieldValue(CString(copy->TextValue.GetText()));
        }
    }
    for (int i = 0; i < count; ++i) {
        CVXField* column = GetFieldFromFields(i);
        if (column == nullptr) {
            continue;
        }
        tagVXFieldInfo info = column->GetFieldInfo();
        // Long columns are left out of this pass. The other conditions match the first pass, and a
        // column missing from the form is not found in the list and is skipped too.
        if (info.m_sqlType == SQL_LONGVARCHAR || info.m_sqlType == SQL_LONGVARBINARY ||
            !isReturned(info)) {
            continue;
        }
        CVzField* copy = nullptr;
        if (m_dataSet->GetTSField(info.m_name, list, copy) == 1 &&
            recordSet->ConvertScrivaToZELData(copy, &info) != VX_SUCCESS) {
            return VX_NATIVE_ERROR;
        }
    }
    return VX_SUCCESS;
}

// An update can touch many pages, so its text is written to each page remembered by ProcessUpdate;
// other statements write to the data set's current page. With no updated pages the call succeeds
// and writes nothing.
long CVXAccessDefVz::WriteRichText(CVzField* field, CString& html) {
    if (m_accessType != VX_ACCESS_UPDATE && static_cast<int>(m_accessType) != 7) {
        return m_dataSet->UpdateRTF(field, html);
    }
    for (const QzDocument& page : m_updatedPages) {
        // UpdateRTF is given no page, so the current document must be set before each call. The
        // loop stops at the first failure; pages before it have the new text already.
        m_dataSet->SetCurrentDocument(page);
        if (m_dataSet->UpdateRTF(field, html) != VX_SUCCESS) {
            return VX_FAILURE;
        }
    }
    return VX_SUCCESS;
}

// Prepares one collector for each rich-text input of an update. ProcessUpdate calls it before the
// first row is touched, so a value that cannot be collected ends the statement with no page
// changed.
long CVXAccessDefVz::BeginRichTextInputs() {
    for (int i = 0; i < GetFieldSize(); ++i) {
        CVXField* column = GetFieldFromFields(i);
        const tagVXFieldInfo info = column != nullptr ? column->GetFieldInfo() : tagVXFieldInfo{};
        // The tests run from left to right: the column and its indicator are checked for null
        // before they are used, and the form lookup comes last, filling the field that the code
        // below relies on.
        CVzField* formField = nullptr;
        // An empty value (length 0) empties the body; only NULL writes none.
        if (column == nullptr || info.m_dataDirection != VX_INOUT_INPUT ||
            info.m_sqlType != SQL_LONGVARBINARY || info.m_name == "$RTF_To_Attachment" ||
            info.m_lengthOrIndicator == nullptr || *info.m_lengthOrIndicator < 0 ||
            m_form->GetField(info.m_name, formField) != 1 || formField == nullptr) {
            continue;
        }
        // The statement's own collector: it outlives the update loop's
        // record set, which the later pieces do not reach.
        CVXRTFVz* rtf = GetRTFObject(info.m_name);
        if (rtf == nullptr) {
            auto made =
                std::make_unique<CVXRTFVz>(formField->GetInternalName(), nullptr, m_dataSet);
            if (m_rtfCollection->AddObject(info.m_name, made.get()) != VX_SUCCESS) {
                SetNativeErrorText("The rich-text value of column <" + info.m_name +
                                   "> cannot be collected");
                return VX_FAILURE;
            }
            rtf = made.release();
        } else {
            // A collector left from an earlier run is reset, so that its old pieces do not mix
            // with the new value.
            rtf->ResetForUpdate();
        }
        column->SetMoreData(1);
        if (rtf->BeginPutData(info) != VX_SUCCESS) {
            SetNativeErrorText("The rich-text value of column <" + info.m_name +
                               "> cannot be collected");
            return VX_FAILURE;
        }
    }
    return VX_SUCCESS;
}

// Runs the statement's condition as a select and updates the rows found one at a time. The pages
// are remembered because rich text is written later by WriteRichText, when this record set is
// closed.
long CVXAccessDefVz::ProcessUpdate() {
    if (RefuseReadOnly("update of form") != VX_SUCCESS) {
        return VX_FAILURE;
    }
    long result = ProcessSelect();
    if (result != VX_SUCCESS) {
        return result;
    }
    m_updatedPages.clear();
    if (BeginRichTextInputs() != VX_SUCCESS) {
        return VX_FAILURE;
    }
    CVXRecordSet* recordSet = nullptr;
    result = OpenRecordSet(recordSet);
    if (result != VX_SUCCESS || recordSet == nullptr) {
        return VX_FAILURE;
    }
    m_collectingUpdateBodies = 1;
    // The count is taken once, before any row changes, and bounds the loop. With no rows the loop
    // is skipped and the update succeeds.
    const unsigned long rows = recordSet->GetRowCount();
    for (unsigned long row = 0; row < rows; ++row) {
        const long fetched = recordSet->FetchNextRecord();
        // Running out of rows before the count is reached is a normal end, not an error.
        if (fetched == VX_NO_MORE_DATA) {
            result = VX_SUCCESS;
            break;
        }
        if (fetched != VX_SUCCESS) {
            result = fetched;
            break;
        }
        result = recordSet->CursorUpdate();
        // The first row that fails ends the loop. Rows updated before it stay updated, as nothing
        // here takes them back.
        if (result != VX_SUCCESS) {
            break;
        }
        // The page is recorded only after its update succeeded, while it is still the data set's
        // current document.
        m_updatedPages.push_back(m_dataSet->GetCurrentDocument());
    }
    m_collectingUpdateBodies = 0;
    if (result != VX_SUCCESS) {
        // The error has to be copied before the record set is closed below.
        TakeRecordSetError(recordSet);
    }
    CloseRecordSet();
    return result;
}

long CVXAccessDefVz::ProcessDelete() {
    if (RefuseReadOnly("delete on form") != VX_SUCCESS) {
        return VX_FAILURE;
    }
    if (ProcessSelect() != VX_SUCCESS) {
        return VX_FAILURE;
    }
    CVXRecordSet* recordSet = nullptr;
    if (OpenRecordSet(recordSet) != VX_SUCCESS || recordSet == nullptr) {
        return VX_FAILURE;
    }
    // Deletes the selected rows one at a time. The loop is bounded by the count taken before the
    // first deletion, although deletions may remove later rows as well.
    long result = VX_SUCCESS;
    int deleted = 0;
    const unsigned long rows = recordSet->GetRowCount();
    for (unsigned long row = 0; row < rows; ++row) {
        const long fetched = recordSet->FetchNextRecord();
        if (fetched == VX_NO_MORE_DATA) {
            break;
        }
        // Say the rows are a page, its response and another page. Deleting the first also removes
        // the second, whose fetch then gives VX_NATIVE_ERROR with deleted at 1 and is skipped; the
        // third is deleted as usual. The same error on the very first row is a real failure.
        if (fetched == VX_NATIVE_ERROR && deleted > 0) {
            continue; // a response that went with a page deleted before
        }
        if (fetched == VX_SUCCESS && recordSet->CursorDelete() == VX_SUCCESS) {
            ++deleted;
            continue;
        }
        result = VX_FAILURE;
        break;
    }
    if (result != VX_SUCCESS) {
        TakeRecordSetError(recordSet);
    }
    CloseRecordSet();
    return result;
}

long CVXAccessDefVz::ProcessCreate() {
    return VX_NOT_SUPPORTED;
}

// Decides whether the select can read its rows in order. VX_SUCCESS means that a view name is set;
// any other result means no sorted fetch. ProcessSelect passes its member, so the name found here
// is the one queried.
long CVXAccessDefVz::FindViewToFetch(CString& viewName) {
    CVXTableVz* table = Table();
    if (table == nullptr) {
        return VX_NO_VIEW;
    }
    // A table of this type names the view itself, so sort columns are not looked at.
    if (table->GetTableType() == 2) {
        viewName = table->GetTableName();
        return VX_SUCCESS;
    }
    viewName.Empty();
    CObArray columns;
    long result = FindSortColumns(columns, 2);
    if (result != VX_SUCCESS) {
        RemoveSortArray(columns);
        return result;
    }
    FindQualifiedView(table, columns, viewName);
    // No sort columns means no order was asked for, so no view is created.
    if (columns.GetSize() == 0) {
        RemoveSortArray(columns);
        return VX_NO_VIEW;
    }
    auto* database = dynamic_cast<CVXDatabaseVz*>(GetAssociatedDatabase());
    result =
        database != nullptr ? database->CreateViewOnTable(table, columns, viewName) : VX_FAILURE;
    // The columns are deleted right after the call, whatever its result, so they serve the view
    // creation only while it runs.
    RemoveSortArray(columns);
    return result;
}

long CVXAccessDefVz::FindSortColumns(CObArray& columns, WORD mode) {
    (void)mode;
    RemoveSortArray(columns);
    CVXTableVz* table = Table();
    // Sort index -> field; a later field of the same index wins. A map keeps
    // any index in order without a table sized by the field count.
    std::map<int, int> order;
    const int n = GetFieldSize();
    for (int i = 0; i < n; ++i) {
        CVXField* field = GetFieldFromFields(i);
        if (field == nullptr || !IsOutputDirection(field->GetDataDirection())) {
            continue;
        }
        // Indexes 2, 0 and 1 on three output fields give the map 1 to the third field and 2 to the
        // first; the second is not sorted. The loop below then adds the third field before the
        // first.
        const int k = field->GetSortIndex();
        if (k >= 1) {
            order[k] = i;
        }
    }
    for (const auto& entry : order) {
        tagVXFieldInfo info = GetFieldFromFields(entry.second)->GetFieldInfo();
        CVXField* tableField = nullptr;
        if (table == nullptr || table->GetField(info.m_name, tableField) != VX_SUCCESS ||
            tableField == nullptr) {
            RemoveSortArray(columns);
            return VX_FAILURE;
        }
        // The native type comes from the table's own field, not from the statement's field.
        info.m_nativeDataType = tableField->GetNativeDataType();
        const CString name = info.m_name;
        // These column names stand for page or database properties, not for items, so they become
        // formulas without a look at the form. The comparison ignores case.
        if (name.CompareNoCase("UNID") == 0) {
            info.m_name = kDocumentIdText;
        } else if (name.CompareNoCase("$Modified") == 0) {
            info.m_name = "@Modified";
        } else if (name.CompareNoCase("$CREATION_DATE") == 0) {
            info.m_name = "@Created";
        } else if (name.CompareNoCase("$ZQ_DBTitle") == 0) {
            info.m_name = "@DBTitle";
        } else if (name.CompareNoCase("$ZQ_DBFileName") == 0) {
            info.m_name = kDatabaseFileNameFormula;
        } else {
            CVzField* formField = nullptr;
            if (m_form != nullptr && m_form->GetField(name, formField) == 1 &&
                formField != nullptr) {
                info.m_name = formField->GetInternalName();
            }
            if (!IsFormulaName(info.m_name)) {
                RemoveSortArray(columns);
                return RefuseItemName(name, info.m_name);
            }
        }
        // Each entry is allocated here and owned by the array's user, who must release it with
        // RemoveSortArray. The failure returns above release the entries made so far.
        columns.Add(new CVXField(table, info));
    }
    return VX_SUCCESS;
}

// A CObArray holds pointers and does not delete what they point to, so the entries are deleted
// before the array is emptied. A second call finds an empty array and does nothing.
void CVXAccessDefVz::RemoveSortArray(CObArray& columns) {
    for (int i = 0; i < columns.GetSize(); ++i) {
        delete columns.GetAt(i);
    }
    columns.RemoveAll();
}

long CVXAccessDefVz::FindQualifiedView(CVXTableVz* table, CObArray& columns, CString& viewName) {
    (void)table;
    (void)columns;
    viewName.Empty();
    return VX_NO_VIEW;
}

// --- Selection formula ---------------------------------------------------------

long CVXAccessDefVz::ConstructSearchPredicate() {
    return Guarded([&]() -> long {
        m_formula.Empty();
        // This runs first because it takes the keywords out of the filter text, and the rest of
        // that text is appended to the formula below.
        long result = CheckForVirtualFilters();
        if (result != VX_SUCCESS) {
            return result;
        }
        if (m_dataSet == nullptr || m_form == nullptr) {
            return CheckReady();
        }
        // The base term limits the select by h_SystemName. It is left out when internal pages are
        // asked for or when one of the three form flags is set.
        if (m_internalPagesFlag == 0 && m_form->MembersFormFlag == 0 &&
            m_form->GroupsFormFlag == 0 && m_form->ACLFormFlag == 0) {
            m_formula = "(h_SystemName=\"\")";
        }
        result = AppendDynamicFieldsToPredicate();
        if (result != VX_SUCCESS) {
            return result;
        }
        // The remaining filter is put in parentheses so that an | inside it cannot reach the terms
        // before it. With the base term and Status="Open", the formula ends in & (Status="Open").
        if (!m_filterText.IsEmpty()) {
            if (!m_formula.IsEmpty()) {
                m_formula += "& ";
            }
            m_formula += "(" + m_filterText + ")";
        }
        // The data set is told whether there is a formula to evaluate at all. These assignments
        // are the whole handover, so they must follow the last change to the formula.
        m_dataSet->SetEvalPredicateFlag(m_formula.IsEmpty() ? 0 : 1);
        m_dataSet->FilterFormula = m_formula;
        m_dataSet->m_responseFlag = m_responseFlag;
        m_dataSet->WantedDocType = m_wantedDocType;
        return VX_SUCCESS;
    });
}

// Takes the keywords off the front of the filter and turns them into flags. For @IsResponse &
// Status="Open" the keyword is removed, the leading & is blanked and trimmed away, and
// Status="Open" remains with the wanted type "1".
long CVXAccessDefVz::CheckForVirtualFilters() {
    long result = VX_SUCCESS;
    m_responseFlag = 0;
    m_internalPagesFlag = 0;
    CString& filter = m_filterText;
    const unsigned short kind = m_documentKind;
    // With no filter text and a general document kind there is no keyword to look for; both flags
    // are already cleared.
    if (filter.IsEmpty() && (kind == VX_DOC_ANY || kind == VX_DOC_DEFAULT || kind == VX_DOC_ALL)) {
        return VX_SUCCESS;
    }
    filter.TrimLeft();
    static const struct {
        const char* keyword;
        unsigned short kind;
        const char* type;
    } kFilters[] = {
        {"@IsMainTopic", VX_DOC_MAIN_TOPIC, "0"},
        {"@IsResponseToResponse", VX_DOC_RESPONSE_TO_RESPONSE, "2"},
        {"@IsResponse", VX_DOC_RESPONSE, "1"},
    };
    for (const auto& f : kFilters) {
        // The order of the table matters: a search for @IsResponse also finds the start of
        // @IsResponseToResponse, so the longer keyword is tried first. The document kind alone
        // selects an entry too, without a keyword in the text.
        const int position = filter.Find(f.keyword);
        if (position != -1 || kind == f.kind) {
            m_responseFlag = 1;
            m_wantedDocType = f.type;
            // A keyword counts only at the very start, since it is no formula term that could be
            // combined with others. The failure is returned at the end, after the remaining steps
            // have run.
            if (position > 0) {
                result = VX_FAILURE;
            }
            filter.Replace(f.keyword, "");
            break;
        }
    }
    if (m_responseFlag == 1) {
        filter.TrimLeft();
        if (!filter.IsEmpty() && filter[0] == '&') {
            filter.SetAt(0, ' ');
            filter.TrimLeft();
        }
    }
    const int position = filter.Find("@FetchVzInternalPages");
    if (position != -1) {
        m_internalPagesFlag = 1;
        // The position is measured after a topic keyword has been removed. So @IsMainTopic &
        // @FetchVzInternalPages is accepted, while the opposite order fails in the loop above.
        if (position > 0) {
            result = VX_FAILURE;
        }
        filter.Replace("@FetchVzInternalPages", "");
    }
    if (m_internalPagesFlag == 1) {
        filter.TrimLeft();
        if (!filter.IsEmpty()) {
            if (filter[0] == '&') {
                filter.SetAt(0, ' ');
                filter.TrimLeft();
            } else {
                // Text after this keyword must be joined to it by &.
                result = VX_FAILURE;
            }
        }
    }
    return result;
}

long CVXAccessDefVz::FieldNotFound(const CString& column) {
    CVXTable* table = GetAssociatedTable();
    CString text;
    text.Format("Field <%s> in Form <%s> not found", column.GetString(),
                table != nullptr ? table->GetTableName().GetString() : "");
    SetNativeErrorText(text);
    return VX_FAILURE;
}

// Returns VX_NATIVE_ERROR, not VX_FAILURE, because ProcessSelect uses that code to tell a refused
// sort column from a view that merely could not be made.
long CVXAccessDefVz::RefuseItemName(const CString& column, const CString& itemName) {
    CVXTable* table = GetAssociatedTable();
    CString text;
    text.Format("Field <%s> in Form <%s>: its item name <%s> is no plain item name (%s)",
                column.GetString(), table != nullptr ? table->GetTableName().GetString() : "",
                itemName.GetString(), CVzField::kPlainItemNameCharacters);
    SetNativeErrorText(text);
    return VX_NATIVE_ERROR;
}

long CVXAccessDefVz::ColumnItemName(const CString& column, CString& itemName) {
    CVXTableVz* table = Table();
    if (table == nullptr || table->GetFieldInternalName(column, itemName) != VX_SUCCESS) {
        return FieldNotFound(column);
    }
    // The name goes into the formula as it is.
    if (!IsFormulaName(itemName)) {
        RefuseItemName(column, itemName);
        // The code from RefuseItemName is dropped on purpose of the return contract here:
        // condition columns report VX_FAILURE only, and the text is already set.
        return VX_FAILURE;
    }
    return VX_SUCCESS;
}

// Always returns VX_FAILURE, so that a caller can set the text and leave in one statement.
// ConvertZELDataToVz wraps it to return VX_NATIVE_ERROR instead.
long CVXAccessDefVz::RefuseValue(const tagVXFieldInfo& info, const char* what) {
    CVXTable* table = GetAssociatedTable();
    CString text;
    text.Format("Field <%s> in Form <%s>: %s", info.m_name.GetString(),
                table != nullptr ? table->GetTableName().GetString() : "", what);
    SetNativeErrorText(text);
    return VX_FAILURE;
}

// Fetches the search field at an index and its value as text. NULL is a success with isNull set
// and an empty text; the description is filled in either way, so the caller can still look at the
// column's type.
long CVXAccessDefVz::SearchValueText(int index, tagVXFieldInfo& info, CString& text, bool& isNull) {
    CVXField* field =
        index >= 0 && index < GetSearchFieldSize() ? GetFieldFromSearchFields(index) : nullptr;
    if (field == nullptr) {
        SetNativeErrorText("A value of the condition has no search field");
        return VX_FAILURE;
    }
    info = field->GetFieldInfo();
    text.Empty();
    isNull = info.m_data == nullptr || info.m_lengthOrIndicator == nullptr ||
             *info.m_lengthOrIndicator == SQL_NULL_DATA;
    if (isNull) {
        return VX_SUCCESS;
    }
    const long length = *info.m_lengthOrIndicator;
    if (IsCharCType(info.m_cType)) {
        const char* data = static_cast<const char*>(info.m_data);
        std::size_t bytes = 0;
        if (length == SQL_NTS) {
            // The search for the NUL stops at the buffer's length, so a full buffer without a NUL
            // is not read past its end. Only a value without a stated buffer length is measured by
            // its NUL alone.
            const std::size_t limit = info.m_bufferLength > 0
                                          ? static_cast<std::size_t>(info.m_bufferLength)
                                          : std::strlen(data);
            bytes = strnlen(data, limit);
        } else if (length >= 0) {
            bytes = static_cast<std::size_t>(length);
        } else {
            return RefuseValue(info, "the value has no valid length");
        }
        text = CString(data, static_cast<int>(bytes));
        return VX_SUCCESS;
    }
    char buffer[128] = {};
    const long result =
        ConvertFieldValue(info.m_data, info.m_cType, length, buffer, SQL_C_CHAR, sizeof buffer);
    // Anything but a complete conversion is refused, including a text too long for the buffer: a
    // shortened value would select other pages.
    if (result != VX_CONVERT_OK) {
        return RefuseValue(info, GetConvertResultText(result));
    }
    text = buffer;
    return VX_SUCCESS;
}

// While a Computed_Key comparison is being written, each piece also goes into the key term, which
// compares the page id with the same value. Text added straight to the formula stays out of that
// term.
void CVXAccessDefVz::AppendValue(const CString& constant) {
    m_formula += constant;
    if (m_keyFlag != 0) {
        m_keyTerm += constant;
    }
}

long CVXAccessDefVz::AppendDynamicFieldsToPredicate() {
    CVXTableVz* table = Table();
    m_keyFlag = 0;
    m_keyTerm.Empty();
    if (table == nullptr) {
        SetNativeErrorText("The statement has no table");
        return VX_FAILURE;
    }
    // The tree of a statement whose text has no WHERE clause is none: no
    // condition but the search values, if any.
    bool parsed = false;
    // The tree is built once and used again on later runs. If the statement has text but no tree
    // results, the search fields below are used.
    if (!m_SQLText.IsEmpty()) {
        if (GetExpressionTree() == nullptr) {
            const long built = BuildPredicateTree();
            if (built != VX_SUCCESS) {
                return built; // the framework has set the native text through this class
            }
        }
        parsed = GetExpressionTree() != nullptr;
    }
    if (!parsed) {
        // Each search field becomes an equality, and all must hold. With the base term in place, a
        // text column City and the value Oslo add &(City="Oslo"), and the number 2.5 is set
        // between blanks.
        const int n = GetSearchFieldSize();
        for (int i = 0; i < n; ++i) {
            tagVXFieldInfo info;
            CString text;
            bool isNull = false;
            if (SearchValueText(i, info, text, isNull) != VX_SUCCESS) {
                return VX_FAILURE;
            }
            // Without a base term the formula must not begin with "&".
            m_formula += m_formula.IsEmpty() ? "(" : " &(";
            const CString& column = info.m_name;
            // For an item named Key and the value K1, the result is (Key="K1" |
            // @Text(@DocumentUniqueID)="K1"), so a page is found by its stored key or by its own
            // id.
            if (column.CompareNoCase("Computed_Key") == 0) {
                m_keyFlag = 1;
                m_keyTerm = CString(kDocumentIdText) + "=";
            }
            if (column.CompareNoCase("UNID") == 0) {
                m_formula += CString(kDocumentIdText) + "=";
            } else {
                CString internalName;
                if (ColumnItemName(column, internalName) != VX_SUCCESS) {
                    // The key state is cleared on this way out, so that no half-built term is left
                    // in the members.
                    m_keyFlag = 0;
                    m_keyTerm.Empty();
                    return VX_FAILURE;
                }
                m_formula += internalName + "=";
            }
            CString constant;
            if (isNull) {
                constant = "\"\"";
            } else if (IsTextType(info.m_sqlType)) {
                constant = TextConstant(text);
            } else if (IsNumberType(info.m_sqlType)) {
                // The number is read from the bound data, not from the text made above, so a
                // double keeps its full precision.
                double value = 0;
                const long converted =
                    ConvertFieldValue(info.m_data, info.m_cType, *info.m_lengthOrIndicator, &value,
                                      SQL_C_DOUBLE, sizeof value);
                if (converted != VX_CONVERT_OK || !std::isfinite(value)) {
                    return RefuseValue(info, "the value is not a number");
                }
                constant = " " + NumberText(value) + " ";
            } else if (IsDateTimeType(info.m_sqlType)) {
                CColumnDate date;
                if (!date.Read(info.m_data, info.m_cType, *info.m_lengthOrIndicator, info.m_sqlType,
                               TakesTimeAlone(info.m_typeName))) {
                    return RefuseValue(info, date.RefusalText());
                }
                constant = "[" + date.LocalText() + "]";
            } else {
                return RefuseValue(info, "values of this type cannot select pages");
            }
            AppendValue(constant);
            if (m_keyFlag != 0) {
                m_formula += " | " + m_keyTerm;
                // The flag belongs to one field only; left set, it would add the next field's
                // value to a key term as well.
                m_keyFlag = 0;
                m_keyTerm.Empty();
            }
            m_formula += ")";
        }
        return VX_SUCCESS;
    }

    if (!m_formula.IsEmpty()) {
        m_formula += " & ";
    }
    // The walk raises the index before it uses it, so the first column visited gets search field
    // 0.
    int fieldIndex = -1;
    const long result = WalkPredicateTree(GetExpressionTree(), fieldIndex);
    m_keyFlag = 0;
    m_keyTerm.Empty();
    return result;
}

// Writes the tree from left to right: left side, operator, right side. City = 'Oslo' AND Amount =
// 5 gives ((City="Oslo" )&(Amount=5 )) when items and columns share their names. The parentheses
// around each operator carry the tree's grouping, so the formula language's own precedence does
// not matter.
long CVXAccessDefVz::WalkPredicateTree(CVXNode* node, int& fieldIndex) {
    if (node == nullptr) {
        return VX_SUCCESS;
    }
    switch (node->GetNodeType()) {
    case VX_NODE_OPERATOR: {
        m_formula += "(";
        if (WalkPredicateTree(node->GetLeftOperand(), fieldIndex) != VX_SUCCESS) {
            return VX_FAILURE;
        }
        CString op;
        switch (node->GetOperator()) {
        case VX_OPERATOR_AND:
            op = "&";
            break;
        case VX_OPERATOR_EQUAL:
            op = "=";
            break;
        case VX_OPERATOR_NOT_EQUAL:
            op = "!=";
            break;
        case VX_OPERATOR_OR:
            op = "|";
            break;
        default:
            op = node->GetOperatorString();
            break;
        }
        // The operator goes through AppendValue so that the key term gets the same one as the
        // column. For AND and OR the flag is normally clear again, as the comparisons below them
        // reset it.
        AppendValue(op);
        CVXNode* right = node->GetRightOperand();
        if (right != nullptr) {
            if (WalkPredicateTree(right, fieldIndex) != VX_SUCCESS) {
                return VX_FAILURE;
            }
            // The key is also the id text of a page without one: equal to
            // either, different from both; an empty key has no id to match.
            const bool isNull = right->GetNodeType() == VX_NODE_INTEGER &&
                                right->GetNodeValue() == VX_NODE_VALUE_NULL;
            // For the value K1 and an item named Key, = gives Key="K1" |
            // @Text(@DocumentUniqueID)="K1", and != joins the two with & instead. With | there, a
            // page would pass as soon as either one differed.
            if (m_keyFlag != 0 && !isNull) {
                m_formula +=
                    (node->GetOperator() == VX_OPERATOR_NOT_EQUAL ? " & " : " | ") + m_keyTerm;
            }
            m_keyFlag = 0;
            m_keyTerm.Empty();
        }
        m_formula += ")";
        return VX_SUCCESS;
    }
    case VX_NODE_COLUMN: {
        // Search fields are matched to columns by position alone, so they must come in the order
        // in which the walk meets the columns. A column used twice takes two search fields.
        ++fieldIndex;
        CVXField* field =
            fieldIndex < GetSearchFieldSize() ? GetFieldFromSearchFields(fieldIndex) : nullptr;
        if (field == nullptr) {
            SetNativeErrorText("A column of the condition has no search field");
            return VX_FAILURE;
        }
        const CString name = field->GetFieldName();
        // The item itself is still written below; this only starts the second comparison, which
        // the operator node finishes.
        if (name.CompareNoCase("Computed_Key") == 0) {
            m_keyFlag = 1;
            m_keyTerm = kDocumentIdText;
        }
        if (name.CompareNoCase("UNID") == 0) {
            m_formula += kDocumentIdText;
        } else if (name.CompareNoCase("$Modified") == 0) {
            m_formula += "@TextToTime(@Text(@Modified))";
        } else if (name.CompareNoCase("$CREATION_DATE") == 0) {
            m_formula += "@TextToTime(@Text(@Created))";
        } else {
            CString internalName;
            if (ColumnItemName(name, internalName) != VX_SUCCESS) {
                // A formula without its column would select other pages.
                return VX_FAILURE;
            }
            m_formula += internalName;
        }
        return VX_SUCCESS;
    }
    case VX_NODE_PARAMETER:
    case VX_NODE_STRING:
    case VX_NODE_FLOAT:
    case VX_NODE_INTEGER:
    case VX_NODE_DATETIME:
        break;
    default:
        return VX_SUCCESS;
    }

    const VXNodeType type = node->GetNodeType();
    // A NULL in the statement text is compared as an empty text. It is written without
    // AppendValue, since the operator node adds no key term for it.
    if (type == VX_NODE_INTEGER && node->GetNodeValue() == VX_NODE_VALUE_NULL) {
        m_formula += " \"\" ";
        return VX_SUCCESS;
    }
    tagVXFieldInfo info;
    CString text;
    bool isNull = false;
    // A value takes the search field of the column visited last. A condition that starts with a
    // value has index -1 here and is refused.
    if (SearchValueText(fieldIndex, info, text, isNull) != VX_SUCCESS) {
        return VX_FAILURE;
    }
    CString constant;
    if (isNull) {
        constant = "\"\"";
    } else if (type == VX_NODE_PARAMETER) {
        if (IsDateTimeType(info.m_sqlType)) {
            if (!ReprintDate(text, info, constant)) {
                return RefuseValue(info, "the value is not a valid date or time");
            }
        } else if (IsNumberType(info.m_sqlType)) {
            // A number parameter is parsed and printed again, not pasted, so only a number can
            // reach the formula.
            if (!ReprintNumber(text, constant)) {
                return RefuseValue(info, "the value is not a number");
            }
        } else {
            constant = TextConstant(text);
        }
    } else if (type == VX_NODE_STRING) {
        if (IsTextType(info.m_sqlType)) {
            // The value may still carry its SQL quotes: 'Oslo' loses both and is then quoted by
            // the formula's rules. The length is tested again because a lone quote is empty after
            // the first cut.
            if (text.GetLength() > 0 && text[0] == '\'') {
                text = text.Mid(1);
                if (text.GetLength() > 0 && text[text.GetLength() - 1] == '\'') {
                    text = text.Left(text.GetLength() - 1);
                }
            }
            constant = TextConstant(text);
        } else {
            // Without a constant the formula would not compile, and say no more.
            return RefuseValue(info, "a quoted text is compared with a column that holds no "
                                     "text: write a date as {d 'YYYY-MM-DD'}, a number without "
                                     "quotes, or give the value as a ? parameter");
        }
    } else if (type == VX_NODE_FLOAT || type == VX_NODE_INTEGER) {
        // The literal is printed anew from its value, so 1.50 enters the formula as 1.5.
        if (!ReprintNumber(text, constant)) {
            return RefuseValue(info, "the value is not a number");
        }
    } else if (type == VX_NODE_DATETIME) {
        // Written like a date parameter: bare date text would read as
        // arithmetic.
        if (IsDateTimeType(info.m_sqlType)) {
            if (text.GetLength() > 0 && text[0] == '\'') {
                text = text.Mid(1);
                if (text.GetLength() > 0 && text[text.GetLength() - 1] == '\'') {
                    text = text.Left(text.GetLength() - 1);
                }
            }
            if (!ReprintDate(text, info, constant)) {
                return RefuseValue(info, "the value is not a valid date or time");
            }
        }
    }
    // The constant also completes the key term, if one is open; the blank after it goes into the
    // formula alone.
    AppendValue(constant);
    m_formula += " ";
    return VX_SUCCESS;
}
