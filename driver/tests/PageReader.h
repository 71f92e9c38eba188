/*
 * Reads stored rows back through a session and database of its own and turns each column into
 * text, so that tests compare strings without handling C types. The constructor opens the database
 * and builds the table collection; Rows then finds the table, makes a select statement, binds one
 * buffer to each requested column and passes the buffers to Text after each fetch. Statement,
 * record set and buffers live within one call of Rows, the session and database as long as the
 * reader.
 */
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SelectFixture.h"
#include "StringArray.h"

// A second connection to a place: its own driver session and database,
// opened as the integration server opens one, that reads pages back the way
// a later job would. Every value comes back as text: "<null>" for SQL NULL,
// numbers in their shortest round-trip form, timestamps as
// "YYYY-MM-DD hh:mm:ss.fffffffff", rich text as HTML.
class PageReader {
public:
    using Row = std::map<std::string, std::string>;

    PageReader(const char* server, const char* path, VXODBCType backEnd = VXODBC_TESSALY)
        : m_session(static_cast<VXConnectionType>(0), "program", "user", "secret")
        , m_database(&m_session, backEnd, server, "", path) {
        const long opened = m_database.Open();
        EXPECT_EQ(opened, 0) << static_cast<const char*>(m_database.GetNativeErrorText());
        // A failed open is recorded as a test failure and the collection is left unbuilt; nothing
        // is thrown.
        if (opened == 0) {
            EXPECT_EQ(m_database.BuildTableCollection(""), 0);
        }
    }

    // The rows of `table` that `where` (an SQL condition, may be empty)
    // selects with `parameters`, each with the named columns.
    std::vector<Row> Rows(const char* table, const std::vector<std::string>& columns,
                          const std::string& where = "",
                          const std::vector<std::string>& parameters = {}) {
        std::vector<Row> rows;
        CVXTable* found = nullptr;
        if (m_database.GetTableDef(table, found) != 0 || found == nullptr) {
            ADD_FAILURE() << "no table " << table;
            return rows;
        }
        auto* vzTable = dynamic_cast<CVXTableVz*>(found);
        EXPECT_EQ(vzTable->BuildFieldCollection(0), 0);
        CVXAccessDefVz statement(VX_ACCESSDEF_TABLE, vzTable, VX_ACCESS_SELECT, "");
        statement.SetRichTextType(VX_RICHTEXT_HTML);
        // The indexes of buffers, types, longColumns and the statement's fields all follow
        // columns, which is what lets GetValue below take the same i.
        std::vector<std::unique_ptr<HostBuffer>> buffers(columns.size());
        std::vector<short> types;
        std::vector<bool> longColumns;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            CVXField* field = nullptr;
            EXPECT_EQ(vzTable->GetField(columns[i].c_str(), field), 0) << columns[i];
            // A column that was not found has already failed the check above; it is bound from
            // default information under the requested name.
            tagVXFieldInfo info = field != nullptr ? field->GetFieldInfo() : tagVXFieldInfo{};
            info.m_name = columns[i].c_str();
            longColumns.push_back(info.m_sqlType == SQL_LONGVARCHAR ||
                                  info.m_sqlType == SQL_LONGVARBINARY);
            BindOutput(info, buffers[i], 8192);
            types.push_back(info.m_cType);
            statement.AddToFields(new CVXField(vzTable, info));
        }
        if (!where.empty()) {
            // A condition "Title = ?" becomes "SELECT * FROM t WHERE Title = ?". With an empty
            // condition the parameters are not used.
            statement.SetSQLText(("SELECT * FROM t WHERE " + where).c_str());
            CStringArray values;
            for (const std::string& value : parameters) {
                values.Add(value.c_str());
            }
            statement.SetParameterValues(values);
        }
        if (statement.ExecuteSQL() != 0) {
            ADD_FAILURE() << static_cast<const char*>(statement.GetNativeErrorText());
            return rows;
        }
        CVXRecordSet* recordSet = nullptr;
        EXPECT_EQ(statement.OpenRecordSet(recordSet), 0);
        long fetched = 0;
        // The result is kept after the loop so that the end of the data can be told from a failed
        // fetch.
        while ((fetched = recordSet->FetchNextRecord()) == 0) {
            Row row;
            for (std::size_t i = 0; i < columns.size(); ++i) {
                row[columns[i]] = Text(*buffers[i], types[i]);
                // A long value comes in pieces: the fetch brought the first.
                while (longColumns[i] && buffers[i]->indicator > 0 &&
                       recordSet->GetValue(static_cast<unsigned int>(i)) == 0 &&
                       buffers[i]->indicator > 0) {
                    // The indicator is tested before GetValue, which leaves out NULL and empty
                    // values, and again after it, which ends the loop once a call brings nothing
                    // more.
                    row[columns[i]] += buffers[i]->Text();
                }
                // Cleared so that this row's length cannot pass for the next row's.
                buffers[i]->indicator = 0;
            }
            rows.push_back(row);
        }
        EXPECT_EQ(fetched, VX_NO_MORE_DATA)
            << static_cast<const char*>(recordSet->GetNativeErrorText());
        // Closed here while the buffers still exist: as later locals they are destroyed before the
        // statement.
        statement.CloseRecordSet();
        return rows;
    }

    // NULL is tested first because the bytes then hold no value to convert. A double of 90.0
    // becomes "90", and -2.5 stays "-2.5".
    static std::string Text(const HostBuffer& buffer, short cType) {
        if (buffer.indicator == SQL_NULL_DATA) {
            return "<null>";
        }
        if (cType == SQL_C_DOUBLE) {
            double value = 0;
            std::memcpy(&value, buffer.bytes.data(), sizeof value);
            char text[64];
            const auto end = std::to_chars(text, text + sizeof text, value).ptr;
            // to_chars writes no terminating zero, so the end pointer bounds the text.
            return std::string(text, end);
        }
        if (cType == SQL_C_TIMESTAMP) {
            TIMESTAMP_STRUCT stamp{};
            std::memcpy(&stamp, buffer.bytes.data(), sizeof stamp);
            char text[64];
            // The fraction counts billionths of a second, hence nine digits: half a second is
            // 500000000.
            std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u.%09u", stamp.year,
                          unsigned{stamp.month}, unsigned{stamp.day}, unsigned{stamp.hour},
                          unsigned{stamp.minute}, unsigned{stamp.second}, unsigned{stamp.fraction});
            return text;
        }
        return buffer.Text();
    }

private:
    // Declared before the database, which is given its address, so that it is constructed first
    // and destroyed last.
    CVXSessionVz m_session;
    CVXDatabaseVz m_database;
};
