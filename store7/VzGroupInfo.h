#pragma once

#include "String.h"
#include "StringArray.h"

// One group of a place as its contacts database describes it. A plain
// record: the place owns its records, the access-control folder only points
// to them.
class VzGroupInfo {
public:
    VzGroupInfo();
    ~VzGroupInfo();
    VzGroupInfo(const VzGroupInfo&) = delete;
    VzGroupInfo& operator=(const VzGroupInfo&) = delete;

    CString Name;             // h_Name
    CString SystemName;       // h_SystemName
    CString Description;      // h_Description
    CStringArray MemberNames; // the values of h_Members in order
    int MemberCount;
};
