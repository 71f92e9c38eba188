#pragma once

#include "String.h"
#include "VXScriptValue.h"
#include "WinTypes.h"

#include <string>
#include <vector>

// What one evaluation may use before it fails.
struct tagVXScriptLimits {
    long steps;
    long milliseconds;
    long memoryBytes;
};

// A language behind CVXScript. Each answers 0 or -1 with `error` set.
// An engine holds one session at a time; its destructor frees everything.
class CVXScriptEngine {
public:
    virtual ~CVXScriptEngine();

    virtual int StartSession(CString& error) = 0;
    virtual int EndSession(CString& error) = 0;
    virtual int SetValue(const CString& name, const tagVXScriptValue& value, int declare,
                         CString& error) = 0;
    // A name the session does not have gives kind Missing and 0.
    virtual int GetValue(const CString& name, tagVXScriptValue& value, CString& error) = 0;
    virtual int SetStringArray(const CString& name, const std::vector<std::string>& values,
                               int declare, CString& error) = 0;
    virtual int SetWordArray(const CString& name, const std::vector<WORD>& values, int declare,
                             CString& error) = 0;
    virtual int GetStringArray(const CString& name, std::vector<std::string>& values,
                               CString& error) = 0;
    virtual int GetWordArray(const CString& name, std::vector<WORD>& values, CString& error) = 0;
    virtual int Evaluate(const CString& text, int expression, int& result, CString& error) = 0;
};
