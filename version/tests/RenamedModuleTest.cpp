/*
 * Checks the fallback when the version library is loaded under another file name: its look-ups
 * then reach the running program's strings.
 */
#include "StringTable.h"
#include "tvXVersionInfo.h"

#include <gtest/gtest.h>

namespace {

// This program's own strings: a version, and none of the other ids.
const AfxStringEntry kProgramStrings[] = {{1, "9.9"}};
AFX_STRING_TABLE(kProgramStrings);

TEST(RenamedVersionLibrary, StringsComeFromTheProgram) {
    // The result depends on this: under its usual name the library would find its own table.
    ASSERT_EQ(GetModuleHandle("libtvxversion.so"), nullptr);
    ASSERT_NE(GetModuleHandle("libtvxversion-renamed.so"), nullptr);

    const tvXVersionInfo plain;
    const tvXVersionInfo krb(PRODUCT_SKU_KRB, PRODUCT_NAME_DEFAULT);
    for (const tvXVersionInfo* info : {&plain, &krb}) {
        EXPECT_EQ(info->GettvXVersion(), "9.9");
        EXPECT_EQ(info->GettvXBuildNumber(), "");
        // The dot is added even when the build number is empty: "9.9" + "." + "".
        EXPECT_EQ(info->GettvXVersionString(), "9.9.");
        EXPECT_EQ(info->GetProductName(), "");
        EXPECT_EQ(info->GetSKU(), "");
        EXPECT_EQ(info->GetDraftsmithName(), "");
        EXPECT_EQ(info->GetHostwardenName(), "");
    }
}

} // namespace
