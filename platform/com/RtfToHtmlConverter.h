#pragma once

#include <string>
#include <string_view>

// Converts an RTF document into an HTML document in Windows-1252, the native
// character set; characters outside it become numeric character references.
// Kept: paragraphs with their alignment and left indent, line breaks, bold,
// italic, underline, strike, super- and subscript, fonts, sizes and colours as
// inline styles, tables (\trowd, \cellx, \cell, \row) with cell widths,
// vertically merged cells as row spans and tables nested in cells (\itap,
// \nestcell, \nestrow, up to 16 deep), and HYPERLINK fields as anchors. Dropped: pictures, objects,
// headers, footers, notes, hidden text and every destination marked \* that is not known.
//
// Input that is not RTF, or breaks RTF's syntax (unbalanced braces, truncated
// escapes, parameters out of range, groups nested past a bound), gives a
// failure; the work is linear in the input and its memory bounded by it.
//
// Ownership: the converter keeps nothing of the input between calls.
class CRtfToHtmlConverter {
public:
    // true with `html` set; false with `html` empty and GetErrorText() saying why.
    bool Convert(std::string_view rtf, std::string& html);
    const std::string& GetErrorText() const { return m_errorText; }

private:
    std::string m_errorText;
};
