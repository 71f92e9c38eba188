#include "CharacterSet.h"

#include "Thread.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace {

// One conversion with a descriptor of its own: iconv keeps state in it, so a
// shared one would need a lock.
BOOL Convert(const char* to, const char* from, std::string_view in, std::string& out,
             std::size_t bytesPerByte) {
    out.clear();
    iconv_t converter = iconv_open(to, from);
    // iconv_open's failure value is (iconv_t)-1. NOLINTNEXTLINE(performance-no-int-to-ptr)
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    std::vector<char> input(in.begin(), in.end());
    std::vector<char> output(in.size() * bytesPerByte + 16);
    char* inPointer = input.data();
    std::size_t inLeft = input.size();
    std::size_t used = 0;
    BOOL result = TRUE;
    while (true) {
        char* outPointer = output.data() + used;
        std::size_t outLeft = output.size() - used;
        std::size_t done = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
        used = output.size() - outLeft;
        if (done != static_cast<std::size_t>(-1)) {
            // A non-zero count means characters were replaced, which is no conversion.
            result = done == 0 && inLeft == 0 ? TRUE : FALSE;
            break;
        }
        if (errno == E2BIG) {
            output.resize(output.size() * 2);
            continue;
        }
        // EILSEQ: a byte or character the other side lacks; EINVAL: a cut sequence.
        result = FALSE;
        break;
    }
    iconv_close(converter);
    if (!result) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return FALSE;
    }
    out.assign(output.data(), used);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // namespace

BOOL ConvertCp1252ToUtf8(std::string_view in, std::string& out) {
    return Convert("UTF-8", "WINDOWS-1252", in, out, 3);
}

BOOL ConvertUtf8ToCp1252(std::string_view in, std::string& out) {
    return Convert("WINDOWS-1252", "UTF-8", in, out, 1);
}

bool IsCp1252Letter(unsigned char byte) {
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) {
        return true;
    }
    switch (byte) {
    case 0x83: // f with hook
    case 0x8A: // S caron
    case 0x8C: // OE
    case 0x8E: // Z caron
    case 0x9A:
    case 0x9C:
    case 0x9E:
    case 0x9F: // Y diaeresis
    case 0xAA: // feminine ordinal
    case 0xB5: // micro
    case 0xBA: // masculine ordinal
        return true;
    default:
        return byte >= 0xC0 && byte != 0xD7 && byte != 0xF7;
    }
}
