#pragma once

#include <string>

#include "QzStatus.h"
#include "WinTypes.h"

// The 16-byte universal id of a note: file part (two 32-bit words) then note
// part (two 32-bit words), in this memory order.
struct UNIVERSALNOTEID_tag {
    DWORD File[2] = {0, 0};
    DWORD Note[2] = {0, 0};
};

// A universal id with its one text form: 32 upper-case hexadecimal digits of
// File[1], File[0], Note[1], Note[0], eight digits each. The same text comes
// from @Text(@DocumentUniqueID) and from the system's own key printing.
class QzUniversalID {
public:
    QzUniversalID() = default;
    explicit QzUniversalID(const UNIVERSALNOTEID_tag& id)
        : m_id(id) {}

    const UNIVERSALNOTEID_tag& GetUNID() const { return m_id; }
    void SetUNID(const UNIVERSALNOTEID_tag& id) { m_id = id; }
    bool IsNull() const;

    std::string GetText() const;
    // 0, or QZ_ERR_INVALID_ARG for anything but 32 hexadecimal digits
    // (either case); the id is unchanged on failure.
    QzStatus SetText(const char* text);

    // 16 bytes in memory order, little-endian words (the stored form).
    void ToBytes(BYTE out[16]) const;
    static QzUniversalID FromBytes(const BYTE in[16]);

    bool operator==(const QzUniversalID& other) const;
    bool operator!=(const QzUniversalID& other) const { return !(*this == other); }

private:
    UNIVERSALNOTEID_tag m_id;
};
