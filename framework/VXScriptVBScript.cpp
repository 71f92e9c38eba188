#include "VXScriptVBScript.h"

#include "vbscript/VBError.h"
#include "vbscript/VBInterpreter.h"
#include "vbscript/VBValue.h"

#include <cctype>
#include <type_traits>

namespace {

// Runs `body`, turning a VBScript error into `error` and -1.
template <typename Body>
int Guarded(CString& error, Body body) {
    try {
        body();
        return 0;
    } catch (const CVBError& e) {
        error = e.Describe().c_str();
        return -1;
    }
}

// Reduces an expression's value to the int that Evaluate hands out. True becomes -1, as VBScript
// counts it, while numbers, including dates, go through ScriptResultOfNumber.
int ResultOf(const CVBValue& value) {
    switch (value.GetKind()) {
    case CVBValue::Empty:
    case CVBValue::Null:
        return 0;
    case CVBValue::Boolean:
        return value.GetBoolean() ? -1 : 0;
    case CVBValue::String: {
        double number = 0;
        // Numeric text counts as its number, so "12" is handled like 12. Other text must be
        // convertible to a Boolean.
        if (CVBValue::ParseNumber(value.GetString(), number)) {
            return ScriptResultOfNumber(number);
        }
        return value.ToBoolean() ? -1 : 0;
    }
    case CVBValue::Array:
        // Becomes the error of Evaluate, since this runs inside Guarded.
        throw CVBError(CVBError::Runtime, "Type mismatch: the expression is an array");
    default:
        return ScriptResultOfNumber(value.GetNumber());
    }
}

} // namespace

CVXScriptVBScript::CVXScriptVBScript(const tagVXScriptLimits& limits)
    : m_limits(limits) {}

CVXScriptVBScript::~CVXScriptVBScript() = default;

// Guards the use of m_interpreter, which is null before StartSession and after EndSession.
bool CVXScriptVBScript::Usable(CString& error) const {
    if (!m_interpreter) {
        error = "VBScript engine: no session";
        return false;
    }
    return true;
}

// Uses m_interpreter without a check, so Usable must have succeeded first; callers rely on the
// order of their `||` for that. With `declare` nonzero a new name is accepted.
bool CVXScriptVBScript::Declarable(const CString& name, int declare, CString& error) const {
    if (!declare && m_interpreter->FindVariable(name.GetString()) == nullptr) {
        error = "VBScript: variable " + name + " is not defined";
        return false;
    }
    return true;
}

int CVXScriptVBScript::StartSession(CString& error) {
    (void)error;
    // Replaces the interpreter of an earlier session, so its variables do not carry over.
    m_interpreter = std::make_unique<CVBInterpreter>(m_limits.steps, m_limits.milliseconds,
                                                     m_limits.memoryBytes);
    return 0;
}

int CVXScriptVBScript::EndSession(CString& error) {
    (void)error;
    m_interpreter.reset();
    return 0;
}

int CVXScriptVBScript::SetValue(const CString& name, const tagVXScriptValue& value, int declare,
                                CString& error) {
    if (!Usable(error) || !Declarable(name, declare, error)) {
        return -1;
    }
    return Guarded(error, [&] {
        CVBValue variant;
        switch (value.kind) {
        case tagVXScriptValue::Null:
            variant = CVBValue::MakeNull();
            break;
        case tagVXScriptValue::Boolean:
            variant = CVBValue::MakeBoolean(value.boolean);
            break;
        case tagVXScriptValue::Integer:
            variant = CVBValue::MakeNumber(static_cast<double>(value.integer));
            break;
        case tagVXScriptValue::Number:
            variant = CVBValue::MakeDouble(value.number);
            break;
        case tagVXScriptValue::Date: {
            const TIMESTAMP_STRUCT& d = value.date;
            bool valid = false;
            const int millisecond = value.dateForm == tagVXScriptValue::Timestamp
                                        ? static_cast<int>(d.fraction / 1000000 % 1000)
                                        : 0;
            double date =
                value.dateForm == tagVXScriptValue::TimeOnly
                    ? CVBValue::DateFromParts(1899, 12, 30, d.hour, d.minute, d.second, valid)
                    : CVBValue::DateFromParts(d.year, d.month, d.day, d.hour, d.minute, d.second,
                                              valid, millisecond);
            if (!valid) {
                throw CVBError(CVBError::Runtime, "Variable " + std::string(name.GetString()) +
                                                      ": the date " + FormatScriptDate(value) +
                                                      " is not valid");
            }
            variant = CVBValue::MakeDate(date);
            break;
        }
        case tagVXScriptValue::Text:
            variant = CVBValue::MakeString(value.text);
            break;
        default:
            break;
        }
        m_interpreter->SetVariable(name.GetString(), std::move(variant));
    });
}

int CVXScriptVBScript::GetValue(const CString& name, tagVXScriptValue& value, CString& error) {
    if (!Usable(error)) {
        return -1;
    }
    return Guarded(error, [&] {
        value = tagVXScriptValue{};
        const CVBValue* variant = m_interpreter->FindVariable(name.GetString());
        if (variant == nullptr) {
            value.kind = tagVXScriptValue::Missing;
            return;
        }
        switch (variant->GetKind()) {
        case CVBValue::Empty:
            value.kind = tagVXScriptValue::Empty;
            return;
        case CVBValue::Null:
            value.kind = tagVXScriptValue::Null;
            return;
        case CVBValue::Array:
            throw CVBError(CVBError::Runtime,
                           "Variable " + std::string(name.GetString()) + " is an array");
        case CVBValue::Boolean:
            value.kind = tagVXScriptValue::Boolean;
            value.boolean = variant->GetBoolean();
            value.integer = value.boolean ? -1 : 0;
            break;
        case CVBValue::Long:
            value.kind = tagVXScriptValue::Integer;
            value.integer = static_cast<std::int64_t>(variant->GetNumber());
            break;
        case CVBValue::Double:
            value.kind = tagVXScriptValue::Number;
            value.number = variant->GetNumber();
            break;
        case CVBValue::Date: {
            value.kind = tagVXScriptValue::Date;
            value.dateForm = tagVXScriptValue::Timestamp;
            int y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
            CVBValue::PartsOfDate(variant->GetNumber(), y, m, d, h, mi, s, &ms);
            value.date.year = static_cast<decltype(value.date.year)>(y);
            value.date.month = static_cast<decltype(value.date.month)>(m);
            value.date.day = static_cast<decltype(value.date.day)>(d);
            value.date.hour = static_cast<decltype(value.date.hour)>(h);
            value.date.minute = static_cast<decltype(value.date.minute)>(mi);
            value.date.second = static_cast<decltype(value.date.second)>(s);
            value.date.fraction = static_cast<decltype(value.date.fraction)>(ms) * 1000000;
            break;
        }
        case CVBValue::String:
            value.kind = tagVXScriptValue::Text;
            break;
        }
        value.text = variant->ToString();
    });
}

int CVXScriptVBScript::SetStringArray(const CString& name, const std::vector<std::string>& values,
                                      int declare, CString& error) {
    return SetArray(name, values, declare, error);
}

int CVXScriptVBScript::SetWordArray(const CString& name, const std::vector<WORD>& values,
                                    int declare, CString& error) {
    return SetArray(name, values, declare, error);
}

// Shared by the two setters above, with std::string or WORD as Item. The old variable is replaced
// only after all elements have been converted.
template <typename Item>
int CVXScriptVBScript::SetArray(const CString& name, const std::vector<Item>& values, int declare,
                                CString& error) {
    if (!Usable(error) || !Declarable(name, declare, error)) {
        return -1;
    }
    return Guarded(error, [&] {
        std::vector<CVBValue> elements;
        elements.reserve(values.size());
        for (const Item& item : values) {
            // Decided at compile time, because MakeString would not accept a WORD and MakeLong
            // would not accept a string. A Long holds the whole WORD range, whereas a VBScript
            // Integer ends at 32767.
            if constexpr (std::is_same_v<Item, std::string>) {
                elements.push_back(CVBValue::MakeString(item));
            } else {
                elements.push_back(CVBValue::MakeLong(item));
            }
        }
        m_interpreter->SetVariable(name.GetString(), CVBValue::MakeArray(std::move(elements)));
    });
}

namespace {

// The elements of an array variable; none for a variable that is missing or Empty.
const std::vector<CVBValue>* ElementsOf(const CVBValue* variant, const CString& name) {
    // Static, so the pointer returned for an absent array stays valid after the call.
    static const std::vector<CVBValue> none;
    if (variant == nullptr || variant->GetKind() == CVBValue::Empty) {
        return &none;
    }
    // Null also ends here: only a missing or Empty variable counts as an empty list.
    if (variant->GetKind() != CVBValue::Array) {
        throw CVBError(CVBError::Runtime,
                       "Variable " + std::string(name.GetString()) + " is not an array");
    }
    // Points into the interpreter's own variable, so it must be used before that variable changes.
    return &variant->GetArray();
}

} // namespace

int CVXScriptVBScript::GetStringArray(const CString& name, std::vector<std::string>& values,
                                      CString& error) {
    if (!Usable(error)) {
        return -1;
    }
    return Guarded(error, [&] {
        const std::vector<CVBValue>* elements =
            ElementsOf(m_interpreter->FindVariable(name.GetString()), name);
        // Collected in a local list and moved out at the end, so a failing element leaves the
        // caller's vector as it was.
        std::vector<std::string> items;
        for (const CVBValue& element : *elements) {
            // A Null element becomes an empty string and does not go through ToString.
            items.push_back(element.GetKind() == CVBValue::Null ? std::string()
                                                                : element.ToString());
        }
        values = std::move(items);
    });
}

int CVXScriptVBScript::GetWordArray(const CString& name, std::vector<WORD>& values,
                                    CString& error) {
    if (!Usable(error)) {
        return -1;
    }
    return Guarded(error, [&] {
        const std::vector<CVBValue>* elements =
            ElementsOf(m_interpreter->FindVariable(name.GetString()), name);
        std::vector<WORD> items;
        for (std::size_t i = 0; i < elements->size(); ++i) {
            const CVBValue& element = (*elements)[i];
            // True counts as 1 here, not as VBScript's -1, which the range check would refuse.
            // Null counts as 0; other kinds go through ToLong, which may throw.
            std::int32_t word = element.GetKind() == CVBValue::Boolean
                                    ? (element.GetBoolean() ? 1 : 0)
                                : element.GetKind() == CVBValue::Null ? 0
                                                                      : element.ToLong();
            // Checked while still 32 bits wide: cast straight to WORD, 65536 would silently become
            // 0. The index in the message starts at 0.
            if (word < 0 || word > 65535) {
                throw CVBError(CVBError::Runtime, "Element " + std::to_string(i) + " of " +
                                                      name.GetString() +
                                                      " is not a number from 0 to 65535");
            }
            items.push_back(static_cast<WORD>(word));
        }
        values = std::move(items);
    });
}

// The return value tells success and `result` carries the value, so a true expression returns 0
// with `result` -1. `result` stays unchanged when statements are run or the expression fails.
int CVXScriptVBScript::Evaluate(const CString& text, int expression, int& result, CString& error) {
    if (!Usable(error)) {
        return -1;
    }
    return Guarded(error, [&] {
        if (expression) {
            int value = ResultOf(m_interpreter->Evaluate(text.GetString()));
            result = value;
        } else {
            m_interpreter->Run(text.GetString());
        }
    });
}
