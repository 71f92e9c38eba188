/*
 * Checks the strings that tvXVersionInfo loads for each way of constructing it, how version and
 * build are joined, and that construction leaves the caller's resource module alone. This program
 * registers no strings, so the values must come from the library's own table.
 */
#include "tvXVersionInfo.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct ConstructorCase {
    const char* name;
    // When true, the edition in sku is not used.
    bool defaultConstructor;
    int sku; // for the two-argument constructor
    const char* expectedSku;
    const char* expectedProductName;
};

class VersionInfoConstructorTest : public testing::TestWithParam<ConstructorCase> {};

// Product name and edition code vary by case; the other strings must be the same for all of them.
TEST_P(VersionInfoConstructorTest, LoadsTheStringsOfItsEdition) {
    const ConstructorCase& c = GetParam();
    const auto info = c.defaultConstructor
                          ? std::make_unique<tvXVersionInfo>()
                          : std::make_unique<tvXVersionInfo>(static_cast<ProductSKU>(c.sku),
                                                             PRODUCT_NAME_DEFAULT);
    EXPECT_EQ(info->GetSKU(), c.expectedSku);
    EXPECT_EQ(info->GetProductName(), c.expectedProductName);
    EXPECT_EQ(info->GettvXVersion(), "1.0");
    EXPECT_EQ(info->GettvXBuildNumber(), "117a");
    EXPECT_EQ(info->GetDraftsmithName(), "Tavrix Draftsmith");
    EXPECT_EQ(info->GetHostwardenName(), "Tavrix Hostwarden");
}

// The default constructor leaves the edition code empty yet gives the full product name. The value
// 5 differs from PRODUCT_SKU_KRB and so takes the same strings as PRODUCT_SKU_OWN.
INSTANTIATE_TEST_SUITE_P(
    tvXVersionInfo, VersionInfoConstructorTest,
    testing::Values(ConstructorCase{"Default", true, 0, "", "Tavrix Integration Server"},
                    ConstructorCase{"KrbEdition", false, PRODUCT_SKU_KRB, "TVX-KRB",
                                    "Tavrix Integration Server"},
                    ConstructorCase{"OwnEdition", false, PRODUCT_SKU_OWN, "TVX", "Tavrix"},
                    ConstructorCase{"UnknownEditionIsOwn", false, 5, "TVX", "Tavrix"}),
    [](const testing::TestParamInfo<ConstructorCase>& info) { return info.param.name; });

TEST(VersionInfoTest, BothVersionStringsJoinVersionAndBuild) {
    const tvXVersionInfo info;
    EXPECT_EQ(info.GettvXVersionString(), "1.0.117a");
    EXPECT_EQ(info.GetProductVersion(), "1.0.117a");
}

TEST(VersionInfoTest, CallersResourceModuleIsLeftAsItWas) {
    const HINSTANCE before = AfxGetResourceHandle();
    const tvXVersionInfo first;
    const tvXVersionInfo second(PRODUCT_SKU_KRB, PRODUCT_NAME_DEFAULT);
    EXPECT_EQ(AfxGetResourceHandle(), before);
    // This program has no strings of its own.
    CString text("x");
    // Id 1 is the version in the library's table, so the load would succeed if the library were
    // still the resource module.
    EXPECT_FALSE(text.LoadString(1));
}

} // namespace
