/*
 * Ties the session, database and access definition classes to one back-end type in the class
 * factory.
 */
#include "VXSqliteDriver.h"

#include "VXClassFactory.h"
#include "VXSqliteAccessDef.h"
#include "VXSqliteDatabase.h"
#include "VXSqliteSession.h"

long RegisterSqliteDriver() {
    return CVXClassFactory::RegisterDriver(
        {VXODBC_SQLITE_ROWS},
        MakeVXDriverInfo<CVXSqliteSession, CVXSqliteDatabase, CVXSqliteAccessDef>("SQLite rows"));
}
