#pragma once

#include <vector>

#include "WinTypes.h"

// A list of numbers, the value of a number item.
class QzNumbers {
public:
    QzNumbers() = default;
    explicit QzNumbers(double value) { m_values.push_back(value); }

    DWORD GetCount() const { return static_cast<DWORD>(m_values.size()); }
    // The number at `index`; 0 past the end.
    double Get(DWORD index) const { return index < m_values.size() ? m_values[index] : 0.0; }
    const std::vector<double>& GetValues() const { return m_values; }

    void Append(double value) { m_values.push_back(value); }
    void Clear() { m_values.clear(); }

    bool operator==(const QzNumbers& other) const { return m_values == other.m_values; }

private:
    friend class QzItemCodec; // decodes into the values in place

    std::vector<double> m_values;
};
