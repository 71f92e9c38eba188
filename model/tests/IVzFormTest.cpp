/*
 * Checks how a form finds its fields by display name. There are two look-ups with different rules:
 * GetField depends on the field count, which BuildFieldCollection sets, and nulls its result on a
 * miss, while GetVzFieldInternalName ignores the count and leaves its result alone on a miss. The
 * fixture's list has a gap and a duplicate name to try both.
 */
#include <gtest/gtest.h>

#include "ModelDoubles.h"

namespace {

// A form holding "Subject" (h_Subject), a null entry, "Body" and a second
// "Subject" (h_Second), its fields not yet counted.
class IVzFormTest : public ::testing::Test {
protected:
    IVzFormTest()
        : m_form("Page", nullptr) {
        // The returned pointers are kept so that tests can check which field was found; the second
        // "Subject" needs none, since it must not be found.
        m_subject = m_form.AddField("Subject", "h_Subject");
        m_form.AddNull();
        m_body = m_form.AddField("Body", "h_Body");
        m_form.AddField("Subject", "h_Second");
    }

    TestForm m_form;
    CVzField* m_subject = nullptr;
    CVzField* m_body = nullptr;
};

TEST_F(IVzFormTest, NewFormHasNoFieldsNoFlagsAndTheGivenFolder) {
    TestSession session(VZ_TESSALY, "", "", "");
    TestFolder folder(&session, "Library", nullptr);
    TestForm bare("Page", nullptr);
    EXPECT_EQ(bare.GetTotalFields(), 0u);
    EXPECT_EQ(bare.ParentFolder, nullptr);
    for (int flag : {bare.MembersFormFlag, bare.GroupsFormFlag, bare.ACLFormFlag,
                     bare.BlogEntryFlag, bare.WikiPageFlag, bare.ImageFlag, bare.BlogCommentFlag}) {
        EXPECT_EQ(flag, 0);
    }
    EXPECT_EQ(bare.IsReadOnlyForm(), 0);

    // A minimal form that inherits the base constructor, which lets the test pass a folder and a
    // parent name directly.
    class FolderForm : public IVzForm {
    public:
        using IVzForm::IVzForm;
        int BuildFieldCollection() override { return 1; }
    } inFolder("Page", "h_Page", "Place", &folder);
    EXPECT_EQ(inFolder.ParentFolder, &folder);
    EXPECT_EQ(inFolder.GetParentName(), "Place");
    EXPECT_EQ(inFolder.GetServerName(), "");
}

// The fields are in the list already, yet the look-up fails until they have been counted; the
// pointer is still reset to null.
TEST_F(IVzFormTest, GetFieldSearchesNothingWhileTheCountIsZero) {
    CVzField* field = m_body;
    EXPECT_EQ(m_form.GetField("Subject", field), 0);
    EXPECT_EQ(field, nullptr);
}

TEST_F(IVzFormTest, GetFieldTakesTheFirstExactDisplayName) {
    // Sets the count; without this step each row below would be a miss.
    ASSERT_EQ(m_form.BuildFieldCollection(), 1);
    struct Case {
        const char* name;
        int found;
        CVzField* field;
    } cases[] = {
        {"Subject", 1, m_subject},                            // the first of two, past nothing
        {"Body", 1, m_body},                                  // past the null entry
        {"subject", 0, nullptr},                              // exact case
        {"Subject ", 0, nullptr},  {"h_Subject", 0, nullptr}, // display names only
        {"", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts on a real field, so the rows that expect null prove that a miss overwrites it.
        CVzField* field = m_body;
        EXPECT_EQ(m_form.GetField(c.name, field), c.found);
        EXPECT_EQ(field, c.field);
    }
}

TEST_F(IVzFormTest, InternalNameLookUpWalksTheWholeListWhateverTheCount) {
    // Count still 0: this look-up does not care.
    struct Case {
        const char* name;
        int found;
        const char* internalName;
    } cases[] = {
        {"Subject", 1, "h_Subject"},
        {"Body", 1, "h_Body"},
        {"BODY", 0, "untouched"},
        {"Nothing", 0, "untouched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A miss must keep this text, so callers have to go by the return value and not by an
        // empty name.
        CString internalName("untouched");
        EXPECT_EQ(m_form.GetVzFieldInternalName(c.name, internalName), c.found);
        EXPECT_EQ(internalName, c.internalName);
    }
}

} // namespace
