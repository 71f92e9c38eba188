// The helpers both stores share: field look-up and update by display name,
// and the current local time.

#include <gtest/gtest.h>

#include "ObArray.h"
#include "QzDatetime.h"
#include "SystemTime.h"
#include "VzField.h"
#include "VzStoreHelpers.h"

namespace {

// Checks the helpers that find or set a field by display name in a CObArray, and the one that
// stores the current time. The fixture fills the array with three fields, the first and last both
// named Title, so that a search has a duplicate to choose from. SetFieldValueOrAdd may append to
// the array, and TearDown frees whatever it holds by then.
class FieldListTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"Title", "Body", "Title"}) {
            auto* field = new CVzField();
            field->SetDisplayName(name);
            // The prefix keeps internal and display names apart, so a match on the wrong one would
            // show.
            field->SetInternalName(CString("i_") + name);
            field->SetFieldType("h_TextInput");
            m_fields.Add(field);
        }
    }
    void TearDown() override {
        for (int i = 0; i < m_fields.GetSize(); ++i) {
            delete m_fields[i];
        }
    }
    CObArray m_fields; // owns its fields
};

TEST_F(FieldListTest, FindTakesTheFirstExactMatch) {
    CVzField* field = nullptr;
    int index = -1;
    EXPECT_EQ(FindFieldByDisplayName(m_fields, "Title", field, index), 1);
    EXPECT_EQ(field, m_fields[0]);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(FindFieldByDisplayName(m_fields, "Body", field, index), 1);
    EXPECT_EQ(index, 1);
    // Unlike CVzForm::GetFieldByInternalName, a miss leaves both output arguments as they were, so
    // callers must test the result and not the pointer.
    CVzField* untouched = field;
    EXPECT_EQ(FindFieldByDisplayName(m_fields, "title", field, index), 0);
    EXPECT_EQ(field, untouched);
    EXPECT_EQ(index, 1);
}

TEST_F(FieldListTest, SetValueOrAddChangesTheFieldOrAppendsOne) {
    // An existing field gets the new value and type but keeps its internal name; an appended one,
    // like PageBody below, takes the display name for both.
    SetFieldValueOrAdd(m_fields, "Body", "h_RichText", "<p>x</p>");
    ASSERT_EQ(m_fields.GetSize(), 3);
    auto* body = static_cast<CVzField*>(m_fields[1]);
    EXPECT_STREQ(body->GetFieldValue(), "<p>x</p>");
    EXPECT_STREQ(body->GetFieldType(), "h_RichText");
    EXPECT_EQ(body->VzFieldType, VZ_FIELD_RICHTEXT);
    EXPECT_STREQ(body->GetInternalName(), "i_Body");

    SetFieldValueOrAdd(m_fields, "PageBody", "h_TextInput", "comment");
    ASSERT_EQ(m_fields.GetSize(), 4);
    auto* added = static_cast<CVzField*>(m_fields[3]);
    EXPECT_STREQ(added->GetDisplayName(), "PageBody");
    EXPECT_STREQ(added->GetInternalName(), "PageBody");
    EXPECT_STREQ(added->GetFieldValue(), "comment");
    EXPECT_EQ(added->VzFieldType, VZ_FIELD_TEXTINPUT);
    EXPECT_EQ(added->RequiredFlag, 0);

    SetFieldValueOrAdd(m_fields, "Empty", "h_TextInput", nullptr);
    EXPECT_STREQ(static_cast<CVzField*>(m_fields[4])->GetFieldValue(), "");
}

// A version's content is binary: set on a field of the list or on an
// appended one, it passes whole, NUL and high bytes included.
TEST_F(FieldListTest, ValueHoldingNulPassesWhole) {
    const CString content("<p>a\0b\x80\xFF</p>", 12);
    for (const char* name : {"Body", "PageBody"}) {
        SCOPED_TRACE(name);
        SetFieldValueOrAdd(m_fields, name, "h_RichText", content);
        CVzField* field = nullptr;
        int index = -1;
        ASSERT_EQ(FindFieldByDisplayName(m_fields, name, field, index), 1);
        EXPECT_EQ(field->GetFieldValue().GetLength(), 12);
        EXPECT_TRUE(field->GetFieldValue() == content);
    }
}

TEST(DatetimeTest, NowIsTheLocalDateAndTimeWithoutHundredths) {
    SYSTEMTIME before{};
    GetLocalTime(&before);
    QzDatetime value;
    SetDatetimeToNow(&value);
    ASSERT_TRUE(value.HasDate());
    ASSERT_TRUE(value.HasTime());
    // hundredths starts at -1, so the 0 expected below must have been written by GetTime.
    int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0, hundredths = -1;
    ASSERT_EQ(value.GetDate(&month, &day, &year), 0u);
    ASSERT_EQ(value.GetTime(&hour, &minute, &second, &hundredths), 0u);
    EXPECT_EQ(hundredths, 0);
    // The clock may pass into a new year between the two readings, so just a lower bound is asked.
    EXPECT_GE(year, before.wYear);
    EXPECT_GE(month, 1);
    EXPECT_LE(month, 12);
    SetDatetimeToNow(nullptr); // refused quietly
}

} // namespace
