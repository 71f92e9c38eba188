/*
 * Reads the password from the process environment anew on each call.
 */
#include "VXDataSourceDef.h"

#include <cstdlib>

CVXDataSourceDef::~CVXDataSourceDef() = default;

CString CVXDataSourceDef::GetPassword() const {
    if (PasswordEnv.IsEmpty()) {
        return CString();
    }
    return CString(std::getenv(PasswordEnv));
}
