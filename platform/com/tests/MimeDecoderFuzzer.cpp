// Feeds arbitrary part texts to the decoder the way the store does; any crash,
// leak or sanitizer report is a finding.
#include "MimeDecoder.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CMimeDecoder decoder;
    std::string result;
    std::string part(reinterpret_cast<const char*>(data), size);
    decoder.Invoke(kMimeDecodeMethod, {part}, result);
    decoder.Invoke(kMimeGetDecodedTextMethod, {}, result);
    return 0;
}
