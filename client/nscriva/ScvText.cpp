// Status texts, character-set translation and international settings.
#include <cstring>

#include "QzCharset.h"
#include "QzInternational.h"
#include "nSCRIVA.h"

namespace {

constexpr WORD kMaxStatusText = 1023;

} // namespace

WORD ScvStatusText(ScvStatus status, char* buffer, WORD size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    // At most 1,024 bytes, the longest text and its NUL: size 4000 gives 1024, size 5 stays 5.
    const std::size_t room = size > kMaxStatusText + 1 ? kMaxStatusText + 1 : size;
    // The mask drops the top two bits, so 0xC227 and 0x0227 both give the text of error 551.
    QzGetErrorMessageText(status & 0x3FFF, buffer, room);
    return static_cast<WORD>(std::strlen(buffer));
}

WORD ScvTranslate(WORD mode, const char* in, WORD inLength, char* out, WORD outSize) {
    if (out == nullptr || outSize == 0) {
        return 0;
    }
    if (in == nullptr ||
        (mode != SCV_TRANSLATE_NATIVE_TO_CLIENT && mode != SCV_TRANSLATE_CLIENT_TO_NATIVE)) {
        // A refused call still leaves an empty string for a caller that ignores the 0.
        out[0] = '\0';
        return 0;
    }
    return static_cast<WORD>(QzCharset::Translate(mode, in, inLength, out, outSize));
}

ScvStatus ScvGetInternational(void* record, WORD size) {
    if (record == nullptr) {
        return QzErrorNumber(QZ_ERR_INVALID_ARG);
    }
    // Checked first, because FillRecord is given no size to stop at.
    if (size < SCV_INTERNATIONAL_SIZE) {
        return QzErrorNumber(QZ_ERR_BUFFER_SMALL);
    }
    QzInternational::Current().FillRecord(static_cast<BYTE*>(record));
    return 0;
}
