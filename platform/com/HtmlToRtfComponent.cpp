/*
 * Offers the HTML converter as a late-bound component. A static object registers a factory at load
 * time; a caller then creates the component, puts its properties and invokes Convert, which runs a
 * fresh converter with the options gathered so far. The options last across calls.
 */
#include "HtmlToRtfComponent.h"

#include <exception>
#include <strings.h>

namespace {

const CComRegistration kRegistration("HTML2RTF.Converter",
                                     [] { return std::make_unique<CHtmlToRtfComponent>(); });

bool SameName(const std::string& name, const char* wanted) {
    return strcasecmp(name.c_str(), wanted) == 0;
}

} // namespace

ComResult CHtmlToRtfComponent::PutProperty(const std::string& name, bool value) {
    struct Property {
        const char* name;
        bool HtmlToRtfOptions::*member;
    };
    // Pairs each name with a pointer to the option it sets, so a new property needs one more row
    // and no further code.
    static const Property kProperties[] = {
        {"PreserveFontFace", &HtmlToRtfOptions::PreserveFontFace},
        {"PreserveFontSize", &HtmlToRtfOptions::PreserveFontSize},
        {"PreserveFontColor", &HtmlToRtfOptions::PreserveFontColor},
        {"PreserveTables", &HtmlToRtfOptions::PreserveTables},
        {"PreserveAlignment", &HtmlToRtfOptions::PreserveAlignment},
        {"PreserveHyperlinks", &HtmlToRtfOptions::PreserveHyperlinks},
        {"PreserveTableWidth", &HtmlToRtfOptions::PreserveTableWidth}};
    for (const Property& property : kProperties) {
        if (SameName(name, property.name)) {
            m_options.*property.member = value;
            return kComOk;
        }
    }
    m_errorText = "HTML2RTF.Converter has no property \"" + name + "\".";
    return kComUnknownName;
}

ComResult CHtmlToRtfComponent::Invoke(const std::string& method,
                                      const std::vector<std::string>& args, std::string& result) {
    result.clear();
    m_errorText.clear();
    if (!SameName(method, "Convert")) {
        m_errorText = "HTML2RTF.Converter has no method \"" + method + "\".";
        return kComUnknownName;
    }
    // The count must match, but only the first argument is read.
    if (args.size() != 3) {
        m_errorText = "Convert takes three arguments: the HTML text and two empty texts.";
        return kComInvalidArgument;
    }
    try {
        CHtmlToRtfConverter converter(m_options);
        if (!converter.Convert(args[0], result)) {
            m_errorText = converter.GetErrorText();
            return kComFail;
        }
    } catch (const std::exception& error) {
        // Late-bound callers get a result code, so exceptions end here; the result is emptied so
        // that no partial text goes out with a failure.
        result.clear();
        m_errorText = std::string("The HTML text could not be converted: ") + error.what();
        return kComFail;
    }
    return kComOk;
}
