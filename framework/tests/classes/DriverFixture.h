#pragma once

#include "TinyDriver.h"
#include "VXClassFactory.h"
#include "VXSqliteDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// A SQLite file in a fresh temp directory holding the same People and Pets
// rows as the tiny driver, plus two stored procedures; removed afterwards.
class SqliteFile {
public:
    SqliteFile();
    ~SqliteFile();
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    const std::string& Path() const { return m_path; }
    // Runs SQL on the file directly (not through the driver).
    void Exec(const char* sql);
    // The first column of the first row of `sql`, "NULL" for NULL, "" for none.
    std::string Query(const char* sql);

private:
    std::filesystem::path m_directory;
    std::string m_path;
};

// Both drivers registered; a helper to open a database of one through the
// factory the way a host does.
class DriverTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Session and database of the driver, opened; asserts on failure.
    void Open(long backEnd, const std::string& path);
    void Close();

    CVXClassFactory m_factory;
    CVXSession* m_session = nullptr;
    CVXDatabase* m_database = nullptr;
};
