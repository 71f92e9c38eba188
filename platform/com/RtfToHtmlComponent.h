#pragma once

#include "ComDispatch.h"

#include <string>
#include <vector>

// The component "Convert.HTMLConvert": the method "HTMLConvert"(input path,
// output path) reads an RTF file and writes it as an HTML file in
// Windows-1252; both paths may name the same file. Its result is the method's
// number, "0" for success. The method name is matched without regard to case.
//
// On any failure the output file is left as it was: the HTML is written to a
// private file beside it and renamed over it only once complete.
//
// Ownership: whoever creates the component owns it.
class CRtfToHtmlComponent : public IComDispatch {
public:
    // The component has no properties: always kComUnknownName.
    ComResult PutProperty(const std::string& name, bool value) override;
    // kComOk with "0" in `result`; kComInvalidArgument when the argument count
    // is not two; kComFail when a file cannot be read or written or the RTF
    // cannot be converted (GetErrorText() says which).
    ComResult Invoke(const std::string& method, const std::vector<std::string>& args,
                     std::string& result) override;
    std::string GetErrorText() const override { return m_errorText; }

private:
    ComResult Fail(const std::string& text);

    std::string m_errorText;
};
