/*
 * Checks the reference count and parent link of CVXObject, and the code and text held by
 * CVXErrorInfo. The objects live on the stack, so neither counting nor linking may delete them.
 */
#include "VXObject.h"
#include "VXErrorInfo.h"

#include <gtest/gtest.h>

namespace {

TEST(VXObjectTest, ReleaseCountsDownToZeroAndNeverDeletes) {
    CVXObject object; // on the stack: a delete by Release would be caught
    EXPECT_EQ(object.Addref(), 1);
    EXPECT_EQ(object.Addref(), 2);
    EXPECT_EQ(object.Release(), 1);
    EXPECT_EQ(object.Release(), 0);
    // Releasing at zero stays at zero instead of going to -1, which is why the next Addref gives
    // 1.
    EXPECT_EQ(object.Release(), 0);
    EXPECT_EQ(object.Addref(), 1);
}

TEST(VXObjectTest, ParentIsALinkOnly) {
    CVXObject parent;
    CVXObject child;
    EXPECT_EQ(child.GetParent(), nullptr);
    child.SetParent(&parent);
    EXPECT_EQ(child.GetParent(), &parent);
    child.SetParent(nullptr);
    EXPECT_EQ(child.GetParent(), nullptr);
}

TEST(VXErrorInfoTest, KeepsCodeAndTextUntilSetAgain) {
    CVXErrorInfo info;
    EXPECT_EQ(info.GetNativeErrorCode(), 0);
    EXPECT_TRUE(info.GetNativeErrorText().IsEmpty());
    info.SetNativeErrorCode(0x202);
    info.SetNativeErrorText("[Tessaly/Vantry, Session]no server");
    EXPECT_EQ(info.GetNativeErrorCode(), 0x202);
    EXPECT_EQ(info.GetNativeErrorText(), "[Tessaly/Vantry, Session]no server");
    // A null text is accepted and empties the stored one.
    info.SetNativeErrorText(nullptr);
    EXPECT_TRUE(info.GetNativeErrorText().IsEmpty());
}

} // namespace
