#pragma once

#include "Object.h"
#include "String.h"
#include "VXTypes.h"

// One data-source definition of the system catalogue: how to connect to a
// destination data source. The password is never kept here: PasswordEnv
// names the environment variable that holds it, read at each GetPassword.
class CVXDataSourceDef : public CObject {
public:
    CVXDataSourceDef() = default;
    ~CVXDataSourceDef() override;

    // The value of the PasswordEnv variable; empty when none is named or set.
    CString GetPassword() const;

    CString Name;
    CString SecondDatabaseString;
    CString DatabasePath;
    CString ServerName;
    CString UserName;
    CString PasswordEnv;
    VXConnectionType ConnectionType = static_cast<VXConnectionType>(0);
    VXODBCType BackEndType = static_cast<VXODBCType>(0);
};
