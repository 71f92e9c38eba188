#pragma once

#include "ComDispatch.h"
#include "HtmlToRtfConverter.h"

#include <string>
#include <vector>

// The component "HTML2RTF.Converter": seven Boolean properties
// "PreserveFontFace", "PreserveFontSize", "PreserveFontColor", "PreserveTables",
// "PreserveAlignment", "PreserveHyperlinks" and "PreserveTableWidth" (all false
// until put), and the method "Convert"(html, "", "") whose result is the RTF
// text. Names are matched without regard to case, as late binding does.
//
// Ownership: whoever creates the component owns it.
class CHtmlToRtfComponent : public IComDispatch {
public:
    ComResult PutProperty(const std::string& name, bool value) override;
    // kComOk with the RTF in `result`; kComInvalidArgument when the argument
    // count is not three; kComFail when the HTML cannot be converted.
    ComResult Invoke(const std::string& method, const std::vector<std::string>& args,
                     std::string& result) override;
    std::string GetErrorText() const override { return m_errorText; }

private:
    HtmlToRtfOptions m_options;
    std::string m_errorText;
};
