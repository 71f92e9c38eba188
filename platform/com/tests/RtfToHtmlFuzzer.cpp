#include "RtfToHtmlConverter.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Any input either converts or fails with a message; never both, never neither.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CRtfToHtmlConverter converter;
    std::string html;
    bool ok = converter.Convert(std::string_view(reinterpret_cast<const char*>(data), size), html);
    if (ok == converter.GetErrorText().empty() && ok == !html.empty()) {
        return 0;
    }
    __builtin_trap();
}
