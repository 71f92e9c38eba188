/*
 * Turns text into a double and keeps the outcome beside it. The text constructor and both SetText
 * overloads go through Parse, which touches no member and reports by status alone. They store that
 * status first and hand it to QzResult last, so the members are settled before that call can
 * throw.
 */
#include "QzNumber.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

QzNumber::QzNumber(const char* text) {
    m_status = Parse(text, QzInternational::Current(), m_value);
    if (m_status != 0) {
        m_value = 0.0;
    }
    QzResult(m_status);
}

QzStatus QzNumber::SetText(const char* text) {
    return SetText(text, QzInternational::Current());
}

QzStatus QzNumber::SetText(const char* text, const QzInternational& settings) {
    double value = 0.0;
    m_status = Parse(text, settings, value);
    if (m_status == 0) {
        m_value = value;
    }
    return QzResult(m_status);
}

QzStatus QzNumber::Parse(const char* text, const QzInternational& settings, double& value) {
    if (text == nullptr) {
        return QZ_ERR_BAD_NUMBER;
    }
    const char* begin = text;
    while (*begin == ' ' || *begin == '\t') {
        ++begin;
    }
    const char* end = begin + std::strlen(begin);
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) {
        --end;
    }
    if (begin == end) {
        value = 0.0;
        return 0;
    }
    // Rebuild the number in the C form: sign, digits, ".", digits, exponent.
    const std::string& separator = settings.GetDecimalSeparator();
    std::string plain;
    const char* p = begin;
    if (*p == '+' || *p == '-') {
        plain += *p++;
    }
    int digits = 0;
    while (p < end && std::isdigit(static_cast<unsigned char>(*p))) {
        plain += *p++;
        ++digits;
    }
    // Either "." or the separator is taken, once: with "," as separator "1,5" becomes "1.5", while
    // "1,234.5" stops at the second mark and fails below, as grouping is not supported.
    if (p < end && (*p == '.' ||
                    (!separator.empty() && static_cast<std::size_t>(end - p) >= separator.size() &&
                     std::strncmp(p, separator.c_str(), separator.size()) == 0))) {
        p += *p == '.' ? 1 : separator.size();
        plain += '.';
        while (p < end && std::isdigit(static_cast<unsigned char>(*p))) {
            plain += *p++;
            ++digits;
        }
    }
    // Digits on both sides count together, so "5." and ".5" pass but "-" and "." do not.
    if (digits == 0) {
        return QZ_ERR_BAD_NUMBER;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        plain += *p++;
        if (p < end && (*p == '+' || *p == '-')) {
            plain += *p++;
        }
        int exponentDigits = 0;
        while (p < end && std::isdigit(static_cast<unsigned char>(*p))) {
            plain += *p++;
            ++exponentDigits;
        }
        if (exponentDigits == 0) {
            return QZ_ERR_BAD_NUMBER;
        }
    }
    // Anything left over, such as the "x10" of "0x10", rejects the whole text.
    if (p != end) {
        return QZ_ERR_BAD_NUMBER;
    }
    double parsed = std::strtod(plain.c_str(), nullptr);
    // An overflow such as "1e999" comes back from strtod as infinity and is refused.
    if (!std::isfinite(parsed)) {
        return QZ_ERR_BAD_NUMBER;
    }
    value = parsed;
    return 0;
}
