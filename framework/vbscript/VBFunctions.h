#pragma once

#include "VBRoom.h"
#include "VBValue.h"

#include <string>
#include <vector>

// The built-in functions of the subset: UCase LCase Left Right Mid Len InStr
// Trim LTrim RTrim Replace Chr Asc CStr CInt CLng CDbl CBool CDate IsNull
// IsEmpty IsNumeric Now Date Year Month Day Hour Minute Second FormatDateTime
// UBound LBound; and its constants vbCrLf vbNewLine vbCr vbLf vbTab
// vbNullString vbGeneralDate vbLongDate vbShortDate vbLongTime vbShortTime.
// Texts are bytes of Windows-1252, the native character set: Len, Left, Mid
// and InStr count bytes, Chr and Asc take and give its codes.
class CVBFunctions {
public:
    // True with the value of the constant `name` (upper-cased).
    static bool Constant(const std::string& name, CVBValue& value);
    // `name` upper-cased.
    static bool IsFunction(const std::string& name);
    // Throws CVBError when `name` is no function or does not take `count`
    // arguments; `display` is the name as written, for the message. Checked
    // before the arguments are evaluated.
    static void CheckArguments(const std::string& name, const std::string& display,
                               std::size_t count);
    // Throws CVBError for a wrong argument count or value. A text result
    // that does not fit `room` fails before it is made.
    static CVBValue Call(const std::string& name, const std::string& display,
                         const std::vector<CVBValue>& arguments, const tagVBRoom& room);
};
