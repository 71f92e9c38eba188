#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OdbcTypes.h"
#include "QzPlaceBuilder.h"
#include "QzPlaceReader.h"
#include "QzStandinAdmin.h"
#include "QzStatus.h"
#include "TempDir.h"
#include "VXAccessDefVz.h"
#include "VXDatabaseVz.h"
#include "VXField.h"
#include "VXFieldInfo.h"
#include "VXRecordSetVz.h"
#include "VXSessionVz.h"
#include "VXTableVz.h"

// One host buffer for a column of a statement: bytes and an indicator that
// outlive the statement's fields.
struct HostBuffer {
    explicit HostBuffer(std::size_t size)
        : bytes(size, '\0') {}
    std::vector<char> bytes;
    std::int32_t indicator = 0;
    std::string Text() const { return std::string(bytes.data()); }
};

// Binds `info` as an output column over `buffer`, sized by its SQL type:
// timestamps get 16 bytes and C type 11, numbers 8 bytes and C type 8, long
// columns 65,536 bytes, text `textSize` bytes.
inline void BindOutput(tagVXFieldInfo& info, std::unique_ptr<HostBuffer>& buffer,
                       std::size_t textSize = 256) {
    std::size_t size = textSize;
    if (info.m_sqlType == SQL_TIMESTAMP || info.m_sqlType == SQL_DATE ||
        info.m_sqlType == SQL_TIME) {
        info.m_cType = SQL_C_TIMESTAMP;
        size = 16;
    } else if (info.m_sqlType == SQL_DOUBLE || info.m_sqlType == SQL_FLOAT) {
        info.m_cType = SQL_C_DOUBLE;
        size = 8;
    } else if (info.m_sqlType == SQL_LONGVARCHAR || info.m_sqlType == SQL_LONGVARBINARY) {
        info.m_cType = SQL_C_CHAR;
        size = 65536;
    } else {
        info.m_cType = SQL_C_CHAR;
    }
    buffer = std::make_unique<HostBuffer>(size);
    info.m_dataDirection = VX_INOUT_OUTPUT;
    info.m_data = buffer->bytes.data();
    info.m_bufferLength = static_cast<std::int32_t>(size);
    info.m_lengthOrIndicator = &buffer->indicator;
}

// A server with a fresh data directory and an empty options file; tests
// describe the places they need, build them on disk and reach them only
// through the driver, in the integration server's calling order.
class SelectFixture : public ::testing::Test {
protected:
    static constexpr const char* kServer = "alpha-srv";

    // The client's throw-all-errors mode is left as the test found it: every
    // statement sets the mode it needs and gives the caller's back, and a test
    // that leaves it changed fails.
    void SetUp() override {
        m_savedSwitch = QzGetThrowAllErrorsGlobal();
        QzStandinAdmin::ClearServers();
        ASSERT_EQ(m_builder.SetUpServer(kServer, m_dir / "data", "ALPHA-SRV", 8080), 0u)
            << m_builder.GetErrorMessage();
        m_dir.WriteFile("options.ini",
                        "[SOFTWARE\\Morvent Technology, Inc.\\Tavrix\\Server\\ZelOptions]\n");
        setenv("TVX_OPTIONS", (m_dir / "options.ini").c_str(), 1);
    }

    void TearDown() override {
        m_statements.clear();
        m_database.reset();
        m_session.reset();
        unsetenv("TVX_OPTIONS");
        QzStandinAdmin::ClearServers();
        EXPECT_EQ(QzGetThrowAllErrorsGlobal(), m_savedSwitch)
            << "the client's throw-all-errors mode was left changed";
        QzSetThrowAllErrorsGlobal(m_savedSwitch);
    }

    void Build(const std::string& text) {
        QzPlaceReader reader;
        QzPlaceDescription place;
        ASSERT_EQ(reader.ReadText(text, "test.place", place), 0u) << reader.GetErrorMessage();
        ASSERT_EQ(m_builder.Build(kServer, place), 0u) << m_builder.GetErrorMessage();
    }

    // Opens the database and builds its tables (steps 1 to 4).
    void Open(const char* path) {
        m_session = std::make_unique<CVXSessionVz>(static_cast<VXConnectionType>(0), "program",
                                                   "user", "secret");
        ASSERT_EQ(m_session->Open(), 0);
        m_database =
            std::make_unique<CVXDatabaseVz>(m_session.get(), VXODBC_TESSALY, kServer, "", path);
        ASSERT_EQ(m_database->Open(), 0)
            << static_cast<const char*>(m_database->GetNativeErrorText());
        ASSERT_EQ(m_database->BuildTableCollection(""), 0)
            << static_cast<const char*>(m_database->GetNativeErrorText());
    }

    // A table with its columns built (step 5); fails the test when missing.
    CVXTableVz* Table(const char* name) {
        CVXTable* table = nullptr;
        EXPECT_EQ(m_database->GetTableDef(name, table), 0) << name;
        auto* vzTable = dynamic_cast<CVXTableVz*>(table);
        if (vzTable != nullptr) {
            EXPECT_EQ(vzTable->BuildFieldCollection(0), 0);
        }
        return vzTable;
    }

    // A select statement over the table (step 6), owned by the fixture.
    CVXAccessDefVz* Select(CVXTableVz* table) {
        m_statements.push_back(
            std::make_unique<CVXAccessDefVz>(VX_ACCESSDEF_TABLE, table, VX_ACCESS_SELECT, ""));
        return m_statements.back().get();
    }

    // A statement of any access type over the table, owned by the fixture.
    CVXAccessDefVz* Statement(CVXTableVz* table, VXAccessType access) {
        m_statements.push_back(
            std::make_unique<CVXAccessDefVz>(VX_ACCESSDEF_TABLE, table, access, ""));
        return m_statements.back().get();
    }

    // The table's descriptor of `column` with the host's buffer, as an
    // output (direction 2) field of the statement (step 7). Timestamps get 16
    // bytes and C type 11, numbers 8 bytes and C type 8, long columns 65,536.
    HostBuffer& Output(CVXAccessDefVz* statement, CVXTableVz* table, const char* column,
                       int sortIndex = 0, int sortOrder = 1, std::size_t textSize = 256) {
        CVXField* field = nullptr;
        EXPECT_EQ(table->GetField(column, field), 0) << column;
        tagVXFieldInfo info = field != nullptr ? field->GetFieldInfo() : tagVXFieldInfo{};
        info.m_name = column;
        m_buffers.emplace_back();
        BindOutput(info, m_buffers.back(), textSize);
        HostBuffer& buffer = *m_buffers.back();
        info.m_sortIndex = static_cast<std::int16_t>(sortIndex);
        info.m_sortOrder = static_cast<std::int16_t>(sortOrder);
        statement->AddToFields(new CVXField(table, info));
        return buffer;
    }

    // The table's descriptor of `column` as an output over the test's own
    // `buffer`, with the host's C type (0: the descriptor's own) and buffer
    // length as given.
    static void OutputInto(CVXAccessDefVz* statement, CVXTableVz* table, const char* column,
                           short cType, std::int32_t bufferLength, HostBuffer& buffer) {
        CVXField* field = nullptr;
        EXPECT_EQ(table->GetField(column, field), 0) << column;
        tagVXFieldInfo info = field != nullptr ? field->GetFieldInfo() : tagVXFieldInfo{};
        if (cType != 0) {
            info.m_cType = cType;
        }
        info.m_dataDirection = VX_INOUT_OUTPUT;
        info.m_data = buffer.bytes.data();
        info.m_bufferLength = bufferLength;
        info.m_lengthOrIndicator = &buffer.indicator;
        statement->AddToFields(new CVXField(table, info));
    }

    // A search value (direction 1) as character data.
    void Search(CVXAccessDefVz* statement, CVXTableVz* table, const char* column, const char* value,
                short sqlType = 0) {
        CVXField* field = nullptr;
        table->GetField(column, field);
        tagVXFieldInfo info = field != nullptr ? field->GetFieldInfo() : tagVXFieldInfo{};
        info.m_name = column;
        if (sqlType != 0) {
            info.m_sqlType = sqlType;
        }
        info.m_cType = SQL_C_CHAR;
        info.m_dataDirection = VX_INOUT_INPUT;
        auto* search = new CVXField(table, info);
        search->SetOwnedValue(value,
                              value != nullptr ? static_cast<std::int32_t>(strlen(value)) : 0);
        statement->AddToSearchFields(search);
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

    // Prepares and executes the statement and opens its record set; null
    // when any of them fails.
    static CVXRecordSet* OpenRows(CVXAccessDefVz* statement) {
        CVXRecordSet* recordSet = nullptr;
        if (statement->PrepareSQL() != 0 || statement->ExecuteSQL() != 0 ||
            statement->OpenRecordSet(recordSet) != 0) {
            return nullptr;
        }
        return recordSet;
    }

    // Runs the statement and fetches every row; `row` is called after each.
    long Run(CVXAccessDefVz* statement, const std::function<void()>& row) {
        EXPECT_EQ(statement->PrepareSQL(), 0);
        const long executed = statement->ExecuteSQL();
        if (executed != 0) {
            return executed;
        }
        CVXRecordSet* recordSet = nullptr;
        EXPECT_EQ(statement->OpenRecordSet(recordSet), 0);
        long fetched = 0;
        while ((fetched = recordSet->FetchNextRecord()) == 0) {
            row();
        }
        EXPECT_EQ(fetched, VX_NO_MORE_DATA)
            << static_cast<const char*>(recordSet->GetNativeErrorText());
        statement->CloseRecordSet();
        return fetched == VX_NO_MORE_DATA ? 0 : fetched;
    }

    TempDir m_dir;
    QzPlaceBuilder m_builder;
    std::unique_ptr<CVXSessionVz> m_session;
    std::unique_ptr<CVXDatabaseVz> m_database;
    std::vector<std::unique_ptr<CVXAccessDefVz>> m_statements; // before the database
    std::vector<std::unique_ptr<HostBuffer>> m_buffers;
    int m_savedSwitch = 0;
};
