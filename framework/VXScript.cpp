/*
 * Carries record column values into a script engine and back, and guards the engine's life cycle.
 * A descriptor's bytes become a tagged script value by the family of their C type, go to the
 * VBScript or JavaScript engine, and return through the reverse conversion into a descriptor's
 * buffer. The engine pointer, the session flag, the map of values as first held and the error text
 * are shared by the public operations. An engine must exist before a session starts, and
 * variables, evaluation and read-back need that session. The map lets the read-back skip columns
 * that the script left alone.
 */
#include "VXScript.h"

#include "ConvertFieldValue.h"
#include "Exception.h"
#include "OdbcTypes.h"
#include "VXScriptDuktape.h"
#include "VXScriptEngine.h"
#include "VXScriptVBScript.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// The conversions branch on these groups instead of on single C types. None marks a type that both
// directions refuse with an error.
enum class Family { None, Text, Integer, Bit, Real, Date, Time, Timestamp };

// Accepts ODBC C type codes and a few plain SQL type codes side by side, so a descriptor filled
// with SQL_VARCHAR, SQL_BIGINT or SQL_FLOAT is handled like its C counterpart. A type added here
// also needs a look at FixedSize, whose default is 4 bytes.
Family Classify(short cType) {
    switch (cType) {
    case SQL_C_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
        return Family::Text;
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
    case SQL_BIGINT:
        return Family::Integer;
    case SQL_C_BIT:
        return Family::Bit;
    case SQL_FLOAT:
    case SQL_C_FLOAT:
    case SQL_C_DOUBLE:
        return Family::Real;
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE:
        return Family::Date;
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME:
        return Family::Time;
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP:
        return Family::Timestamp;
    default:
        return Family::None;
    }
}

// Bytes a fixed-size C type needs; 0 for text.
long FixedSize(short cType) {
    switch (cType) {
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
        return 2;
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
    case SQL_C_BIT:
        return 1;
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
    case SQL_BIGINT:
    // SQL_FLOAT means a double in ODBC and takes 8 bytes, while SQL_C_FLOAT falls to the 4-byte
    // default.
    case SQL_FLOAT:
    case SQL_C_DOUBLE:
        return 8;
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE:
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME:
        // Dates and times are three 16-bit fields, 6 bytes; a timestamp is six such fields and a
        // 32-bit fraction, 12 + 4 = 16.
        return 6;
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP:
        return 16;
    case SQL_C_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
        return 0;
    default:
        // The 32-bit integers and SQL_C_FLOAT end here. So would a type that Classify refuses, but
        // the callers reject those before they ask for a size.
        return 4;
    }
}

// The name a script uses for the column. Setting and getting both come through here, so the
// m_asSet key written by one is found by the other.
CString VariableName(const tagVXFieldInfo& info) {
    return info.m_scriptName.IsEmpty() ? info.m_name : info.m_scriptName;
}

CString Prefix(const tagVXFieldInfo& info) {
    return "Variable <" + VariableName(info) + ">: ";
}

// The room a fixed-size value has: ODBC ignores the buffer length of fixed
// types, but a positive one smaller than the type is a caller's mistake.
bool FixedRoom(const tagVXFieldInfo& info, long& room, CString& error) {
    long size = FixedSize(info.m_cType);
    if (info.m_bufferLength > 0 && info.m_bufferLength < size) {
        error.Format("buffer of %d bytes is too small for C type %d", info.m_bufferLength,
                     info.m_cType);
        return false;
    }
    // For SQL_C_LONG a buffer length of 0 gives room 4 and a length of 8 gives room 8; a length of
    // 2 was refused above.
    room = info.m_bufferLength > 0 ? info.m_bufferLength : size;
    return true;
}

// Turns the descriptor's current bytes into a script value. The order of the checks matters: the
// type is tested first, so an unsupported column fails even when it is NULL, and the NULL
// indicator is tested before the buffer, so a NULL column needs no buffer.
bool ReadRecordValue(const tagVXFieldInfo& info, tagVXScriptValue& value, CString& error) {
    Family family = Classify(info.m_cType);
    if (family == Family::None) {
        error.Format("C type %d is not supported", info.m_cType);
        return false;
    }
    if (info.m_lengthOrIndicator != nullptr && *info.m_lengthOrIndicator == VX_NULL_DATA) {
        value.kind = tagVXScriptValue::Null;
        return true;
    }
    if (info.m_data == nullptr) {
        error = "no value buffer";
        return false;
    }
    long room = 0;
    // Text is left out because its length is worked out below from the buffer, the terminator and
    // the indicator.
    if (family != Family::Text && !FixedRoom(info, room, error)) {
        return false;
    }
    const char* bytes = static_cast<const char*>(info.m_data);
    CString convertError;
    switch (family) {
    case Family::Text: {
        // Without a buffer length the terminating NUL is the only bound, so such a text must be
        // terminated.
        std::size_t limit = info.m_bufferLength > 0 ? static_cast<std::size_t>(info.m_bufferLength)
                                                    : std::strlen(bytes);
        std::size_t length = strnlen(bytes, limit);
        // A non-negative indicator overrides the NUL search, which keeps embedded NULs, but it
        // cannot pass the limit. With a buffer of 10, the text "abc" and indicator 2 the value is
        // "ab"; an indicator of 50 is cut to 10. Negative indicators such as VX_NTS keep the
        // length up to the NUL.
        if (info.m_lengthOrIndicator != nullptr && *info.m_lengthOrIndicator >= 0) {
            length = std::min(limit, static_cast<std::size_t>(*info.m_lengthOrIndicator));
        }
        value.kind = tagVXScriptValue::Text;
        value.text.assign(bytes, length);
        return true;
    }
    case Family::Bit:
        value.kind = tagVXScriptValue::Boolean;
        value.boolean = bytes[0] != 0;
        return true;
    case Family::Integer:
    case Family::Real: {
        // All integer widths are widened to 64 bits and all reals to a double, so an engine sees
        // just two numeric kinds. The target is 8 bytes in both cases.
        bool whole = family == Family::Integer;
        value.kind = whole ? tagVXScriptValue::Integer : tagVXScriptValue::Number;
        void* target = whole ? static_cast<void*>(&value.integer) : &value.number;
        if (ConvertFieldValue(bytes, info.m_cType, room, target,
                              whole ? SQL_C_SBIGINT : SQL_C_DOUBLE, 8, nullptr,
                              &convertError) != VX_CONVERT_OK) {
            error = convertError;
            return false;
        }
        return true;
    }
    case Family::Date: {
        DATE_STRUCT date;
        // Copied instead of cast, since the caller's buffer need not be aligned for the structure.
        std::memcpy(&date, bytes, sizeof date);
        value.kind = tagVXScriptValue::Date;
        value.dateForm = tagVXScriptValue::DateOnly;
        value.date = TIMESTAMP_STRUCT{date.year, date.month, date.day, 0, 0, 0, 0};
        return true;
    }
    case Family::Time: {
        TIME_STRUCT time;
        std::memcpy(&time, bytes, sizeof time);
        value.kind = tagVXScriptValue::Date;
        value.dateForm = tagVXScriptValue::TimeOnly;
        // A time has no date part, so year, month and day stay 0 and dateForm tells later code to
        // ignore them.
        value.date = TIMESTAMP_STRUCT{0, 0, 0, time.hour, time.minute, time.second, 0};
        return true;
    }
    case Family::Timestamp:
        value.kind = tagVXScriptValue::Date;
        value.dateForm = tagVXScriptValue::Timestamp;
        // The whole structure is taken over, including a fraction finer than a script can hold.
        // GetScriptVariable relies on its comparison, not on this copy, to keep such digits in the
        // column.
        std::memcpy(&value.date, bytes, sizeof value.date);
        return true;
    case Family::None:
        break;
    }
    return false;
}

// The indicator is optional in a descriptor; without one the length is dropped silently. StoreNull
// cannot be that lenient, because NULL has no other place to go.
void SetIndicator(tagVXFieldInfo& info, long value) {
    if (info.m_lengthOrIndicator != nullptr) {
        *info.m_lengthOrIndicator = static_cast<std::int32_t>(value);
    }
}

// Marks the column NULL through its indicator. A fixed-size buffer keeps its old bytes, so readers
// must look at the indicator first.
bool StoreNull(tagVXFieldInfo& info, CString& error) {
    if (info.m_lengthOrIndicator == nullptr) {
        error = "Null cannot be stored: the column has no indicator";
        return false;
    }
    // A text buffer is also emptied, so code that reads it as a plain C string sees "" and not the
    // previous value.
    if (Classify(info.m_cType) == Family::Text && info.m_bufferLength > 0) {
        static_cast<char*>(info.m_data)[0] = '\0';
    }
    *info.m_lengthOrIndicator = VX_NULL_DATA;
    return true;
}

// Converts through ConvertFieldValue; `lossy` accepts a dropped fraction or
// time part (a whole-number column given 2.5 holds 2).
bool Store(const void* source, short sourceType, long sourceLength, tagVXFieldInfo& info, long room,
           bool lossy, CString& error) {
    long indicator = 0;
    CString convertError;
    long result = ConvertFieldValue(source, sourceType, sourceLength, info.m_data, info.m_cType,
                                    room, &indicator, &convertError);
    // Truncation passes only when the caller asked for a lossy store; every other result that is
    // not OK fails. On failure the indicator is left as it was, because SetIndicator comes after
    // this test.
    if (result != VX_CONVERT_OK && !(lossy && result == VX_CONVERT_TRUNCATED)) {
        error = convertError;
        return false;
    }
    SetIndicator(info, indicator);
    return true;
}

// Writes a script value into the column, choosing by the column's family first and the value's
// kind second. A missing or empty value becomes NULL for dates, "" for text and 0 for the rest.
// textLength is set only for text columns, to the length before any cut, so the caller must clear
// it beforehand.
bool WriteRecordValue(const tagVXScriptValue& value, tagVXFieldInfo& info, long& textLength,
                      CString& error) {
    Family family = Classify(info.m_cType);
    if (family == Family::None) {
        error.Format("C type %d is not supported", info.m_cType);
        return false;
    }
    // The buffer is required even for Null, since StoreNull may write a terminator into it.
    if (info.m_data == nullptr) {
        error = "no value buffer";
        return false;
    }
    long room = info.m_bufferLength;
    if (family == Family::Text) {
        // One byte is the least a text column needs, for the terminating NUL.
        if (room < 1) {
            error = "the text buffer has no room";
            return false;
        }
    } else if (!FixedRoom(info, room, error)) {
        return false;
    }
    bool dateFamily =
        family == Family::Date || family == Family::Time || family == Family::Timestamp;
    std::int64_t zero = 0;
    switch (value.kind) {
    case tagVXScriptValue::Null:
        return StoreNull(info, error);
    case tagVXScriptValue::Missing:
    case tagVXScriptValue::Empty:
        // These kinds are settled before the text branch below because their text may be a
        // language's word for "no value"; the JavaScript engine, for one, gives "undefined".
        if (dateFamily) {
            return StoreNull(info, error);
        }
        if (family == Family::Text) {
            textLength = 0;
            return Store("", SQL_C_CHAR, 0, info, room, false, error);
        }
        return Store(&zero, SQL_C_SBIGINT, 8, info, room, false, error);
    case tagVXScriptValue::Text:
    default:
        break;
    }
    // A text column takes value.text whatever the kind is, so an engine has to fill the text for
    // numbers, booleans and dates too. A cut is accepted: 20 bytes of text for a buffer of 10
    // still succeed, and textLength reports 20.
    if (family == Family::Text) {
        textLength = static_cast<long>(value.text.size());
        return Store(value.text.data(), SQL_C_CHAR, static_cast<long>(value.text.size()), info,
                     room, true, error);
    }
    // A text for a number, bit or date column is parsed by ConvertFieldValue; a text it cannot
    // convert fails the call with the converter's message.
    if (value.kind == tagVXScriptValue::Text) {
        return Store(value.text.data(), SQL_C_CHAR, static_cast<long>(value.text.size()), info,
                     room, true, error);
    }
    if (value.kind == tagVXScriptValue::Date) {
        if (!dateFamily) {
            error = "Type mismatch: a date does not convert to a number";
            return false;
        }
        // The source type follows the form the value came in, not the column's type. A date-only
        // value for a timestamp column therefore goes out as SQL_C_TYPE_DATE, and
        // ConvertFieldValue bridges the difference.
        short type = value.dateForm == tagVXScriptValue::DateOnly   ? SQL_C_TYPE_DATE
                     : value.dateForm == tagVXScriptValue::TimeOnly ? SQL_C_TYPE_TIME
                                                                    : SQL_C_TYPE_TIMESTAMP;
        if (type == SQL_C_TYPE_DATE) {
            DATE_STRUCT date{value.date.year, value.date.month, value.date.day};
            return Store(&date, type, sizeof date, info, room, true, error);
        }
        if (type == SQL_C_TYPE_TIME) {
            TIME_STRUCT time{value.date.hour, value.date.minute, value.date.second};
            return Store(&time, type, sizeof time, info, room, true, error);
        }
        return Store(&value.date, type, sizeof value.date, info, room, true, error);
    }
    if (dateFamily) {
        error = "Type mismatch: a number does not convert to a date";
        return false;
    }
    // A bit is reduced to 0 or 1 before the conversion, so the converter sees no other number.
    // Thus 2, -1 and 0.5 all store 1, where converting 0.5 as a lossy number could drop the
    // fraction.
    if (family == Family::Bit) {
        bool on = value.kind == tagVXScriptValue::Boolean   ? value.boolean
                  : value.kind == tagVXScriptValue::Integer ? value.integer != 0
                                                            : value.number != 0;
        std::int64_t bit = on ? 1 : 0;
        return Store(&bit, SQL_C_SBIGINT, 8, info, room, false, error);
    }
    if (value.kind == tagVXScriptValue::Number) {
        return Store(&value.number, SQL_C_DOUBLE, 8, info, room, true, error);
    }
    // Booleans carry their language's number in `integer` (-1 or 1).
    return Store(&value.integer, SQL_C_SBIGINT, 8, info, room, false, error);
}

// The bytes of the text a text descriptor holds now; 0 for other types.
long HeldTextLength(const tagVXFieldInfo& info) {
    if (Classify(info.m_cType) != Family::Text || info.m_data == nullptr ||
        info.m_lengthOrIndicator == nullptr) {
        return 0;
    }
    // The indicator is signed: VX_NTS asks for a search up to the buffer's end, a positive value
    // is the length itself, and VX_NULL_DATA or 0 gives 0.
    const std::int32_t indicator = *info.m_lengthOrIndicator;
    if (indicator == VX_NTS && info.m_bufferLength > 0) {
        return static_cast<long>(strnlen(static_cast<const char*>(info.m_data),
                                         static_cast<std::size_t>(info.m_bufferLength)));
    }
    return indicator > 0 ? indicator : 0;
}

} // namespace

CVXScriptEngine::~CVXScriptEngine() = default;

CVXScript::CVXScript()
    : m_stepLimit(10'000'000)
    , m_timeLimitMs(5'000)
    , m_memoryLimit(64L * 1024 * 1024) {}

// Defined here because the header only forward-declares CVXScriptEngine, and the unique_ptr needs
// the complete type to delete it.
CVXScript::~CVXScript() = default;

// Every public operation runs its body inside this guard so that nothing
// thrown reaches the caller.
#define VX_SCRIPT_GUARD(...)                                                                       \
    try {                                                                                          \
        __VA_ARGS__                                                                                \
    } catch (CException * e) {                                                                     \
        char text[256] = "";                                                                       \
        if (!e->GetErrorMessage(text, sizeof text)) {                                              \
            std::strcpy(text, "internal error");                                                   \
        }                                                                                          \
        e->Delete();                                                                               \
        return Fail(CString("Script engine: ") + text);                                            \
    } catch (const std::bad_alloc&) {                                                              \
        return Fail("Script engine: out of memory");                                               \
    } catch (const std::exception& e) {                                                            \
        return Fail(CString("Script engine: ") + e.what());                                        \
    }

// Replaces the engine and forgets the old session first, so a failure further down leaves no
// engine behind instead of the previous one. The guard macro is variadic because commas in the
// body, as in the limits initialiser, would otherwise split it into several arguments.
int CVXScript::CreateScriptEngine(VXScriptType language) {
    VX_SCRIPT_GUARD({
        m_engine.reset();
        m_sessionStarted = 0;
        m_asSet.clear();
        tagVXScriptLimits limits{m_stepLimit, m_timeLimitMs, m_memoryLimit};
        if (language == VX_SCRIPT_VBSCRIPT) {
            m_engine = std::make_unique<CVXScriptVBScript>(limits);
        } else if (language == VX_SCRIPT_JAVASCRIPT) {
            CString error;
            // Held in a local until Create succeeds, so m_engine never points at an engine that is
            // only half set up.
            auto engine = std::make_unique<CVXScriptDuktape>(limits);
            if (engine->Create(error) != 0) {
                return Fail(error);
            }
            m_engine = std::move(engine);
        } else {
            CString text;
            text.Format("Unknown script language %d", static_cast<int>(language));
            return Fail(text);
        }
        return Succeed();
    })
}

// Forgets the remembered values before the engine opens its new scope, since a value held in an
// earlier session says nothing about this one. The session flag is raised after the engine has
// succeeded.
int CVXScript::StartScriptSession() {
    VX_SCRIPT_GUARD({
        if (!m_engine) {
            return Fail("No script engine was created");
        }
        CString error;
        m_asSet.clear();
        if (m_engine->StartSession(error) != 0) {
            return Fail(error);
        }
        m_sessionStarted = 1;
        return Succeed();
    })
}

// Sends the column's value to the engine, then asks for it back at once and remembers the answer.
// The comparison in GetScriptVariable needs the engine's own form: an integer 5 comes back from
// JavaScript as the number 5, and a timestamp as a text cut to milliseconds.
int CVXScript::SetScriptVariable(tagVXFieldInfo* variable, int declare) {
    VX_SCRIPT_GUARD({
        if (!InSession()) {
            return -1;
        }
        if (variable == nullptr) {
            return Fail("No variable descriptor");
        }
        tagVXScriptValue value;
        CString error;
        if (!ReadRecordValue(*variable, value, error)) {
            return Fail(Prefix(*variable) + error);
        }
        const CString name = VariableName(*variable);
        if (m_engine->SetValue(name, value, declare, error) != 0) {
            return Fail(error);
        }
        // What the engine holds, to see at the read-back whether the script
        // changed it; a variable the engine cannot give back is written back.
        tagVXScriptValue held;
        if (m_engine->GetValue(name, held, error) == 0) {
            m_asSet[name.GetString()] = held;
        } else {
            // An earlier call may have stored a value under the same name; leaving it would
            // compare the read-back with an outdated value. The error from the failed GetValue is
            // dropped, as Succeed clears the text.
            m_asSet.erase(name.GetString());
        }
        return Succeed();
    })
}

// Leaves m_asSet alone, so the values remembered before the run can be compared with those the
// script leaves behind.
int CVXScript::EvaluateScript(const CString& text, int expression, int& result) {
    VX_SCRIPT_GUARD({
        if (!InSession()) {
            return -1;
        }
        CString error;
        if (m_engine->Evaluate(text, expression, result, error) != 0) {
            return Fail(error);
        }
        return Succeed();
    })
}

// Writes the column only when the script changed the variable. For example, a timestamp with
// fraction 123456789 reaches a script as .123; if it reads back the same, the column keeps all
// nine digits, whereas a rewrite would store 123000000.
int CVXScript::GetScriptVariable(tagVXFieldInfo* variable) {
    VX_SCRIPT_GUARD({
        if (!InSession()) {
            return -1;
        }
        if (variable == nullptr) {
            return Fail("No variable descriptor");
        }
        tagVXScriptValue value;
        CString error;
        const CString name = VariableName(*variable);
        if (m_engine->GetValue(name, value, error) != 0) {
            return Fail(error);
        }
        m_lastTextLength = 0;
        const auto set = m_asSet.find(name.GetString());
        if (set != m_asSet.end() && SameScriptValue(set->second, value)) {
            // The skipped write leaves no text length behind, so it is taken from what the column
            // already holds. GetLastTextLength then answers for unchanged columns too.
            m_lastTextLength = HeldTextLength(*variable);
            return Succeed();
        }
        if (!WriteRecordValue(value, *variable, m_lastTextLength, error)) {
            return Fail(Prefix(*variable) + error);
        }
        return Succeed();
    })
}

// Copies the items with their lengths, so embedded NULs survive. Arrays are not entered in
// m_asSet; their read-back has no shortcut and replaces the caller's array.
int CVXScript::SetScriptStringArrayVariable(const CString& name, const CStringArray& values,
                                            int declare) {
    VX_SCRIPT_GUARD({
        if (!InSession()) {
            return -1;
        }
        std::vector<std::string> items;
        items.reserve(static_cast<std::size_t>(values.GetSize()));
        for (int i = 0; i < values.GetSize(); ++i) {
            items.emplace_back(values[i].GetString(), values[i].GetLength());
        }
        CString error;
        if (m_engine->SetStringArray(name, items, declare, error) != 0) {
            return Fail(error);
        }
        return Succeed();
    })
}

// Works like the string version, with the words copied into a vector that the engine reads during
// the call.
int CVXScript::SetScriptWordArrayVariable(const CString& name, const CWordArray& values,
                                          int declare) {
    VX_SCRIPT_GUARD({
        if (!InSession()) {
            return -1;
        }
        std::vector<WORD> items;
        items.reserve(values.GetSize());
        for (int i = 0; i < values.GetSize(); ++i) {
            items.push_back(values[i]);
        }
        CString error;
        if (m_engine->SetWordArray(name, items, declare, error) != 0) {
            return Fail(error);
        }
        return Succeed();
    })
}

// The items are collected in a local vector first. An engine failure returns before RemoveAll, so
// the caller's array then keeps its old contents.
int CVXScript::GetScriptStringArrayVariable(const CString& name, CStringArray& values) {
    VX_SCRIPT_GUARD({
        if (!InSession()) {
            return -1;
        }
        std::vector<std::string> items;
        CString error;
        if (m_engine->GetStringArray(name, items, error) != 0) {
            return Fail(error);
        }
        values.RemoveAll();
        for (const std::string& item : items) {
            values.Add(CString(item.data(), static_cast<int>(item.size())));
        }
        return Succeed();
    })
}

// Follows the string version, including the untouched array when the engine reports an element
// that is no 16-bit word.
int CVXScript::GetScriptWordArrayVariable(const CString& name, CWordArray& values) {
    VX_SCRIPT_GUARD({
        if (!InSession()) {
            return -1;
        }
        std::vector<WORD> items;
        CString error;
        if (m_engine->GetWordArray(name, items, error) != 0) {
            return Fail(error);
        }
        values.RemoveAll();
        for (WORD item : items) {
            values.Add(item);
        }
        return Succeed();
    })
}

// The flag and the remembered values are cleared before the engine is asked, so the session counts
// as ended even if the engine reports a failure. A second call in a row answers -1.
int CVXScript::EndScriptSession() {
    VX_SCRIPT_GUARD({
        if (!InSession()) {
            return -1;
        }
        m_sessionStarted = 0;
        m_asSet.clear();
        CString error;
        if (m_engine->EndSession(error) != 0) {
            return Fail(error);
        }
        return Succeed();
    })
}

// Needs neither an engine nor a session, which makes it usable as cleanup after any failed step. A
// session still open ends with the engine.
int CVXScript::DestroyScriptEngine(){VX_SCRIPT_GUARD({
    m_engine.reset();
    m_sessionStarted = 0;
    m_asSet.clear();
    return Succeed();
})}

// Hands out the member itself: the next operation overwrites or empties it, so a caller that wants
// to keep the text must copy it.
CString& CVXScript::GetNativeErrorText() {
    return m_nativeErrorText;
}

void CVXScript::SetScriptLimits(long steps, long milliseconds, long memoryBytes) {
    m_stepLimit = steps;
    m_timeLimitMs = milliseconds;
    m_memoryLimit = memoryBytes;
}

long CVXScript::GetLastTextLength() const {
    return m_lastTextLength;
}

// Sets the error text itself when it answers false, which is why the callers return -1 without
// calling Fail.
bool CVXScript::InSession() {
    if (!m_engine || !m_sessionStarted) {
        Fail("No script session was started");
        return false;
    }
    return true;
}

// Records the message and supplies the -1, so a body can fail in one return statement. Succeed is
// the counterpart and clears the text of an earlier failure.
int CVXScript::Fail(const CString& text) {
    m_nativeErrorText = text;
    return -1;
}

int CVXScript::Succeed() {
    m_nativeErrorText.Empty();
    return 0;
}
