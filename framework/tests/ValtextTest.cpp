#include "Valtext.h"
#include "String.h"

#include <gtest/gtest.h>

namespace {

// Callers join a key path and a key name without a separator; these are the
// registry keys that result.
TEST(ValtextTest, JoinedKeysAreTheServersKeys) {
    EXPECT_EQ(CString(HKEY_SERVER) + VANTRY_OPTIONS,
              "SOFTWARE\\Morvent Technology, Inc.\\Tavrix\\Server\\VantryOptions");
    EXPECT_EQ(CString(HKEY_SERVER) + HKEY_ZEL_OPTIONS,
              "SOFTWARE\\Morvent Technology, Inc.\\Tavrix\\Server\\ZelOptions");
    EXPECT_EQ(CString(HKEY_SMTPINFO), CString(HKEY_SERVER) + "SMTPInfo");
}

} // namespace
