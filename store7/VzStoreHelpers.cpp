/*
 * Finds and fills fields of a row, stamps the current time and classifies folder styles, with no
 * state kept between calls. Writing a value first looks the field up by display name and creates
 * one only when that search fails, so a second write to the same name updates the first field. The
 * other two functions stand apart and work only on their arguments, the clock and a constant
 * table.
 */
#include "VzStoreHelpers.h"

#include "QzDatetime.h"
#include "SystemTime.h"
#include "VzField.h"

int FindFieldByDisplayName(CObArray& fields, CString displayName, CVzField*& field, int& index) {
    for (int i = 0; i < fields.GetSize(); ++i) {
        auto* candidate = static_cast<CVzField*>(fields[i]);
        // Null entries are passed over but still counted: in a list of null and "A", the search
        // for "A" gives index 1.
        if (candidate != nullptr && candidate->GetDisplayName() == displayName) {
            field = candidate;
            index = i;
            return 1;
        }
    }
    return 0;
}

void SetFieldValueOrAdd(CObArray& fields, CString displayName, CString typeName,
                        const CString& value) {
    CVzField* field = nullptr;
    int index = 0;
    if (FindFieldByDisplayName(fields, displayName, field, index) == 1) {
        field->SetFieldValue(value);
        field->SetFieldType(typeName);
        return;
    }
    auto* added = new CVzField();
    added->SetDisplayName(displayName);
    added->SetInternalName(displayName);
    added->SetFieldType(typeName);
    added->SetFieldValue(value);
    added->RequiredFlag = 0;
    fields.Add(added);
}

void SetDatetimeToNow(QzDatetime* value) {
    if (value == nullptr) {
        return;
    }
    SYSTEMTIME now{};
    // One clock reading serves both parts, so date and time stay consistent across midnight.
    GetLocalTime(&now);
    value->SetDate(now.wMonth, now.wDay, now.wYear);
    // A leap second would be refused as a time part.
    const int second = now.wSecond > 59 ? 59 : now.wSecond;
    value->SetTime(now.wHour, now.wMinute, second, 0);
}

VzFolderType GetFolderTypeFromStyle(CString style) {
    struct StyleType {
        const char* style;
        VzFolderType type;
    };
    static const StyleType kStyles[] = {
        {"1", VZ_FOLDER_STANDARD_LIST},
        {"3", VZ_FOLDER_HEAD_OR_SLIDE_3},
        {"4", VZ_FOLDER_HEAD_OR_SLIDE_4},
        {"5", VZ_FOLDER_RESPONSE_LIST},
        {"7", VZ_FOLDER_ORDERED_LIST},
        {"h_Calendar", VZ_FOLDER_CALENDAR},
        {"h_Task", VZ_FOLDER_TASK},
        {"h_Index", VZ_FOLDER_INDEX},
        {"h_Members", VZ_FOLDER_HEAD_OR_SLIDE_3},
        {"h_Tailor", VZ_FOLDER_HEAD_OR_SLIDE_3},
    };
    // Several styles share a kind: "3", "h_Members" and "h_Tailor" all give
    // VZ_FOLDER_HEAD_OR_SLIDE_3. A style such as "2" matches no entry and reaches the return below
    // the loop.
    for (const StyleType& entry : kStyles) {
        if (style == entry.style) {
            return entry.type;
        }
    }
    return VZ_FOLDER_STANDARD_LIST;
}
