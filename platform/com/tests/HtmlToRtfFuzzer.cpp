/*
 * Runs one HTML conversion per fuzz input: the first byte selects options and the rest, which may
 * be empty, is the HTML. A failed conversion must leave an error text; a successful one has its
 * braces walked to check nesting.
 */
#include "HtmlToRtfConverter.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The first byte picks the seven options, so every option path is fuzzed; a
// success must be one balanced RTF group.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    HtmlToRtfOptions options;
    options.PreserveFontFace = data[0] & 1;
    options.PreserveFontSize = data[0] & 2;
    options.PreserveFontColor = data[0] & 4;
    options.PreserveTables = data[0] & 8;
    options.PreserveAlignment = data[0] & 16;
    options.PreserveHyperlinks = data[0] & 32;
    options.PreserveTableWidth = data[0] & 64;
    CHtmlToRtfConverter converter(options);
    std::string rtf;
    if (!converter.Convert(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1),
                           rtf)) {
        if (converter.GetErrorText().empty()) {
            __builtin_trap();
        }
        return 0;
    }
    long depth = 0;
    for (size_t i = 0; i < rtf.size(); ++i) {
        // An escaped brace such as \{ is text, not a group, so the byte after a backslash is
        // skipped.
        if (rtf[i] == '\\') {
            ++i;
        } else if (rtf[i] == '{') {
            ++depth;
        } else if (rtf[i] == '}' && --depth == 0 && i + 2 != rtf.size()) {
            // Depth may return to zero only at the second-last byte, so exactly one byte follows
            // the outer group.
            __builtin_trap();
        }
        if (depth < 0 || depth > 8) {
            __builtin_trap();
        }
    }
    if (depth != 0) {
        __builtin_trap();
    }
    return 0;
}
