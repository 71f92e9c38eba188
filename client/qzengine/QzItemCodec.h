#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "QzDatetimes.h"
#include "QzNumbers.h"
#include "QzStatus.h"
#include "QzText.h"
#include "QzUniversalID.h"
#include "WinTypes.h"

// Item data types.
constexpr WORD QZ_TYPE_COLLATION = 2;
constexpr WORD QZ_TYPE_VIEW_FORMAT = 5;
constexpr WORD QZ_TYPE_MIME_PART = 25;
constexpr WORD QZ_TYPE_NUMBER = 0x300;
constexpr WORD QZ_TYPE_NUMBER_LIST = 0x301;
constexpr WORD QZ_TYPE_TIME = 0x400;
constexpr WORD QZ_TYPE_TIME_LIST = 0x401;
constexpr WORD QZ_TYPE_TEXT = 0x500;
constexpr WORD QZ_TYPE_TEXT_LIST = 0x501;
constexpr WORD QZ_TYPE_FORMULA = 0x600;
constexpr WORD QZ_TYPE_NOTEREF_LIST = 0x0E01;
constexpr WORD QZ_TYPE_COMPOSITE = 0x0E02;
constexpr WORD QZ_TYPE_OBJECT = 0x0E03;

// What an attachment item ("$FILE", type QZ_TYPE_OBJECT) says of its file;
// the contents live beside the note, keyed by the name.
struct QzObjectInfo {
    std::string name;
    DWORD size = 0;
    QzTimeDate created;
    QzTimeDate modified;
};

// Value bytes of each item type, without the leading type word (the stored
// form; the procedural raw form is the type word, little-endian, then these):
//   0x500 the text's bytes
//   0x501 WORD count, WORD length per text, then the texts
//   0x300 one IEEE double; 0x301 WORD count, then the doubles
//   0x400 one 12-byte time-date; 0x401 WORD count, then the time-dates
//   0x0E01 WORD count, then 16 bytes per universal id
//   0x0E02 DWORD count, then per paragraph DWORD length and its bytes
//   0x0E03 DWORD size, created and modified time-dates, then the name
// Multi-byte numbers are little-endian. Decoders check every length and answer
// QZ_ERR_WRONG_TYPE for another type and QZ_ERR_STORAGE for bytes that do not
// hold what the type says.
class QzItemCodec {
public:
    // One text as 0x500, else 0x501 (also for none). QZ_ERR_INVALID_ARG when
    // a list holds over 65535 texts or a listed text over 65535 bytes.
    static QzStatus EncodeText(const QzText& value, WORD& type, std::string& bytes);
    static QzStatus DecodeText(WORD type, const BYTE* data, std::size_t length, QzText& value);

    static QzStatus EncodeNumbers(const QzNumbers& value, WORD& type, std::string& bytes);
    static QzStatus DecodeNumbers(WORD type, const BYTE* data, std::size_t length,
                                  QzNumbers& value);

    static QzStatus EncodeDatetimes(const QzDatetimes& value, WORD& type, std::string& bytes);
    static QzStatus DecodeDatetimes(WORD type, const BYTE* data, std::size_t length,
                                    QzDatetimes& value);

    static QzStatus EncodeNoteRefs(const std::vector<QzUniversalID>& ids, std::string& bytes);
    static QzStatus DecodeNoteRefs(WORD type, const BYTE* data, std::size_t length,
                                   std::vector<QzUniversalID>& ids);

    static QzStatus EncodeComposite(const std::vector<std::string>& paragraphs, std::string& bytes);
    static QzStatus DecodeComposite(WORD type, const BYTE* data, std::size_t length,
                                    std::vector<std::string>& paragraphs);

    static QzStatus EncodeObject(const QzObjectInfo& info, std::string& bytes);
    static QzStatus DecodeObject(WORD type, const BYTE* data, std::size_t length,
                                 QzObjectInfo& info);
};
