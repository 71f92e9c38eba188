#pragma once

#include "VBValue.h"

#include <string>
#include <vector>

// The built-in functions of the subset: UCase LCase Left Right Mid Len InStr
// Trim LTrim RTrim Replace CStr CInt CLng CDbl CBool CDate IsNull IsEmpty
// IsNumeric Now Date Year Month Day Hour Minute Second UBound LBound.
// Texts are bytes: Len, Left, Mid and InStr count bytes.
class CVBFunctions {
public:
    // `name` upper-cased.
    static bool IsFunction(const std::string& name);
    // Throws CVBError for a wrong argument count or value; `display` is the
    // name as written, for the message. Texts longer than `maxText` fail.
    static CVBValue Call(const std::string& name, const std::string& display,
                         const std::vector<CVBValue>& arguments, std::size_t maxText);
};
