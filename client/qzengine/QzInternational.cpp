/*
 * Keeps the process-wide settings behind a mutex and lays them out as the procedural record. The
 * zone lives in QzTimeZone: Current fetches it there and SetCurrent passes it on. Callers get a
 * copy, so changes take effect only through SetCurrent.
 */
#include "QzInternational.h"

#include <cstring>
#include <mutex>

namespace {

std::mutex g_lock;
QzInternational g_settings;

// A refused separator leaves the old one in place.
QzStatus SetSeparator(std::string& target, const char* separator) {
    if (separator == nullptr || *separator == '\0' ||
        std::strlen(separator) > QzInternational::kSeparatorMax) {
        return QZ_ERR_INVALID_ARG;
    }
    target = separator;
    return 0;
}

// The width includes the NUL, so a text is cut to width - 1 bytes.
void PutText(BYTE* out, const std::string& text, std::size_t width) {
    std::size_t n = text.size() < width - 1 ? text.size() : width - 1;
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

} // namespace

QzInternational::QzInternational() = default;

QzInternational QzInternational::Current() {
    QzInternational settings;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        settings = g_settings;
    }
    // Done after g_lock is released, so the lock is not held during calls into QzTimeZone.
    settings.m_zone = QzTimeZone::Current();
    return settings;
}

void QzInternational::SetCurrent(const QzInternational& settings) {
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_settings = settings;
    }
    QzTimeZone::SetCurrent(settings.m_zone);
}

QzStatus QzInternational::SetDateSeparator(const char* separator) {
    return SetSeparator(m_dateSeparator, separator);
}

QzStatus QzInternational::SetTimeSeparator(const char* separator) {
    return SetSeparator(m_timeSeparator, separator);
}

QzStatus QzInternational::SetDecimalSeparator(const char* separator) {
    return SetSeparator(m_decimalSeparator, separator);
}

QzStatus QzInternational::SetAMPMTexts(const char* am, const char* pm) {
    if (am == nullptr || pm == nullptr || std::strlen(am) > 6 || std::strlen(pm) > 6) {
        return QZ_ERR_INVALID_ARG;
    }
    m_am = am;
    m_pm = pm;
    return 0;
}

void QzInternational::FillRecord(BYTE record[kRecordSize]) const {
    std::memset(record, 0, kRecordSize);
    WORD flags = m_clock24 ? kFlagClock24 : 0;
    // Day-month-year sets neither order flag. A 24-hour clock with year-month-day gives 0x0082,
    // stored as 82 00.
    flags |= m_order == OrderYMD ? kFlagYMD : m_order == OrderMDY ? kFlagMDY : 0;
    record[0] = static_cast<BYTE>(flags);
    record[1] = static_cast<BYTE>(flags >> 8);
    PutText(record + 28, m_decimalSeparator, 5);
    PutText(record + 33, m_dateSeparator, 5);
    PutText(record + 38, m_timeSeparator, 5);
    PutText(record + 43, m_am, 7);
    PutText(record + 50, m_pm, 7);
    // Offsets west of UTC are negative and stored in two's complement: -300 is 0xFED4, bytes D4
    // FE.
    auto zone = static_cast<std::uint16_t>(static_cast<std::int16_t>(GetTimeZone()));
    record[57] = static_cast<BYTE>(zone);
    record[58] = static_cast<BYTE>(zone >> 8);
    record[59] = IsDaylightSavingObserved() ? 1 : 0;
}
