#pragma once

#include "QzInternational.h"
#include "QzStatus.h"

// One number, made from a text as the client reads numbers: blanks around it
// are allowed, the decimal point is "." or the international decimal
// separator, an empty text is 0. Any other text is a status (thrown by the
// text constructor with the throw-all-errors switch on; the value is then 0).
class QzNumber {
public:
    QzNumber() = default;
    explicit QzNumber(double value)
        : m_value(value) {}
    explicit QzNumber(const char* text);

    double Get() const { return m_value; }
    operator double() const { return m_value; }
    // Status of the text constructor or of the last SetText.
    QzStatus GetStatus() const { return m_status; }

    // 0, or QZ_ERR_BAD_NUMBER with the value unchanged.
    QzStatus SetText(const char* text);
    QzStatus SetText(const char* text, const QzInternational& settings);

    // The parser behind it, without the switch: 0 or QZ_ERR_BAD_NUMBER.
    static QzStatus Parse(const char* text, const QzInternational& settings, double& value);

private:
    double m_value = 0.0;
    QzStatus m_status = 0;
};
