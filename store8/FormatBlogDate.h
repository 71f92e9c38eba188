#pragma once

#include "String.h"

// A blog entry's date as the place server reads and the store serves it:
// "MM/DD/YYYY hh:mm AM" or "... PM", the hour 00 to 11 (noon is "00:00 PM").
//
// Takes that form itself (an hour of 12 read as usual: "12:30 AM" is
// "00:30 AM") and the ISO forms "YYYY-MM-DD", optionally followed by a blank
// or "T" and "hh:mm", "hh:mm:ss" or "hh:mm:ss.fff" (seconds and their
// fraction are not kept). The empty text stays empty. 1 with the blog date
// in `formatted`; 0 for any other text or an impossible date or time
// (`formatted` untouched). The form a text comes back in is its own fixed
// point: formatting it again gives the same text.
int FormatBlogDate(const CString& text, CString& formatted);
