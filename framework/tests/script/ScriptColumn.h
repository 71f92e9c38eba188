/*
 * Builds column descriptors for the script tests, each with the storage it describes. The
 * constructor points info at the object's own buffer and indicator, and the factories fill these
 * in. An engine given the address of info then reads and writes that storage, and TextValue and As
 * show what it left. A copy's info would still point into the source, so the factories hand out a
 * unique_ptr.
 */
#pragma once

#include "OdbcTypes.h"
#include "VXFieldInfo.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// A column descriptor with its own buffer and indicator, as a record hands
// them to the script engine.
struct ScriptColumn {
    tagVXFieldInfo info;
    std::vector<char> buffer;
    std::int32_t indicator{0};

    // One byte more than the descriptor reports, zeroed, so text that fills bufferLength still
    // ends in a NUL.
    ScriptColumn(const char* name, short cType, int bufferLength)
        : buffer(bufferLength + 1, 0) {
        info.m_name = name;
        info.m_cType = cType;
        info.m_sqlType = cType;
        info.m_bufferLength = bufferLength;
        info.m_data = buffer.data();
        info.m_lengthOrIndicator = &indicator;
    }

    // The value must fit in bufferLength; the indicator gets its length without the NUL.
    static std::unique_ptr<ScriptColumn> Text(const char* name, const std::string& value,
                                              int bufferLength = 256) {
        auto column = std::make_unique<ScriptColumn>(name, SQL_C_CHAR, bufferLength);
        std::memcpy(column->buffer.data(), value.data(), value.size());
        column->indicator = static_cast<std::int32_t>(value.size());
        return column;
    }

    template <typename T>
    static std::unique_ptr<ScriptColumn> Fixed(const char* name, short cType, T value) {
        auto column = std::make_unique<ScriptColumn>(name, cType, static_cast<int>(sizeof(T)));
        std::memcpy(column->buffer.data(), &value, sizeof value);
        column->indicator = sizeof(T);
        return column;
    }

    static std::unique_ptr<ScriptColumn> Null(const char* name, short cType, int bufferLength) {
        auto column = std::make_unique<ScriptColumn>(name, cType, bufferLength);
        column->indicator = VX_NULL_DATA;
        return column;
    }

    std::string TextValue() const { return std::string(buffer.data()); }

    // T must be the type the buffer was made for; copying the bytes avoids any alignment demand.
    template <typename T>
    T As() const {
        T value;
        std::memcpy(&value, buffer.data(), sizeof value);
        return value;
    }
};
