#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "FormulaTestSupport.h"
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

    // The names of the notes found, in the order returned.
    std::string Search(const std::string& formula, WORD classMask = QZ_NOTE_CLASS_DOCUMENT) {
        QzFormulaError error;
        auto program = QzFormulaProgram::Compile(formula, error);
        if (!program) {
            return "compile " + std::to_string(error.status);
        }
        std::vector<DWORD> ids;
        QzFormulaContext context;
        context.database = &m_database;
        const QzStatus status = QzFormulaSearch::Run(*m_store, program, classMask, context, ids);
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

} // namespace
