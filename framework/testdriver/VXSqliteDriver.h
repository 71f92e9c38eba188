#pragma once

// A small driver that serves tables of rows kept in one SQLite database file,
// for tests of code that talks to any data source through the framework.
//
// - Database path: the SQLite file; it must exist (nothing is created).
// - Tables: every table of the file except SQLite's own and "vx_procedures";
//   columns from the table's declared types (INT -> SQL_INTEGER, REAL, FLOA or
//   DOUB -> SQL_DOUBLE, DATE or TIME -> SQL_TIMESTAMP, BLOB -> SQL_LONGVARBINARY,
//   anything else SQL_VARCHAR); primary-key columns carry the key flag.
// - Statements: select (output fields), insert (input fields), update (input
//   fields) and delete on one table, selected by the search fields (each
//   column = value, NULL as IS NULL) or by the WHERE clause of the SQL text.
//   Updates and deletes without a condition are refused. Values always travel
//   as bound parameters.
// - Stored procedures: rows of the table vx_procedures(name TEXT PRIMARY KEY,
//   sql TEXT); a statement of access type VX_ACCESS_STORED_PROCEDURE on a table
//   of the procedure's name runs its SQL with the statement's fields bound to
//   its parameters in order.
// - Every statement run is recorded on the database (GetStatementLog).

// Back-end type the driver registers.
constexpr long VXODBC_SQLITE_ROWS = 901;

// Registers the driver with the class factory for VXODBC_SQLITE_ROWS; 0, or
// -1 when another driver holds the type. Calling it again does no harm.
long RegisterSqliteDriver();
