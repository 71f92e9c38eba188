#pragma once

// The ODBC type numbers (SQL_C_*, SQL_*), length indicators (SQL_NULL_DATA,
// SQL_NTS) and date-time structures (DATE_STRUCT, TIME_STRUCT, TIMESTAMP_STRUCT)
// of the framework's column descriptors, from unixODBC's headers.
//
// unixODBC's sqltypes.h brings its own Windows names (ULONG as unsigned long, a
// BOOL macro) that clash with the platform layer's, so its declarations are kept
// in namespace odbc; the numbers are macros and the three structures are also
// named at global scope. Include this header, not <sql.h>, in framework users.
#if defined(__SQLTYPES_H)
#include <sqlext.h>
namespace odbc {
using ::DATE_STRUCT;
using ::SQLLEN;
using ::SQLSMALLINT;
using ::TIME_STRUCT;
using ::TIMESTAMP_STRUCT;
} // namespace odbc
#else
namespace odbc {
#include <sqlext.h>
} // namespace odbc
using DATE_STRUCT = odbc::DATE_STRUCT;
using TIME_STRUCT = odbc::TIME_STRUCT;
using TIMESTAMP_STRUCT = odbc::TIMESTAMP_STRUCT;
#endif

#ifdef BOOL
#undef BOOL
#endif

static_assert(sizeof(TIMESTAMP_STRUCT) == 16, "column buffers hold 16-byte timestamps");
static_assert(sizeof(DATE_STRUCT) == 6 && sizeof(TIME_STRUCT) == 6);
