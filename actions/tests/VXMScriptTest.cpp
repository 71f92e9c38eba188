#include "VXMScript.h"
#include "ActionFixture.h"
#include "VXAttach.h"

#include <cstring>
#include <memory>
#include <ostream>

namespace {

// Statements and expressions that read the same in both languages, and the
// ones that do not.
struct Language {
    VXScriptType type;
    const char* name;
    const char* equalsOpen; // expression: Status is "Open"
    const char* badSyntax;  // statements that do not parse
    std::string evaluation; // the evaluation step's message
};

const Language kLanguages[] = {
    {VX_SCRIPT_VBSCRIPT, "VBScript", "Status = \"Open\"", "If Then",
     "ERROR Problem encountered during VBScript evaluation"},
    {VX_SCRIPT_JAVASCRIPT, "JavaScript", "Status == \"Open\"", "var = ;",
     "ERROR Problem encountered during JavaScript evaluation"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Language. Without it a failing case would show its parameter as raw bytes.
void PrintTo(const Language& language, std::ostream* out) {
    *out << language.name;
}

class ScriptTest : public ActionTest, public ::testing::WithParamInterface<Language> {
protected:
    int Run(const char* script, VXInOut direction = VX_INOUT_ANY, int expression = 0) {
        // Cleared before each run, so a nonzero value afterwards comes from this run and not from
        // an earlier one.
        result = 0;
        return m_script.ExecuteScript(m_fields, script, direction, expression, result,
                                      GetParam().type);
    }

    CVXMScript m_script;
    int result = 0;
};

// Both languages read Due-Date as Due minus Date, so the item name can't serve as a variable. Both
// fields carry that name, but only the one with a script name receives the assignment.
TEST_P(ScriptTest, HyphenatedNameIsAVariableOnlyUnderAScriptName) {
    TestField& plain = Add(TestField("Due-Date", "old"));
    TestField& named = Add(TestField("Due-Date", "old"));
    named.info.m_scriptName = "DueDate";
    ASSERT_EQ(Run("DueDate = \"new\""), 0) << m_script.GetNativeErrorText().GetString();
    EXPECT_EQ(plain.Text(), "old");
    EXPECT_EQ(named.Text(), "new");
    // The indicator follows the new value: "new" has 3 characters.
    EXPECT_EQ(named.indicator, 3);
}

// Under the input filter, a field marked as a returned value is left out just like an output
// field. Assigning to a name that is left out is still no script error, as both languages create
// the variable on first assignment, so the run returns 0.
TEST_P(ScriptTest, InputFilterLeavesOutputFieldsAlone) {
    TestField& in = Add(TestField("InField", "old", VX_INOUT_INPUT));
    TestField& any = Add(TestField("AnyField", "old", VX_INOUT_ANY));
    TestField& out = Add(TestField("OutField", "old", VX_INOUT_OUTPUT));
    TestField& returned = Add(TestField("Returned", "old"));
    returned.info.m_returnedValue = 1;
    ASSERT_EQ(Run("InField = \"new\"\nAnyField = \"new\"\nOutField = \"new\"\nReturned = \"new\"",
                  VX_INOUT_INPUT),
              0)
        << m_script.GetNativeErrorText().GetString();
    EXPECT_EQ(in.Text(), "new");
    EXPECT_EQ(any.Text(), "new");
    EXPECT_EQ(out.Text(), "old");
    EXPECT_EQ(returned.Text(), "old");
}

TEST_P(ScriptTest, ExpressionRunChangesNoField) {
    TestField& status = Add(TestField("Status", "Open"));
    // As a statement, the VBScript text Status = "Open" would assign; as an expression it
    // compares. The flag of 1 selects the second reading.
    ASSERT_EQ(Run(GetParam().equalsOpen, VX_INOUT_ANY, 1), 0);
    EXPECT_NE(result, 0);
    EXPECT_EQ(status.Text(), "Open");
    status.info.m_dataDirection = VX_INOUT_OUTPUT;
    ASSERT_EQ(Run(GetParam().equalsOpen, VX_INOUT_ANY, 1), 0) << "any direction is seen";
    EXPECT_NE(result, 0);
}

TEST_P(ScriptTest, FailedEvaluationLogsEngineTextThenStepMessage) {
    TestField& status = Add(TestField("Status", "Open"));
    EXPECT_EQ(Run(GetParam().badSyntax), -1);
    const auto log = Log();
    // Stops the test here if the count differs, as the lines below index into the log.
    ASSERT_EQ(log.size(), 2u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The prefix has 6 characters, hence the size check that follows.
    EXPECT_EQ(log[0].rfind("ERROR ", 0), 0u);
    EXPECT_GT(log[0].size(), 6u) << "the engine's own text";
    EXPECT_EQ(log[1], GetParam().evaluation);
    // The error text kept by the script object is the step message without its prefix, not the
    // engine's own text.
    EXPECT_EQ(std::string("ERROR ") + m_script.GetNativeErrorText().GetString(), log[1]);
    EXPECT_EQ(status.Text(), "Open");
}

TEST_P(ScriptTest, FailedVariableLogsEngineTextThenStepMessage) {
    Add(TestField("Status", "Open"));
    TestField& odd = Add(TestField("Odd", "x"));
    // The script itself is valid, so the -1 comes from setting up the variables, before any
    // evaluation. The engine text has to mention the offending 99.
    odd.info.m_cType = 99; // no script value has this C type
    EXPECT_EQ(Run("Status = \"Closed\""), -1);
    const auto log = Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("99"), std::string::npos) << log[0];
    EXPECT_EQ(log[1], std::string("ERROR Problem encountered during ") + GetParam().name +
                          " variable initialization");
}

// An insert or update takes the record as the script left it: a field it did
// not assign keeps every byte, and a time it did assign keeps milliseconds.
TEST_P(ScriptTest, ScriptChangesOnlyWhatItAssigns) {
    const TIMESTAMP_STRUCT created{2024, 1, 15, 8, 5, 7, 123456789};
    TestField& title = Add(TestField("Title", "old"));
    TestField& made = Add(TestField("Created", created));
    TestField& due = Add(TestField("Due", created));
    const bool vb = GetParam().type == VX_SCRIPT_VBSCRIPT;
    ASSERT_EQ(Run(vb ? "Title = \"new\": Due = Due + 2"
                     : "Title = \"new\"; Due = new Date(2024, 0, 17, 8, 5, 7, 123);"),
              0)
        << m_script.GetNativeErrorText().GetString();
    EXPECT_EQ(title.Text(), "new");
    EXPECT_EQ(std::memcmp(made.buffer, &created, sizeof created), 0) << "not assigned";
    TIMESTAMP_STRUCT moved{};
    std::memcpy(&moved, due.buffer, sizeof moved);
    EXPECT_EQ(moved.day, 17);
    EXPECT_EQ(moved.second, 7);
    EXPECT_EQ(moved.fraction, 123000000u);
}

// A read that fails leaves every field as it was, also those read before.
TEST_P(ScriptTest, FailedReadBackChangesNoField) {
    TestField& text = Add(TestField("Title", "old"));
    // Title comes first and its new value converts without trouble; Count then fails. Title keeps
    // "old" only if all values are read before the first one is written.
    TestField& number = Add(TestField("Count", 5));
    EXPECT_EQ(Run("Title = \"new\"\nCount = \"not a number\""), -1);
    EXPECT_EQ(text.Text(), "old");
    EXPECT_EQ(number.number, 5);
    const auto log = Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), std::string("ERROR Problem encountered during ") + GetParam().name +
                              " variable retrieval");
}

TEST_P(ScriptTest, ReflexiveScriptSeesSideNamesAndAnswersTheDeleteFlag) {
    TestField& applied = Add(TestField("Title", "applied"));
    CPtrArray triggering;
    TestField trigger("Title", "trigger");
    // This field doesn't go through Add, so its descriptor is pointed at its own buffer and
    // indicator by hand. The array holds just the descriptor's address, so trigger has to outlive
    // both calls.
    trigger.info.m_data = trigger.buffer;
    trigger.info.m_lengthOrIndicator = &trigger.indicator;
    trigger.info.m_firstSideName = "OldTitle";
    trigger.info.m_secondSideName = "NewTitle";
    triggering.Add(&trigger.info);

    // Neither 0 nor 1, so the later check for 0 proves that the call wrote the flag.
    int flag = -5;
    // Side 1 exposes the triggering field as OldTitle, side 2 below as NewTitle. The applied field
    // keeps its plain name Title, so the script can tell the two apart although both descriptors
    // are named Title.
    ASSERT_EQ(m_script.ExecuteReflexiveScript(triggering, m_fields, 1, "Title = OldTitle",
                                              VX_INOUT_ANY, 0, flag, GetParam().type),
              0)
        << m_script.GetNativeErrorText().GetString();
    EXPECT_EQ(applied.Text(), "trigger");
    EXPECT_EQ(flag, 0) << "VX_DELETE never set";
    EXPECT_EQ(trigger.info.m_scriptName, "") << "the script name is the descriptor's own again";

    // Empties the target, so that "trigger" left by the first run can't satisfy the check after
    // the second.
    applied.buffer[0] = '\0';
    ASSERT_EQ(m_script.ExecuteReflexiveScript(triggering, m_fields, 2,
                                              "VX_DELETE = 1\nTitle = NewTitle", VX_INOUT_ANY, 0,
                                              flag, GetParam().type),
              0)
        << m_script.GetNativeErrorText().GetString();
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(applied.Text(), "trigger");
    EXPECT_EQ(trigger.Text(), "trigger");
}

// The generator supplies the last part of each test name, as in
// Languages/ScriptTest.ExpressionRunChangesNoField/VBScript. GoogleTest requires these parts to be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Languages, ScriptTest, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(info.param.name); });

// Attachment scripts in JavaScript, whose arrays grow and shrink freely.
class AttachmentScriptTest : public ActionTest {
protected:
    // One virtual and one ordinary attachment, one path with backslashes and one with slashes.
    // Both start as "old name", so a changed name shows that a script run has rebuilt the entry.
    AttachmentScriptTest() {
        Add(TestField("Status", "Open"));
        AddAttachment("C:\\files\\a.txt", 1);
        AddAttachment("/srv/files/b.bin", 0);
    }
    // CObArray doesn't delete the objects it points to, so whatever a script run leaves in the
    // list is freed here.
    ~AttachmentScriptTest() override {
        for (int i = 0; i < m_attachments.GetSize(); ++i) {
            delete m_attachments[i];
        }
    }
    void AddAttachment(const char* path, int isVirtual) {
        auto attachment = std::make_unique<CVXAttach>(VX_ATTACH_FILE);
        attachment->PutAttachName("old name");
        attachment->PutAttachPath(path);
        attachment->SetVirtualFlag(isVirtual);
        m_attachments.Add(attachment.release());
    }
    int Run(const char* script, VXScriptType type = VX_SCRIPT_JAVASCRIPT) {
        int result = 1;
        return m_script.ExecuteAttachmentScript(m_fields, m_attachments, script, VX_INOUT_ANY, 0,
                                                result, type);
    }
    // The index must be within the list, which is why the tests assert the size before calling
    // this.
    const CVXAttach& At(int index) const {
        return *static_cast<const CVXAttach*>(m_attachments[index]);
    }

    CVXMScript m_script;
    CObArray m_attachments; // owns its attachments
};

TEST_F(AttachmentScriptTest, EmptiedArrayRemovesEveryAttachment) {
    ASSERT_EQ(Run("VX_Attachments = []; VX_AttachmentType = [];"), 0)
        << m_script.GetNativeErrorText().GetString();
    EXPECT_EQ(m_attachments.GetSize(), 0);
}

TEST_F(AttachmentScriptTest, AppendedPathIsNamedByItsLastComponent) {
    // C++ halves the four backslashes and JavaScript halves them again, so the path is dir\file
    // with a single separator.
    ASSERT_EQ(Run("VX_Attachments.push('dir\\\\file'); VX_AttachmentType.push(0);"), 0)
        << m_script.GetNativeErrorText().GetString();
    ASSERT_EQ(m_attachments.GetSize(), 3);
    // Existing entries are renamed from their paths too: "old name" has become "a.txt".
    EXPECT_STREQ(At(0).GetAttachName(), "a.txt");
    EXPECT_STREQ(At(0).GetAttachPath(), "C:\\files\\a.txt");
    EXPECT_EQ(At(0).GetVirtualFlag(), 1);
    EXPECT_STREQ(At(1).GetAttachName(), "b.bin");
    EXPECT_EQ(At(1).GetVirtualFlag(), 0);
    EXPECT_STREQ(At(2).GetAttachName(), "file");
    EXPECT_STREQ(At(2).GetAttachPath(), "dir\\file");
    EXPECT_EQ(At(2).GetAttachType(), VX_ATTACH_FILE);
}

TEST_F(AttachmentScriptTest, ShorterTypeArrayMarksNoneVirtual) {
    // Three paths now stand against two types. The mismatch discards all the types, so even a.txt,
    // virtual before the run, ends with flag 0.
    ASSERT_EQ(Run("VX_Attachments.push('plain');"), 0);
    ASSERT_EQ(m_attachments.GetSize(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(At(i).GetVirtualFlag(), 0) << i;
    }
    EXPECT_STREQ(At(2).GetAttachName(), "plain");
}

TEST_F(AttachmentScriptTest, VBScriptCanGrowTheArray) {
    // ReDim raises the upper bound by one and the next statement fills the new last slot. Without
    // Preserve the existing paths would be lost.
    ASSERT_EQ(Run("ReDim Preserve VX_Attachments(UBound(VX_Attachments) + 1)\n"
                  "VX_Attachments(UBound(VX_Attachments)) = \"x\\y.doc\"",
                  VX_SCRIPT_VBSCRIPT),
              0)
        << m_script.GetNativeErrorText().GetString();
    ASSERT_EQ(m_attachments.GetSize(), 3);
    EXPECT_STREQ(At(2).GetAttachName(), "y.doc");
    EXPECT_EQ(At(0).GetVirtualFlag(), 0) << "the type array is shorter now";
}

TEST_F(AttachmentScriptTest, FailedScriptKeepsTheList) {
    EXPECT_EQ(Run("VX_Attachments = [; "), -1);
    ASSERT_EQ(m_attachments.GetSize(), 2);
    // A successful run would have renamed this entry to "a.txt", so the old name shows that
    // nothing was copied back.
    EXPECT_STREQ(At(0).GetAttachName(), "old name");
    EXPECT_EQ(Log().back(), "ERROR Problem encountered during JavaScript evaluation");
}

TEST_F(ActionTest, EngineThatCannotStartLogsTheEngineStep) {
    Add(TestField("Status", "Open"));
    CVXMScript script;
    int result = 0;
    // Type 7 matches neither script language, so the run fails before evaluating anything. The
    // step message names VBScript for such a value.
    EXPECT_EQ(script.ExecuteScript(m_fields, "x = 1", VX_INOUT_ANY, 0, result,
                                   static_cast<VXScriptType>(7)),
              -1);
    const auto log = Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "ERROR Problem encountered during VBScript engine initialization");
}

} // namespace
