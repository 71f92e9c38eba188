/*
 * Keeps a column descriptor by value and can point it at a buffer the field owns.
 */
#include "VXField.h"

#include "VXTable.h"

#include <cstring>

CVXField::CVXField(CVXTable* table, const tagVXFieldInfo& info)
    : m_info(info) {
    SetParent(table);
}

CVXField::~CVXField() = default;

void CVXField::SetFieldInfo(const tagVXFieldInfo& info) {
    m_info = info;
}

CVXTable* CVXField::GetTable() const {
    return static_cast<CVXTable*>(GetParent());
}

void CVXField::SetOwnedValue(const void* data, std::int32_t length) {
    if (length < 0) {
        length = 0;
    }
    auto buffer = std::make_unique<char[]>(static_cast<std::size_t>(length) + 1);
    if (data != nullptr && length > 0) {
        std::memcpy(buffer.get(), data, static_cast<std::size_t>(length));
    }
    // The old buffer is freed only now, after the copy, so `data` may point into the field's
    // current value.
    m_ownedData = std::move(buffer);
    m_ownedIndicator = data == nullptr ? VX_NULL_DATA : length;
    m_info.m_data = m_ownedData.get();
    m_info.m_lengthOrIndicator = &m_ownedIndicator;
    // Counts the NUL: a 5-byte value gives 6 here and 5 in the indicator.
    m_info.m_bufferLength = length + 1;
}
