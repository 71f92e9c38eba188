#pragma once

#include "AfxArray.h"
#include "Object.h"
#include "String.h"
#include "StringArray.h"
#include "VXFieldInfo.h"
#include "VXScriptValue.h"
#include "VXTypes.h"
#include "WinTypes.h"

#include <map>
#include <memory>
#include <string>

// An array of 16-bit words, held by value. The class library has none; the
// script engine's word-array variables are its only user.
class CWordArray : public CAfxArray<WORD> {
public:
    CWordArray() = default;
};

class CVXScriptEngine;

// The framework's script engine: runs one user script or expression over
// variables that mirror a record's column descriptors, in VBScript (our own
// interpreter of a documented subset) or JavaScript (Duktape).
//
// A run is CreateScriptEngine, StartScriptSession, Set*Variable...,
// EvaluateScript, Get*Variable..., EndScriptSession, DestroyScriptEngine.
// Nothing survives a run: each engine has its own heap and its own variables,
// and no script reaches files, processes, the network or host objects. A run
// that exceeds its step, time or memory limit fails with a message.
//
// Every operation answers 0 on success and -1 on failure; a failure leaves
// its text in GetNativeErrorText. Nothing is thrown to the caller.
//
// Variables convert by the descriptor's C type: text (1, 12, -1) to strings;
// integer types to integers; 6, 7, 8 to numbers; date, time and timestamp
// types to VBScript dates or, in JavaScript, the texts "YYYY-MM-DD",
// "hh:mm:ss", "YYYY-MM-DD hh:mm:ss"; an indicator of VX_NULL_DATA to Null
// (null). Timestamps keep milliseconds in both languages (JavaScript texts
// "YYYY-MM-DD hh:mm:ss.mmm" when there are any; a JavaScript Date reads back
// by its local time). Reading back writes at most
// buffer length - 1 text bytes plus the NUL and sets the indicator to the
// bytes written; a variable the script never had reads as an empty value
// (0, "", or NULL for dates). A variable that reads back as it was set
// leaves its descriptor untouched, so a value the script did not change
// keeps every byte, also what the language cannot hold (nanoseconds).
//
// Ownership: the object owns its engine; descriptors and arrays stay the
// caller's and are only read or written during the call.
class CVXScript : public CObject {
public:
    CVXScript();
    ~CVXScript() override;

    // Makes an engine for `language`, replacing one left over.
    virtual int CreateScriptEngine(VXScriptType language);
    // Opens a fresh variable scope; needs an engine.
    virtual int StartScriptSession();
    // Defines the variable named by the descriptor's script name (else its
    // name) from its value. `declare` 1 defines or replaces it; 0 replaces a
    // variable that must already exist.
    virtual int SetScriptVariable(tagVXFieldInfo* variable, int declare);
    // `expression` 1: evaluates `text` as one expression; `result` receives
    // its value as an int (a whole number in range as itself, any other
    // non-zero value 1, zero, false, Empty and Null 0; VBScript True is -1,
    // JavaScript true 1). `expression` 0: runs `text` as statements and
    // leaves `result` unchanged.
    virtual int EvaluateScript(const CString& text, int expression, int& result);
    // Writes the variable's value into the descriptor's buffer and indicator
    // by the descriptor's C type.
    virtual int GetScriptVariable(tagVXFieldInfo* variable);
    virtual int SetScriptStringArrayVariable(const CString& name, const CStringArray& values,
                                             int declare);
    virtual int SetScriptWordArrayVariable(const CString& name, const CWordArray& values,
                                           int declare);
    // Replace the array's contents with the variable's elements; a variable
    // the script never had reads as an empty array.
    virtual int GetScriptStringArrayVariable(const CString& name, CStringArray& values);
    virtual int GetScriptWordArrayVariable(const CString& name, CWordArray& values);
    // Drops the session's variables.
    virtual int EndScriptSession();
    // Frees the engine; 0 also when there is none.
    virtual int DestroyScriptEngine();
    // The text of the last failure (empty after a success).
    virtual CString& GetNativeErrorText();

    // The limits of each evaluation (defaults 10,000,000 steps, 5,000 ms,
    // 64 MiB of script memory); they apply to engines created afterwards.
    void SetScriptLimits(long steps, long milliseconds, long memoryBytes);
    // Bytes of the whole text the last GetScriptVariable read for a text
    // descriptor, before cutting it to the buffer: larger than the indicator
    // means the value was cut.
    long GetLastTextLength() const;

private:
    bool InSession(); // false with the text set when no session runs
    int Fail(const CString& text);
    int Succeed();

    std::unique_ptr<CVXScriptEngine> m_engine; // owned
    // Each variable SetScriptVariable made, as the engine read it right after.
    std::map<std::string, tagVXScriptValue> m_asSet;
    int m_sessionStarted{0};
    CString m_nativeErrorText;
    long m_stepLimit;
    long m_timeLimitMs;
    long m_memoryLimit;
    long m_lastTextLength{0};
};
