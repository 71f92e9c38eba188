#pragma once

#include "VXScriptEngine.h"

#include <memory>

struct duk_hthread;

// The JavaScript engine on Duktape. Each session has a heap of its own,
// made by StartSession and freed by EndSession; variables are properties of
// its global object. The heap reaches no file, process or network: Duktape
// has none of those built in, and the `Duktape` object is removed.
//
// Limits: the installed Duktape counts no steps and has no interrupt hook,
// so a run is bounded by time (a timer signal of the calling thread ends it)
// and by memory (the heap's allocator refuses past the limit). A run ended
// by the timer abandons its heap: every block is freed by the allocator's
// own list, never by Duktape. The timer waits while the allocator or a Date
// function runs (both reach C library code that holds locks), and the Date
// wrappers run no script code in that window.
class CVXScriptDuktape : public CVXScriptEngine {
public:
    explicit CVXScriptDuktape(const tagVXScriptLimits& limits);
    ~CVXScriptDuktape() override;

    int Create(CString& error);

    int StartSession(CString& error) override;
    int EndSession(CString& error) override;
    int SetValue(const CString& name, const tagVXScriptValue& value, int declare,
                 CString& error) override;
    int GetValue(const CString& name, tagVXScriptValue& value, CString& error) override;
    int SetStringArray(const CString& name, const std::vector<std::string>& values, int declare,
                       CString& error) override;
    int SetWordArray(const CString& name, const std::vector<WORD>& values, int declare,
                     CString& error) override;
    int GetStringArray(const CString& name, std::vector<std::string>& values,
                       CString& error) override;
    int GetWordArray(const CString& name, std::vector<WORD>& values, CString& error) override;
    int Evaluate(const CString& text, int expression, int& result, CString& error) override;

    struct Heap;

private:
    int Run(int (*call)(duk_hthread*, void*), void* data, int results, CString& error);
    int SetArray(const CString& name, const std::vector<std::string>* strings,
                 const std::vector<WORD>* words, int declare, CString& error);
    void FreeHeap();

    tagVXScriptLimits m_limits;
    std::unique_ptr<Heap> m_heap; // owned; null outside a session
};
