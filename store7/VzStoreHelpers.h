#pragma once

#include "ObArray.h"
#include "String.h"
#include "VzFolderType.h"

class CVzField;
class QzDatetime;

// Helpers that both place stores compile against.

// 1 with the first field of `fields` displayed exactly as `displayName` in
// `field` and its position in `index`; 0 with both untouched.
int FindFieldByDisplayName(CObArray& fields, CString displayName, CVzField*& field, int& index);

// Gives the field displayed as `displayName` the value and type name; without
// such a field appends a new one (display and internal name `displayName`,
// not required), which `fields` then owns. The value passes whole by its
// length: a version's content is binary and may hold NUL bytes.
void SetFieldValueOrAdd(CObArray& fields, CString displayName, CString typeName,
                        const CString& value);

// The current local date and time, hundredths 0.
void SetDatetimeToNow(QzDatetime* value);

// The folder kind of a folder document's style (exact comparisons); every
// other style, the empty one too, is a standard list.
VzFolderType GetFolderTypeFromStyle(CString style);
