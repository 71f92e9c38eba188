#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "FormulaTestSupport.h"
#include "OldFormatFile.h"
#include "QzDatetimes.h"
#include "QzFormulaSearch.h"
#include "QzItemCodec.h"
#include "QzStore.h"

namespace {

// A database file in a scratch directory with pages, responses and folders
// named by letters; every page carries what the stores write on pages.
class FormulaSearchTest : public FormulaSettingsTest {
protected:
    void SetUp() override {
        FormulaSettingsTest::SetUp();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "qzformula-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        QzDatabaseInfo info;
        info.title = "Alpha Place";
        ASSERT_EQ(QzStore::Create(m_dir + "/main.qdb", info, m_store), 0u);
    }
    void TearDown() override {
        m_store.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
        FormulaSettingsTest::TearDown();
    }

    // A note (not yet saved) with text items; a response when `parent` is given.
    QzNoteData Make(const std::string& name, const std::map<std::string, std::string>& texts,
                    const std::string& parent = "") {
        QzNoteData note;
        UNIVERSALNOTEID_tag id;
        id.File[0] = 0xF11E;
        id.Note[0] = static_cast<DWORD>(m_unids.size() + 1);
        note.unid = QzUniversalID(id);
        m_unids[name] = note.unid;
        for (const auto& [item, value] : texts) {
            WORD type = 0;
            std::string bytes;
            QzItemCodec::EncodeText(QzText(value.c_str()), type, bytes);
            note.items.push_back(QzNoteItem{item, type, QZ_ITEM_SUMMARY, bytes});
        }
        if (!parent.empty()) {
            std::string refs;
            QzItemCodec::EncodeNoteRefs({m_unids.at(parent)}, refs);
            note.items.push_back(QzNoteItem{"$REF", QZ_TYPE_NOTEREF_LIST, 0, refs});
        }
        return note;
    }

    void Save(const std::string& name, QzNoteData note) {
        ASSERT_EQ(m_store->SaveNote(note), 0u);
        m_names[note.noteId] = name;
    }

    // A page of the stores: h_Type "0", its form and folder, empty system name.
    void Page(const std::string& name, const std::string& form, const std::string& folder,
              const std::string& parent = "") {
        Save(name, Make(name,
                        {{"Form", "h_PageUI"},
                         {"h_Type", "0"},
                         {"h_Form", form},
                         {"h_FolderUNID", parent.empty() ? folder : ""},
                         {"h_SystemName", ""}},
                        parent));
    }

    // The names of the notes found, in the order returned (by `store`, or
    // by the fixture's).
    std::string Search(const std::string& formula, WORD classMask = QZ_NOTE_CLASS_DOCUMENT,
                       QzStore* store = nullptr) {
        QzFormulaError error;
        auto program = QzFormulaProgram::Compile(formula, error);
        if (!program) {
            return "compile " + std::to_string(error.status);
        }
        std::vector<DWORD> ids;
        QzFormulaContext context;
        context.database = &m_database;
        const QzStatus status = QzFormulaSearch::Run(store != nullptr ? *store : *m_store, program,
                                                     classMask, context, ids);
        if (status != 0) {
            return "error " + std::to_string(status);
        }
        std::string names;
        for (DWORD id : ids) {
            names += (names.empty() ? "" : " ") + m_names[id];
        }
        return names;
    }

    // The note set of the @AllDescendants cases: pages P (form I, folder U),
    // Q (form I, folder V), J (form J, folder U); responses RI (form I) and
    // RK (form K) below P, RRK (form K) below RK, RJ (form I) below J.
    void BuildPages() {
        Page("P", "I", "U");
        Page("Q", "I", "V");
        Page("J", "J", "U");
        Page("RI", "I", "", "P");
        Page("RK", "K", "", "P");
        Page("RRK", "K", "", "RK");
        Page("RJ", "I", "", "J");
    }

    std::string m_dir;
    std::unique_ptr<QzStore> m_store;
    std::map<std::string, QzUniversalID> m_unids;
    std::map<DWORD, std::string> m_names;
};

TEST_F(FormulaSearchTest, FormPagesOfOneFolderUseLeftToRightPrecedence) {
    BuildPages();
    // ((A | @AllDescendants) & folder U): the form's pages filed in U only.
    EXPECT_EQ(Search(R"((h_Type ="0" & h_Form = "I" | @AllDescendants & h_FolderUNID = "U"))"),
              "P");
    EXPECT_EQ(
        Search(
            R"(SELECT Form ="h_PageUI" & h_Form = "I"| @AllDescendants & h_Type = "0" & h_FolderUNID = "U")"),
        "P");
    // Responses are found through an empty folder id: RI and RJ by their form;
    // RK is of another form and its parent P is not selected by this formula.
    EXPECT_EQ(Search(R"((h_Type ="0" & h_Form = "I" | @AllDescendants & h_FolderUNID = ""))"),
              "RI RJ");
}

TEST_F(FormulaSearchTest, IndexFolderTakesDescendantsOfAnotherForm) {
    BuildPages();
    // The parent's selection carries down: RK and RRK are of form K.
    EXPECT_EQ(Search(R"((h_Type ="0" & h_Form = "I" | @AllDescendants ))"), "P Q RI RK RRK RJ");
    EXPECT_EQ(Search(R"(SELECT Form ="h_PageUI" & h_Form = "I"| @AllDescendants & h_Type = "0")"),
              "P Q RI RK RRK RJ");
    EXPECT_EQ(Search(R"((h_Type ="0" & h_Form = "J" | @AllDescendants ))"), "J RJ");
    // Without @AllDescendants nothing carries down.
    EXPECT_EQ(Search(R"(h_Type ="0" & h_Form = "K")"), "RK RRK");
}

TEST_F(FormulaSearchTest, ResponsesSavedBeforeTheirParentWaitForIt) {
    // Note ids follow the saves: the responses get lower ids than the page.
    QzNoteData page = Make("P", {{"h_Type", "0"}, {"h_Form", "I"}});
    QzNoteData response = Make("R", {{"h_Type", "0"}, {"h_Form", "K"}}, "P");
    QzNoteData deeper = Make("RR", {{"h_Type", "0"}, {"h_Form", "K"}}, "R");
    Save("RR", deeper);
    Save("R", response);
    Save("P", page);
    // L is never saved: its response is decided with @AllDescendants false.
    QzNoteData lost = Make("L", {{"h_Type", "0"}, {"h_Form", "I"}});
    QzNoteData lostChild = Make("LC", {{"h_Type", "0"}, {"h_Form", "K"}}, "L");
    Save("LC", lostChild);
    EXPECT_EQ(Search(R"((h_Type ="0" & h_Form = "I" | @AllDescendants ))"), "RR R P");
    (void)lost;
}

// Decisions are kept for every note visited; across thousands of notes (the
// table grows several times) each response still finds its parent's.
TEST_F(FormulaSearchTest, DescendantsOfManyPagesFindTheirParentsDecision) {
    constexpr int kPages = 3000;
    std::vector<QzNoteData> notes;
    std::vector<std::string> names;
    std::string expected;
    auto add = [&](const std::string& name, const char* form, bool selected,
                   const std::string& parent) {
        notes.push_back(Make(name, {{"h_Type", "0"}, {"h_Form", form}}, parent));
        names.push_back(name);
        if (selected) {
            expected += (expected.empty() ? "" : " ") + name;
        }
    };
    for (int i = 0; i < kPages; ++i) {
        add("p" + std::to_string(i), i % 3 == 0 ? "I" : "J", i % 3 == 0, "");
    }
    // Responses after all pages, to parents spread over the whole table.
    for (int i = 0; i < kPages; i += 7) {
        add("r" + std::to_string(i), "K", i % 3 == 0, "p" + std::to_string(i));
    }
    ASSERT_EQ(m_store->SaveNotes(notes), 0u);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        m_names[notes[i].noteId] = names[i];
    }
    EXPECT_EQ(Search(R"((h_Type ="0" & h_Form = "I" | @AllDescendants ))"), expected);
}

TEST_F(FormulaSearchTest, ParentCyclesEnd) {
    QzNoteData a = Make("A", {{"h_Form", "K"}});
    QzNoteData b = Make("B", {{"h_Form", "K"}}, "A");
    std::string refs;
    QzItemCodec::EncodeNoteRefs({m_unids.at("B")}, refs);
    a.items.push_back(QzNoteItem{"$REF", QZ_TYPE_NOTEREF_LIST, 0, refs});
    Save("A", a);
    Save("B", b);
    EXPECT_EQ(Search(R"(h_Form = "I" | @AllDescendants)"), "");
    EXPECT_EQ(Search(R"(h_Form = "K" | @AllDescendants)"), "A B");
}

TEST_F(FormulaSearchTest, SystemSearchesSelectWhatTheStoresExpect) {
    // Folders: a published top-level folder, one in conflict, one without the
    // can-add item, a sub-folder below the first, and a case twin "A".
    Save("F", Make("F", {{"h_Type", "1"},
                         {"h_CanAddPages", "1"},
                         {"h_IsPublished", "1"},
                         {"h_Ancestry", ""},
                         {"h_Name", "a"}}));
    Save("C", Make("C", {{"h_Type", "1"},
                         {"h_CanAddPages", "1"},
                         {"h_IsPublished", "1"},
                         {"$Conflict", ""},
                         {"h_Name", "a"}}));
    Save("N", Make("N", {{"h_Type", "1"}, {"h_IsPublished", "1"}, {"h_Name", "a"}}));
    const std::string parentKey = m_unids.at("F").GetText();
    Save("S", Make("S", {{"h_Type", "1"},
                         {"h_CanAddPages", "1"},
                         {"h_IsPublished", "1"},
                         {"h_Ancestry", "~" + parentKey},
                         {"h_Name", "b"}}));
    Save("A", Make("A", {{"h_Type", "1"},
                         {"h_CanAddPages", "1"},
                         {"h_IsPublished", "1"},
                         {"h_Ancestry", ""},
                         {"h_Name", "A"}}));
    const std::string blanks(26, ' ');
    EXPECT_EQ(Search(blanks + "h_Type = \"1\" &" + blanks + "h_CanAddPages!=\"\" &" + blanks +
                     "h_IsPublished = \"1\" &" + blanks + "!@IsAvailable($Conflict) &" + blanks +
                     "(h_Ancestry = @Text(@DocumentUniqueID) | h_Ancestry = \"\")" + blanks),
              "F A");
    // Sub-folders: "+" binds tighter than "=".
    const std::string b24(24, ' ');
    EXPECT_EQ(Search(b24 + "h_Type = \"1\" &" + b24 + "h_CanAddPages!=\"\" &" + b24 +
                     "h_IsPublished = \"1\" &" + b24 + "!@IsAvailable($Conflict) &" + b24 +
                     "h_Ancestry = \"~\" + @Text(@DocumentUniqueID)"),
              "");
    EXPECT_EQ(Search("h_Ancestry = \"~" + parentKey + "\""), "S");
    // Names are exact: "a" does not find "A".
    EXPECT_EQ(
        Search(
            R"(h_Type = "1" & h_CanAddPages!="" & h_IsPublished = "1" & !@IsAvailable($Conflict) & h_Name = "a" & (h_Ancestry = @Text(@DocumentUniqueID) | h_Ancestry = "") )"),
        "F");
    EXPECT_EQ(Search("@Text(@DocumentUniqueID) = \"" + parentKey + "\""), "F");
    EXPECT_EQ(Search("(@Text(@DocumentUniqueID)=\"" + parentKey + "\")"), "F");
}

TEST_F(FormulaSearchTest, DriverFormulaOnPages) {
    Save("X", Make("X", {{"h_SystemName", ""}, {"Subject", "abc"}, {"Status", "x"}}));
    Save("Y", Make("Y", {{"h_SystemName", ""}, {"Subject", "abc"}, {"Status", "y"}}));
    Save("I", Make("I", {{"h_SystemName", "h_Internal"}, {"Subject", "abc"}, {"Status", "x"}}));
    Save("Z", Make("Z", {{"Subject", "abc"}, {"Status", "x"}}));
    EXPECT_EQ(Search(R"((h_SystemName="") &(Subject="abc")& (Status = "x"))"), "X Z");
    // A filter naming an item no page has selects nothing, and is no error.
    EXPECT_EQ(Search(R"((h_SystemName="") &(DocType="1"))"), "");
    // A number search value on a text item is a type error: not selected.
    EXPECT_EQ(Search(R"((h_SystemName="") &(Subject= 2.500000 ))"), "");
    // A run-time error on one note leaves it out and the search goes on.
    EXPECT_EQ(Search(R"(@If(Status = "y"; Subject + 1; 1) & Subject = "abc")"), "X I Z");
    // Leftover driver keywords do not compile.
    EXPECT_EQ(Search(R"((h_SystemName="") & (@ismaintopic))"), "compile 15881");
}

// An age filter over date items of both forms, as users write it.
TEST_F(FormulaSearchTest, AgeInDaysSelectsOverDatesWithAndWithoutTime) {
    const std::pair<const char*, const char*> made[] = {{"A", "01/01/2024"},
                                                        {"B", "03/14/2024 10:00:00"},
                                                        {"C", "03/10/2024"},
                                                        {"D", "03/10/2024 23:00:00"},
                                                        {"E", "03/15/2024"}};
    for (const auto& [name, text] : made) {
        QzNoteData note = Make(name, {{"Form", "h_PageUI"}});
        QzDatetime value;
        ASSERT_EQ(value.SetText(text), 0u) << text;
        WORD type = 0;
        std::string bytes;
        ASSERT_EQ(QzItemCodec::EncodeDatetimes(QzDatetimes(value), type, bytes), 0u);
        note.items.push_back(QzNoteItem{"Made", type, QZ_ITEM_SUMMARY, bytes});
        Save(name, note);
    }
    EXPECT_EQ(Search("SELECT (@Today - Made) / 86400 >= 5"), "A C D");
    EXPECT_EQ(Search("SELECT @Today - Made = 0"), "E");
}

TEST_F(FormulaSearchTest, ClassMaskSelectsDesignNotes) {
    Save("D", Make("D", {{"h_Type", "0"}}));
    QzNoteData view = Make("V", {{"$TITLE", "h_Forms"}});
    view.noteClass = QZ_NOTE_CLASS_VIEW;
    Save("V", view);
    EXPECT_EQ(Search("@All", QZ_NOTE_CLASS_DOCUMENT), "D");
    EXPECT_EQ(Search("@All", static_cast<WORD>(0xE0008 & 0xFFFF)), "V");
    EXPECT_EQ(Search("@Text(@DocumentUniqueID) = \"" + m_unids.at("V").GetText() + "\"",
                     static_cast<WORD>(0xE0008 & 0xFFFF)),
              "V");
}

// The conditions a program reports for the store's look-up: its top-level
// item = "text" comparisons, as choices of terms, and nothing where the
// selection does not need them or the formula changes items.
TEST(FormulaItemTextsTest, ProgramsReportTheirTopLevelItemTexts) {
    const std::pair<const char*, const char*> cases[] = {
        {R"(SELECT h_Type = "h_Form")", "h_Type=h_Form"},
        {R"(h_Type = "h_Form")", "h_Type=h_Form"},
        {R"("h_Form" = H_TYPE)", "H_TYPE=h_Form"},
        {R"(h_Type="h_Field" & h_ContainerUNID = "F1")", "h_Type=h_Field & h_ContainerUNID=F1"},
        {R"(   h_Type ="1" &  h_IsPublished = "1" & h_SystemName = "h_TaskList" | )"
         R"(h_SystemName = "h_Calendar")",
         "(h_Type=1 | h_SystemName=h_Calendar) & (h_IsPublished=1 | h_SystemName=h_Calendar) & "
         "(h_SystemName=h_TaskList | h_SystemName=h_Calendar)"},
        {R"((h_Type = "a" | h_Type = "b") & Form = "c")", "(h_Type=a | h_Type=b) & Form=c"},
        {R"(h_Type = "a" | x = 1)", ""},
        {R"(x = 1 | h_Type = "a")", ""},
        {R"(x = 1 | y = 2 & h_Type = "a")", "h_Type=a"},
        {R"(@True & h_Type = "a")", "h_Type=a"},
        {R"(h_Type = "a" & (x = 1 | y = "b"))", "h_Type=a"},
        {R"(!(h_Type = "a"))", ""},
        {R"(!h_Type = "a")", ""},
        {R"(h_Type != "0")", ""},
        {R"(h_Type = "a" : "b")", ""},
        {R"(h_Type = h_Form)", ""},
        {R"(h_Type = 1)", ""},
        {R"(@If(h_Type = "a"; 1; 0))", ""},
        {R"(h_Type = "0")", "h_Type=0"},
        {R"(SELECT h_Type = "a"; SELECT h_Type = "b")", "h_Type=b"},
        {R"(SELECT h_Type = "a"; x := 1; REM "x")", "h_Type=a"},
        {R"(h_Type = "a"; REM "x")", "h_Type=a"},
        {R"(h_Type = "a"; Form = "b")", "Form=b"},
        {R"(h_Type = "a"; x := h_Type = "a")", ""},
        {R"(h_Type := "a"; SELECT h_Type = "a")", ""},
        {R"(DEFAULT h_Type := "a"; SELECT h_Type = "a")", ""},
        {R"(DEFAULT Form := "a"; SELECT h_Type = "a")", "h_Type=a"},
        {R"(FIELD Form := "a"; SELECT h_Type = "a")", ""},
        {R"(SELECT @SetField("Form"; "a") = 1 | h_Type = "a")", ""},
    };
    // Many alternatives: read through a scan, not a look-up per term.
    std::string many = R"(h_Type = "t0")";
    for (int i = 1; i < 17; ++i) {
        many += " | h_Type = \"t" + std::to_string(i) + "\"";
    }
    std::string sixteen = many.substr(0, many.rfind(" |"));
    std::vector<std::pair<std::string, std::string>> table(std::begin(cases), std::end(cases));
    table.emplace_back(many, "");
    table.emplace_back(sixteen, "(h_Type=t0 | h_Type=t1 | h_Type=t2 | h_Type=t3 | h_Type=t4 | "
                                "h_Type=t5 | h_Type=t6 | h_Type=t7 | h_Type=t8 | h_Type=t9 | "
                                "h_Type=t10 | h_Type=t11 | h_Type=t12 | h_Type=t13 | h_Type=t14 | "
                                "h_Type=t15)");
    for (const auto& [formula, expected] : table) {
        QzFormulaError error;
        const auto program = QzFormulaProgram::Compile(formula, error);
        ASSERT_NE(program, nullptr) << formula;
        std::string text;
        for (const QzItemTextChoice& choice : program->GetItemTexts()) {
            std::string terms;
            for (const QzItemText& term : choice) {
                terms += (terms.empty() ? "" : " | ") + term.item + "=" + term.text;
            }
            const bool wide = choice.size() > 1;
            text += (text.empty() ? "" : " & ") + (wide ? "(" + terms + ")" : terms);
        }
        EXPECT_EQ(text, expected) << formula;
    }
}

// A design of every kind of type and system name, with pages and responses:
// every formula selects from the kept texts what a search reading every note
// selects, before and after saves that change, add and remove the texts.
TEST_F(FormulaSearchTest, SearchesThroughTheKeptTextsSelectWhatAScanSelects) {
    BuildPages();
    Save("Form", Make("Form", {{"h_Type", "h_Form"}, {"h_SystemName", "h_Typed"}}));
    Save("Field", Make("Field", {{"h_Type", "h_Field"}, {"h_ContainerUNID", "F1"}}));
    Save("Field2", Make("Field2", {{"h_type", "h_Field"}, {"h_ContainerUNID", "F2"}}));
    Save("Tasks",
         Make("Tasks", {{"h_Type", "1"}, {"h_IsPublished", "1"}, {"h_SystemName", "h_TaskList"}}));
    Save("Cal",
         Make("Cal", {{"h_Type", "1"}, {"h_IsPublished", "0"}, {"h_SystemName", "h_Calendar"}}));
    Save("Fold", Make("Fold", {{"h_Type", "1"}, {"h_IsPublished", "1"}, {"h_SystemName", "h_F"}}));
    Save("Bare", Make("Bare", {{"Form", "Memo"}}));
    QzNoteData list = Make("List", {});
    WORD type = 0;
    std::string bytes;
    QzItemCodec::EncodeText(QzText(std::vector<std::string>{"1", "h_Form"}), type, bytes);
    list.items.push_back({"h_Type", type, QZ_ITEM_SUMMARY, bytes});
    Save("List", list);
    QzNoteData number = Make("Number", {{"h_SystemName", "h_Calendar"}});
    QzItemCodec::EncodeNumbers(QzNumbers(1.0), type, bytes);
    number.items.push_back({"h_Type", type, QZ_ITEM_SUMMARY, bytes});
    Save("Number", number);
    QzNoteData ref = Make("Ref", {});
    QzItemCodec::EncodeNoteRefs({m_unids.at("P")}, bytes);
    ref.items.push_back({"h_Type", QZ_TYPE_NOTEREF_LIST, QZ_ITEM_SUMMARY, bytes});
    Save("Ref", ref);
    QzNoteData view = Make("View", {{"h_Type", "h_Form"}, {"$TITLE", "h_Forms"}});
    view.noteClass = QZ_NOTE_CLASS_VIEW;
    Save("View", view);
    Save("Gone", Make("Gone", {{"h_Type", "h_Form"}}));
    for (const auto& [id, name] : m_names) {
        if (name == "Gone") {
            ASSERT_EQ(m_store->DeleteNote(id), 0u);
        }
    }

    const std::string refText = m_unids.at("P").GetText();
    const std::string formulas[] = {
        R"(SELECT h_Type = "h_Form")",
        R"(h_Type = "h_Form")",
        R"(h_TYPE = "h_Form")",
        R"(h_Type = "H_FORM")",
        R"("h_Field" = h_Type & h_ContainerUNID = "F1")",
        R"(h_Type = "h_Field" & h_ContainerUNID = "F3")",
        R"(           h_Type ="1" &           h_IsPublished = "1" &           )"
        R"(h_SystemName = "h_TaskList" | h_SystemName = "h_Calendar")",
        R"(SELECT h_Type = "1" & h_IsPublished = "1" & h_SystemName != "h_TaskList" & )"
        R"(h_SystemName != "h_Calendar")",
        R"(h_SystemName = "h_Calendar" | h_SystemName = "h_TaskList")",
        R"(h_Type = "h_Form" | h_Type = "1" | h_SystemName = "h_Calendar" | h_Type = "" | )"
        R"(h_SystemName = "h_Typed" | h_Type = "h_Field")",
        R"((h_Type = "h_Form" | h_Type = "1") & h_IsPublished = "1")",
        R"(h_Type = "")",
        R"(h_Type = "0" & h_Form = "I")",
        R"((h_Type ="0" & h_Form = "I" | @AllDescendants & h_FolderUNID = "U"))",
        R"((h_Type ="0" & h_Form = "I" | @AllDescendants ))",
        R"(h_Type = "h_Form" | @AllDescendants)",
        R"(h_Form = "K" & @AllDescendants | h_Type = "h_Form")",
        R"(!(h_Type = "h_Form"))",
        R"(h_Type != "0")",
        R"(@If(h_Type = "h_Form"; 1; 0))",
        R"(@IsAvailable(h_Type) & h_Type = "1")",
        R"(FIELD h_Type := "h_Form"; SELECT h_Type = "h_Form")",
        R"(SELECT @SetField("h_Type"; "h_Form") = "" | h_Type = "h_Form")",
        R"(h_Type := "h_Form"; SELECT h_Type = "h_Form")",
        R"(DEFAULT h_Type := "h_Form"; SELECT h_Type = "h_Form")",
        R"(SELECT h_Type = "h_Form"; SELECT h_Type = "1")",
        "h_Type = "
        " + refText + "
        "",
        R"(h_Type = "1" & h_Type + 1 = 2)",
    };
    // `forms`: what the first formula selects, so that the index is seen to
    // follow the saves.
    auto compare = [&](const char* when, const char* forms) {
        // The scan's side: a copy in the first format, which cannot be written.
        m_store.reset();
        const std::string copy = m_dir + "/scan.qdb";
        std::filesystem::remove(copy);
        std::filesystem::copy_file(m_dir + "/main.qdb", copy);
        ASSERT_EQ(QzStore::Open(m_dir + "/main.qdb", m_store), 0u);
        ASSERT_EQ(MakeFirstFormat(copy), "");
        ReadOnlyFile readOnly(copy);
        if (!readOnly.Made()) {
            GTEST_SKIP() << "no file without write permission on this system";
        }
        std::unique_ptr<QzStore> scan;
        ASSERT_EQ(QzStore::Open(copy, scan), 0u);
        for (const std::string& formula : formulas) {
            for (const WORD classMask : {QZ_NOTE_CLASS_DOCUMENT, WORD{0xFFFF}}) {
                EXPECT_EQ(Search(formula, classMask), Search(formula, classMask, scan.get()))
                    << when << ": " << formula << " over classes " << classMask;
            }
        }
        EXPECT_EQ(Search(formulas[0]), forms) << when;
    };
    compare("before the saves", "Form List");

    auto change = [&](const std::string& name, const std::function<void(QzNoteData&)>& edit) {
        for (const auto& [id, named] : m_names) {
            if (named == name) {
                QzNoteData note;
                ASSERT_EQ(m_store->LoadNote(id, note), 0u);
                edit(note);
                ASSERT_EQ(m_store->SaveNote(note), 0u);
            }
        }
    };
    auto setText = [](const char* item, const char* text) {
        return [item, text](QzNoteData& note) {
            WORD type = 0;
            std::string bytes;
            QzItemCodec::EncodeText(QzText(text), type, bytes);
            note.RemoveItems(item);
            note.items.push_back({item, type, QZ_ITEM_SUMMARY, bytes});
        };
    };
    change("Form", setText("h_Type", "0"));
    change("Q", setText("h_Type", "h_Form"));
    change("Field", setText("h_Type", "h_Form"));
    change("Field2", [](QzNoteData& note) { note.RemoveItems("h_Type"); });
    change("Tasks", setText("h_SystemName", "h_Calendar"));
    change("Cal", [](QzNoteData& note) { note.RemoveItems("h_SystemName"); });
    change("Number", setText("h_Type", "1"));
    compare("after the saves", "Q Field List");
}

} // namespace
