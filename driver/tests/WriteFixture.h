#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "OdbcTypes.h"
#include "SelectFixture.h"
#include "SelectPlaces.h"

// The select place opened through the driver, with helpers for the input
// columns of write statements.
class WriteFixture : public SelectFixture {
protected:
    void SetUp() override {
        SelectFixture::SetUp();
        Build(kSelectPlace);
        Open("tessaly\\alpha\\main.qdb");
        m_minutes = Table("Documents.Minutes");
        ASSERT_NE(m_minutes, nullptr);
    }

    CVXAccessDefVz* Statement(CVXTableVz* table, VXAccessType access) {
        m_statements.push_back(
            std::make_unique<CVXAccessDefVz>(VX_ACCESSDEF_TABLE, table, access, ""));
        return m_statements.back().get();
    }

    // An input column holding `length` bytes of `data` (null: SQL NULL)
    // with the given types; the field owns its value.
    static std::unique_ptr<CVXField> InputColumn(CVXTableVz* table, const char* name, short sqlType,
                                                 short cType, const void* data,
                                                 std::int32_t length) {
        tagVXFieldInfo info;
        info.m_name = name;
        info.m_sqlType = sqlType;
        info.m_cType = cType;
        info.m_dataDirection = VX_INOUT_INPUT;
        auto field = std::make_unique<CVXField>(table, info);
        field->SetOwnedValue(data, length);
        return field;
    }

    static std::unique_ptr<CVXField> TextColumn(CVXTableVz* table, const char* name,
                                                const char* text, short sqlType = SQL_VARCHAR) {
        return InputColumn(table, name, sqlType, SQL_C_CHAR, text,
                           text != nullptr ? static_cast<std::int32_t>(std::strlen(text)) : 0);
    }

    CVXTableVz* m_minutes = nullptr;
};
