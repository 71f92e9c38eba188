#pragma once

#include "VXScriptEngine.h"

#include <memory>

class CVBInterpreter;

// The VBScript engine: our interpreter of the subset (framework/vbscript/),
// one interpreter per session. Record values map to variants: texts to
// String, integers to Long (Double past its range), numbers to Double,
// dates and times to Date, bits to Boolean, NULL to Null. Read back, a
// Boolean is -1 or 0 in a number column and "True" or "False" in a text
// column; in a 16-bit array True is 1.
class CVXScriptVBScript : public CVXScriptEngine {
public:
    explicit CVXScriptVBScript(const tagVXScriptLimits& limits);
    ~CVXScriptVBScript() override;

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

private:
    bool Usable(CString& error) const;
    bool Declarable(const CString& name, int declare, CString& error) const;
    template <typename Item>
    int SetArray(const CString& name, const std::vector<Item>& values, int declare, CString& error);

    tagVXScriptLimits m_limits;
    std::unique_ptr<CVBInterpreter> m_interpreter; // owned; null outside a session
};
