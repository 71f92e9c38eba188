#pragma once

#include "VXTable.h"

class CVXSqliteDatabase;

// One table of a SQLite file, or the name of a stored procedure (which has
// no columns).
class CVXSqliteTable : public CVXTable {
public:
    CVXSqliteTable(CVXSqliteDatabase* database, const char* name, const char* secondText);
    ~CVXSqliteTable() override;

    // Reads the columns from the file once; 0, also for a procedure or a name
    // the file has no table of (no columns then).
    long BuildFieldCollection(int mode) override;
    void SetNativeErrorText(const char* text) override;

    CVXSqliteDatabase* GetSqliteDatabase() const;
};
