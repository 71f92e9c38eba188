#pragma once

#include <vector>

#include "QzDatetime.h"
#include "WinTypes.h"

// A list of date-time values, the value of a date-time item; may hold none.
class QzDatetimes {
public:
    QzDatetimes() = default;
    explicit QzDatetimes(const QzDatetime& value) { m_values.push_back(value); }

    DWORD GetCount() const { return static_cast<DWORD>(m_values.size()); }
    // The value at `index`; an empty value past the end.
    QzDatetime Get(DWORD index) const {
        return index < m_values.size() ? m_values[index] : QzDatetime();
    }
    const std::vector<QzDatetime>& GetValues() const { return m_values; }

    void Append(const QzDatetime& value) { m_values.push_back(value); }
    void Clear() { m_values.clear(); }

private:
    friend class QzItemCodec; // decodes into the values in place

    std::vector<QzDatetime> m_values;
};
