#pragma once

#include "OdbcTypes.h"
#include "PtrArray.h"
#include "VXFieldInfo.h"
#include "VXSysCats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

// One column of a test record: a descriptor over a buffer of its own.
struct TestField {
    TestField(const char* name, const char* text, VXInOut direction = VX_INOUT_ANY);
    TestField(const char* name, std::int32_t number, VXInOut direction = VX_INOUT_ANY);
    // A timestamp column (SQL_C_TYPE_TIMESTAMP) whose value sits in `buffer`.
    TestField(const char* name, const TIMESTAMP_STRUCT& stamp, VXInOut direction = VX_INOUT_ANY);
    std::string Text() const { return std::string(buffer); }

    tagVXFieldInfo info;
    char buffer[64] = {};
    std::int32_t number = 0;
    std::int32_t indicator = 0;
};

// A temp directory with the log file as the process's sink, a catalogue
// written there and a record of fields.
class ActionTest : public ::testing::Test {
protected:
    ActionTest();
    ~ActionTest() override;

    // Writes the catalogue {"Actions": [actions...], "DataSources": [sources]}
    // (and `"Mail": mail` when given) and loads it; asserts on a refusal.
    void Catalogue(const std::vector<std::string>& actions, const std::string& sources = "",
                   const std::string& mail = "");
    TestField& Add(const TestField& field);
    // The texts of the log's lines so far, each "INFO text" or "ERROR text".
    std::vector<std::string> Log() const;
    // Forgets the lines logged so far.
    void ClearLog();
    std::filesystem::path Dir() const { return m_dir; }

    CVXSysCats m_cats;
    CPtrArray m_fields;

private:
    std::filesystem::path m_dir;
    std::filesystem::path m_log;
    std::deque<TestField> m_record;
};

// A SQLite file of the rows test driver, made from `sql`.
void MakeSqliteFile(const std::filesystem::path& path, const std::string& sql);
// The rows of `query` on the file, the columns of each joined with "|"
// (NULL as "NULL").
std::vector<std::string> QueryRows(const std::filesystem::path& path, const std::string& query);
// Writes an options file (registry options) and points TVX_OPTIONS at it.
void WriteOptions(const std::filesystem::path& path, const std::string& text);

class CVXDatabase;
class CVXSession;

// A framework database of the rows test driver, opened on a SQLite file.
class SqliteSource {
public:
    SqliteSource(const std::filesystem::path& path, int connectionType = 0);
    ~SqliteSource();
    SqliteSource(const SqliteSource&) = delete;
    SqliteSource& operator=(const SqliteSource&) = delete;

    CVXDatabase* Database() const { return m_database; }
    // The statements the database ran since it was opened, oldest first.
    std::vector<std::string> Statements() const;

private:
    CVXSession* m_session = nullptr;
    CVXDatabase* m_database = nullptr;
    int m_baseline = 0; // statements of the opening
};

// True when `needles` appear in `log` in this order (other lines may lie between).
bool InOrder(const std::vector<std::string>& log, const std::vector<std::string>& needles);
// How many lines equal `line`.
int Count(const std::vector<std::string>& log, const std::string& line);
