// Feeds outside bytes to every decoder and parser of the engine: stored item
// lists and values, MIME parts, HTML, date-time, number, zone and id texts.
// The first byte picks the target.
#include <cstddef>
#include <cstdint>
#include <string>

#include "QzDatetime.h"
#include "QzItemCodec.h"
#include "QzNoteData.h"
#include "QzNumber.h"
#include "QzPlainText.h"
#include "QzTimeZone.h"

// Nothing is compared here: a run fails only through a crash, a hang or a sanitizer report.
// Decoder results are mostly ignored because refusing bad input is normal.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // With a single input byte this points just past the data and the length is 0, so the targets
    // also get empty input. The bytes have no terminator; the copy in text supplies one for
    // parsers that take a C string, which see the input only up to its first zero byte.
    const BYTE* rest = data + 1;
    std::size_t length = size - 1;
    std::string text(reinterpret_cast<const char*>(rest), length);
    switch (data[0] % 8) {
    case 0: {
        QzNoteData note;
        note.UnpackItems(rest, length);
        // Runs whether or not unpacking succeeded, so the note must be usable after a refusal too.
        note.GetSize();
        break;
    }
    case 1: {
        QzText texts;
        QzNumbers numbers;
        QzDatetimes times;
        std::vector<QzUniversalID> ids;
        std::vector<std::string> paragraphs;
        QzObjectInfo info;
        // Both decoders get each type, so they also meet types that do not belong to them.
        for (WORD type : {QZ_TYPE_TEXT_LIST, QZ_TYPE_NUMBER_LIST, QZ_TYPE_NUMBER}) {
            QzItemCodec::DecodeText(type, rest, length, texts);
            QzItemCodec::DecodeNumbers(type, rest, length, numbers);
        }
        QzItemCodec::DecodeDatetimes(QZ_TYPE_TIME_LIST, rest, length, times);
        QzItemCodec::DecodeDatetimes(QZ_TYPE_TIME, rest, length, times);
        // Formatting the decoded times checks that odd stored values can be turned into text as
        // well.
        for (const QzDatetime& value : times.GetValues()) {
            value.GetText();
        }
        QzItemCodec::DecodeNoteRefs(QZ_TYPE_NOTEREF_LIST, rest, length, ids);
        QzItemCodec::DecodeComposite(QZ_TYPE_COMPOSITE, rest, length, paragraphs);
        QzItemCodec::DecodeObject(QZ_TYPE_OBJECT, rest, length, info);
        break;
    }
    case 2: {
        QzInternational settings;
        // The same text can parse under one date order and fail under another, so all three are
        // tried.
        for (auto order :
             {QzInternational::OrderMDY, QzInternational::OrderDMY, QzInternational::OrderYMD}) {
            settings.SetDateOrder(order);
            QzDatetime value;
            if (value.SetText(text.c_str(), settings) == 0) {
                value.GetText(settings);
                value.Adjust(1, 1, 1, 1, 1, 1);
            }
        }
        break;
    }
    case 3: {
        double value = 0;
        QzNumber::Parse(text.c_str(), QzInternational(), value);
        break;
    }
    case 4: {
        QzNoteItem item{"Body", QZ_TYPE_MIME_PART, 3, text};
        std::string plain;
        // The list holds a pointer to the item, which stays alive until the call returns.
        QzPlainText::FromItems({&item}, plain);
        break;
    }
    case 5:
        QzPlainText::FromHtml(text);
        break;
    case 6: {
        QzTimeZone zone;
        if (QzTimeZone::Parse(text.c_str(), zone) == 0) {
            zone.IsDaylightAt(1700000000);
            zone.LocalToUtc(1700000000);
        }
        break;
    }
    default: {
        QzUniversalID id;
        id.SetText(text.c_str());
        break;
    }
    }
    return 0;
}
