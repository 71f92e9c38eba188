/*
 * Holds the list values that formulas compute with and turns them into the byte block handed to
 * compute callers. The setters and Reset switch the current type and resize only that type's
 * vector, so the other vectors may hold leftovers from earlier use. Reading, encoding and
 * comparing therefore go by the current type first.
 */
#include "QzFormulaValue.h"

#include <algorithm>

#include "QzItemCodec.h"

void QzFormulaValue::SetTime(const QzDatetime& time) {
    m_type = Time;
    m_times.resize(1);
    m_times[0] = time;
}

void QzFormulaValue::SetUnid(const UNIVERSALNOTEID_tag& unid) {
    m_type = Unid;
    m_unids.resize(1);
    m_unids[0] = unid;
}

void QzFormulaValue::Reset(Type type, std::size_t count) {
    m_type = type;
    switch (type) {
    case Text:
        m_texts.resize(count);
        break;
    case Number:
        m_numbers.resize(count);
        break;
    case Time:
        m_times.resize(count);
        break;
    case Unid:
        m_unids.resize(count);
        break;
    }
}

// Gives an empty string for an index past the end and for number and date-time lists, so callers
// cannot tell these cases from an empty text.
std::string QzFormulaValue::ElementText(std::size_t i) const {
    if (m_type == Unid && i < m_unids.size()) {
        return QzUniversalID(m_unids[i]).GetText();
    }
    if (m_type == Text && i < m_texts.size()) {
        return m_texts[i];
    }
    return std::string();
}

void QzFormulaValue::EncodeResult(std::vector<BYTE>& out) const {
    // The result is the value as the client stores an item of that kind,
    // after its type word; texts are always a list, as compute callers read
    // the first entry of a 0x501 value.
    std::string bytes;
    WORD type = QZ_TYPE_TEXT_LIST;
    // One element still goes out as a list of one: prepend the count.
    auto asList = [&](WORD listType) {
        // The codec may choose the single-value type for one element. The explicit length 2 keeps
        // the zero byte, which would otherwise end the literal.
        if (type != listType) {
            type = listType;
            bytes.insert(0, std::string("\x01\x00", 2));
        }
    };
    switch (m_type) {
    case Text:
    case Unid: {
        QzText texts;
        // The entry count and each entry's length are 16-bit fields, hence both caps; entries past
        // 65,535 are left out.
        const std::size_t count = std::min<std::size_t>(Count(), 65535);
        for (std::size_t i = 0; i < count; ++i) {
            const std::string text = ElementText(i);
            texts.Append(text.substr(0, std::min<std::size_t>(text.size(), 65535)));
        }
        QzItemCodec::EncodeText(texts, type, bytes);
        // A single text comes without its length, so add it here, high byte first because each
        // insert goes to the front. "Hello!" gets 06 00, then asList puts 01 00 before that.
        if (type != QZ_TYPE_TEXT_LIST) {
            const std::string& text = texts.GetTexts()[0];
            bytes.insert(0, 1, static_cast<char>(text.size() >> 8));
            bytes.insert(0, 1, static_cast<char>(text.size() & 0xFF));
        }
        asList(QZ_TYPE_TEXT_LIST);
        break;
    }
    case Number: {
        QzNumbers numbers;
        for (std::size_t i = 0; i < std::min<std::size_t>(m_numbers.size(), 65535); ++i) {
            numbers.Append(m_numbers[i]);
        }
        QzItemCodec::EncodeNumbers(numbers, type, bytes);
        asList(QZ_TYPE_NUMBER_LIST);
        break;
    }
    case Time: {
        QzDatetimes times;
        for (std::size_t i = 0; i < std::min<std::size_t>(m_times.size(), 65535); ++i) {
            times.Append(m_times[i]);
        }
        QzItemCodec::EncodeDatetimes(times, type, bytes);
        asList(QZ_TYPE_TIME_LIST);
        break;
    }
    }
    out.clear();
    out.reserve(bytes.size() + 2);
    out.push_back(static_cast<BYTE>(type & 0xFF));
    out.push_back(static_cast<BYTE>(type >> 8));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Order and count matter, and values of different types are unequal even if an id and a text read
// the same. Times go through Compare rather than a comparison of their members.
bool QzFormulaValue::operator==(const QzFormulaValue& other) const {
    if (m_type != other.m_type) {
        return false;
    }
    switch (m_type) {
    case Text:
        return m_texts == other.m_texts;
    case Number:
        return m_numbers == other.m_numbers;
    case Time:
        if (m_times.size() != other.m_times.size()) {
            return false;
        }
        for (std::size_t i = 0; i < m_times.size(); ++i) {
            if (m_times[i].Compare(other.m_times[i]) != 0) {
                return false;
            }
        }
        return true;
    case Unid:
        for (std::size_t i = 0; i < m_unids.size() && i < other.m_unids.size(); ++i) {
            if (QzUniversalID(m_unids[i]) != QzUniversalID(other.m_unids[i])) {
                return false;
            }
        }
        return m_unids.size() == other.m_unids.size();
    }
    return false;
}
