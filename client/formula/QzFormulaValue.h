#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "QzDatetime.h"
#include "QzUniversalID.h"
#include "WinTypes.h"

// A value of the formula language: a list of one or more elements of one type
// (text, number, date-time or universal id). Only the vector of the current
// type is meaningful; the others keep their capacity, so a value reused as an
// evaluator register allocates nothing once warm.
class QzFormulaValue {
public:
    enum Type : BYTE { Text, Number, Time, Unid };

    QzFormulaValue()
        : m_texts(1) {}

    Type GetType() const { return m_type; }
    std::size_t Count() const {
        switch (m_type) {
        case Text:
            return m_texts.size();
        case Number:
            return m_numbers.size();
        case Time:
            return m_times.size();
        case Unid:
            return m_unids.size();
        }
        return 0;
    }

    // One-element values.
    void SetText(std::string_view text) {
        m_type = Text;
        m_texts.resize(1);
        m_texts[0].assign(text.data(), text.size());
    }
    void SetNumber(double number) {
        m_type = Number;
        m_numbers.resize(1);
        m_numbers[0] = number;
    }
    void SetTime(const QzDatetime& time);
    void SetUnid(const UNIVERSALNOTEID_tag& unid);

    // Makes this a list of `count` elements of `type` (contents unspecified
    // for the elements that already existed).
    void Reset(Type type, std::size_t count);

    std::vector<std::string>& Texts() { return m_texts; }
    const std::vector<std::string>& Texts() const { return m_texts; }
    std::vector<double>& Numbers() { return m_numbers; }
    const std::vector<double>& Numbers() const { return m_numbers; }
    std::vector<QzDatetime>& Times() { return m_times; }
    const std::vector<QzDatetime>& Times() const { return m_times; }
    std::vector<UNIVERSALNOTEID_tag>& Unids() { return m_unids; }
    const std::vector<UNIVERSALNOTEID_tag>& Unids() const { return m_unids; }

    // Truth: a number list whose first element is not 0.
    bool IsNumberTrue() const {
        return m_type == Number && !m_numbers.empty() && m_numbers[0] != 0;
    }

    // The text of element i of a text or universal-id list (ids in their one
    // text form), for comparisons of ids with texts.
    std::string ElementText(std::size_t i) const;

    // The value as a compute result block: its 16-bit type first, then
    // texts as a 0x501 list (16-bit count, 16-bit length of each entry, the
    // texts), numbers as 0x301 (count, range count 0, 8-byte doubles),
    // date-times as 0x401 (count, range count 0, 12-byte time-dates); ids as
    // texts. All little-endian. Texts longer than 65,535 bytes are cut there.
    void EncodeResult(std::vector<BYTE>& out) const;

    bool operator==(const QzFormulaValue& other) const;

private:
    Type m_type = Text;
    std::vector<std::string> m_texts;
    std::vector<double> m_numbers;
    std::vector<QzDatetime> m_times;
    std::vector<UNIVERSALNOTEID_tag> m_unids;
};
