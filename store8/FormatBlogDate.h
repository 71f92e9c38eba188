#pragma once

#include "String.h"

// A blog entry's date as the place server reads it: "MM/DD/YYYY hh:mm AM|PM".
// The text is first put into the client's local date order (it may come as
// "YYYY-MM-DD hh:mm:ss"), then read as a client date-time. A text the client
// cannot read comes back in that local form. The caller's throw-all-errors
// mode is the same afterwards as before.
CString FormatBlogDate(CString text);
