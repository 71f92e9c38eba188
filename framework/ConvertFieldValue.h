#pragma once

#include "OdbcTypes.h"
#include "String.h"

// Results of ConvertFieldValue. Every non-zero result leaves a text target
// NUL-terminated (when it has room for one byte) and never writes past
// targetLength.
enum VXConvertResult {
    VX_CONVERT_OK = 0,
    VX_CONVERT_TRUNCATED = 1,        // text or binary cut to fit, or a fraction dropped
    VX_CONVERT_NULL = 2,             // the source is SQL NULL: empty target, indicator -1
    VX_CONVERT_INVALID_VALUE = 3,    // text that is not a value of the target type, or a bad struct
    VX_CONVERT_OUT_OF_RANGE = 4,     // the value does not fit the target type
    VX_CONVERT_INCOMPATIBLE = 5,     // no conversion between these C types
    VX_CONVERT_BUFFER_TOO_SMALL = 6, // the target cannot hold the value at all
    VX_CONVERT_BAD_ARGUMENT = 7,     // null pointer, or a source length the type cannot have
};

// Converts one column value between ODBC C types.
//
// sourceLength: bytes at `source` for character and binary sources, SQL_NTS (-3)
// for a NUL-terminated text, SQL_NULL_DATA (-1) for NULL; ignored for fixed-size
// sources except that it must not be smaller than the type's size.
// targetLength: bytes available at `target`; fixed-size targets need their full
// size, text targets one byte for the terminating NUL.
// The SQL type numbers that table descriptors carry in their C-type member are
// taken as aliases: 12 and -1 character, -4/-3/-2 binary, 6 double (and -5 big
// integer).
//
// Text forms: timestamp "YYYY-MM-DD hh:mm:ss.fff", date "YYYY-MM-DD", time
// "hh:mm:ss", doubles the shortest text that reads back the same, integers
// decimal. Text is read whole, in the C locale, surrounding blanks ignored.
//
// Result: VX_CONVERT_OK or one of VXConvertResult. Only VX_CONVERT_OK and
// VX_CONVERT_TRUNCATED write a value. targetIndicator (optional) receives the
// bytes written (for text without the NUL), or SQL_NULL_DATA for NULL.
// errorText (optional) receives a clear text for every non-zero result.
long ConvertFieldValue(const void* source, short sourceCType, long sourceLength, void* target,
                       short targetCType, long targetLength, long* targetIndicator = nullptr,
                       CString* errorText = nullptr);

// Bytes a value of a fixed-size C type takes (8 for a double, 16 for a
// timestamp); 0 for character and binary types and for unknown ones.
long GetCTypeSize(short cType);

// The text of a VXConvertResult, e.g. "value truncated".
const char* GetConvertResultText(long result);
