// Pages filed by a sub-folder path on a version-8 place whose folder names
// hold slashes, backslashes, outer blanks and letters beyond ASCII, and below
// a top-level folder whose ancestry is empty: the path's written form, the
// folders an insert finds or makes, and FOLDERPATH read back and inserted
// again.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "AwkwardValues.h"
#include "CharacterSet.h"
#include "FolderPathText.h"
#include "QzDocumentArray.h"
#include "QzFormula.h"
#include "QzSearchOptions.h"
#include "QzText.h"
#include "StoreClient.h"
#include "VantryCorvaleDataSet.h"
#include "VantryCorvaleForm.h"
#include "VantryFixture.h"
#include "VzField.h"

namespace {

// --- the written form ---------------------------------------------------------

std::vector<std::string> Levels(const CStringArray& levels) {
    std::vector<std::string> out;
    out.reserve(levels.GetSize());
    for (int i = 0; i < levels.GetSize(); ++i) {
        out.emplace_back(static_cast<const char*>(levels[i]));
    }
    return out;
}

TEST(FolderPathTextTest, LevelsOfAPath) {
    struct Case {
        const char* text;
        std::vector<std::string> levels;
    };
    const Case cases[] = {
        {"/A/B/", {"A", "B"}},
        {"A\\B", {"A", "B"}},
        {"A//B", {"A", "B"}},
        {"\\/", {}},
        {"", {}},
        {" A / B ", {"A", "B"}},
        {"/\"Q&A/FAQ\"/Sub", {"Q&A/FAQ", "Sub"}},
        {"/\"Share\\Docs\"", {"Share\\Docs"}},
        {"/\"\"\"Hi\"\" there\"", {"\"Hi\" there"}},
        {"/Say \"Hi\"", {"Say \"Hi\""}},
        {"/\" Rotas \" /x", {"Rotas", "x"}},
        {"/\"\"/A", {"A"}},
    };
    for (const Case& c : cases) {
        CStringArray levels;
        CString error;
        EXPECT_EQ(CFolderPathText::Parse(c.text, levels, error), 1) << c.text;
        EXPECT_EQ(Levels(levels), c.levels) << c.text;
        EXPECT_STREQ(error, "") << c.text;
    }
}

TEST(FolderPathTextTest, UnclosedQuoteOrTextAfterItIsRefused) {
    for (const char* text : {"/\"Q&A/FAQ", "/\"A\"B/C", "/\"A\"\""}) {
        CStringArray levels;
        CString error;
        EXPECT_EQ(CFolderPathText::Parse(text, levels, error), 0) << text;
        EXPECT_NE(std::string(error).find(text), std::string::npos) << error;
    }
}

// Every awkward name and text, as one level or with another around it,
// reads back as the levels written (outer blanks aside).
TEST(FolderPathTextTest, WrittenLevelsReadBack) {
    for (const tvxtest::AwkwardValue& value : tvxtest::AwkwardValues()) {
        CString name(value.value.c_str());
        name.Trim(" ");
        if (name.IsEmpty() || value.value.find('\0') != std::string::npos) {
            continue;
        }
        CStringArray written;
        written.Add("Top");
        written.Add(name);
        written.Add("Sub");
        const CString text = CFolderPathText::Write(written);
        CStringArray levels;
        CString error;
        ASSERT_EQ(CFolderPathText::Parse(text, levels, error), 1) << text << ": " << error;
        EXPECT_EQ(Levels(levels), Levels(written)) << text;
    }
    CStringArray plain;
    plain.Add("A");
    plain.Add("B");
    EXPECT_STREQ(CFolderPathText::Write(plain), "/A/B");
    EXPECT_STREQ(CFolderPathText::Write(CStringArray()), "");
}

// --- filing on a place ----------------------------------------------------------

// The awkward folder names, in the client's character set.
std::vector<std::string> AwkwardNames() {
    std::vector<std::string> names;
    for (const tvxtest::AwkwardValue& value : tvxtest::AwkwardValues("name")) {
        if (value.value == "To do") {
            continue; // a task list: it files nothing
        }
        std::string native;
        EXPECT_TRUE(ConvertUtf8ToCp1252(value.value, native)) << value.value;
        names.push_back(native);
    }
    return names;
}

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// Each awkward name as a top-level folder and as a sub-folder of Events
// (the description is UTF-8; the place holds the names natively); "Loose"
// holds an empty ancestry.
std::string AwkwardPlace() {
    std::string text = "place names8\n  version 8\nform Page\nfolder Events\n  label events\n";
    int label = 0;
    for (const std::string& name : AwkwardNames()) {
        std::string utf8;
        EXPECT_TRUE(ConvertCp1252ToUtf8(name, utf8)) << name;
        text += "folder " + Quoted(utf8) + "\n  label top" + std::to_string(label) + "\n";
        text += "folder " + Quoted(utf8) + "\n  label sub" + std::to_string(label) +
                "\n  parent events\n";
        ++label;
    }
    text += "folder Loose\n  label loose\n  noancestry\n";
    // A task list by its system name and style, and an ordinary folder
    // that only carries a fixed folder's name.
    text += "folder \"To do\"\n  system h_TaskList\n  style h_Task\n";
    text += "folder Calendar\n  label calendar\n";
    return text;
}

class FolderPathTest : public VantryFixture {
protected:
    void SetUp() override {
        VantryFixture::SetUp();
        Build(AwkwardPlace());
        OpenPlace("names8");
    }

    CVzForm* Page() {
        auto* form = dynamic_cast<CVantryCorvaleForm*>(Form("Page"));
        EXPECT_NE(form, nullptr);
        if (form != nullptr) {
            EXPECT_EQ(form->BuildFieldCollection(), 1);
        }
        return form;
    }

    // The folder of this opening whose path of level names is `levels`.
    CVantryCorvaleFolder* Level(const std::vector<std::string>& levels) {
        CObArray* list = &m_place->FolderArray;
        CVantryCorvaleFolder* found = nullptr;
        std::string display;
        for (const std::string& level : levels) {
            display += (display.empty() ? "" : "\\") + level;
            found = nullptr;
            for (int i = 0; i < list->GetSize() && found == nullptr; ++i) {
                auto* folder = static_cast<CVantryCorvaleFolder*>((*list)[i]);
                if (display == static_cast<const char*>(folder->GetDisplayName())) {
                    found = folder;
                }
            }
            if (found == nullptr) {
                return nullptr;
            }
            list = &found->SubFolders;
        }
        return found;
    }

    // Inserts a page titled `title` into `folder` with the input columns
    // given; 0 or the data set's -1 (its text in m_error).
    long Insert(CVantryCorvaleFolder* folder, const char* title,
                const std::vector<std::pair<const char*, std::string>>& columns) {
        EXPECT_NE(folder, nullptr);
        CVantryCorvaleDataSet dataSet(Page(), folder);
        CObArray fields;
        Add(fields, "Title", "h_Name", title);
        for (const auto& [column, value] : columns) {
            Add(fields, column, column, value.c_str());
        }
        CString noParent;
        dataSet.SetPageType(VZ_PAGE_MAIN);
        const long result = dataSet.Insert(fields, noParent);
        QzSetThrowAllErrorsGlobal(0);
        m_error = static_cast<const char*>(dataSet.GetErrorMessage());
        for (int i = 0; i < fields.GetSize(); ++i) {
            delete fields[i];
        }
        return result;
    }

    // Title -> FOLDERPATH of every row of the folder's table.
    std::map<std::string, std::string> Rows(CVantryCorvaleFolder* folder, int recursive) {
        std::map<std::string, std::string> rows;
        EXPECT_NE(folder, nullptr);
        CVantryCorvaleDataSet dataSet(Page(), folder);
        dataSet.SetRecursiveFlag(recursive);
        EXPECT_EQ(dataSet.Query(0, ""), 1) << static_cast<const char*>(dataSet.GetErrorMessage());
        CObArray fields;
        CVzField* title = Add(fields, "Title", "h_Name", "");
        CVzField* path = Add(fields, "FOLDERPATH", "FOLDERPATH", "");
        long result = 0;
        while ((result = dataSet.FetchNextItem(0, &fields)) == 1) {
            rows[title->TextValue.str()] = static_cast<const char*>(path->FieldValue);
        }
        EXPECT_EQ(result, 0) << static_cast<const char*>(dataSet.GetErrorMessage());
        for (int i = 0; i < fields.GetSize(); ++i) {
            delete fields[i];
        }
        return rows;
    }

    static CVzField* Add(CObArray& fields, const char* display, const char* internal,
                         const char* value) {
        auto* field = new CVzField();
        field->SetDisplayName(display);
        field->SetInternalName(internal);
        field->SetFieldType("h_TextInput");
        field->SetFieldValue(value);
        fields.Add(field);
        return field;
    }

    // Folder documents of the place whose name, outer blanks aside, is `name`
    // and whose parent's view id is `parentId`.
    int CountFolders(const std::string& name, const CString& parentId) {
        QzDatabase raw = OpenRaw("names8");
        QzSearchOptions options;
        QzDocumentArray found;
        const CString formula =
            CString("h_Type = \"1\" & h_FolderUNID = ") + VzFormulaString(parentId) +
            " & @Trim(h_Name) = " + VzFormulaString(CString(name.c_str()).Trim());
        EXPECT_EQ(raw.Search(QzFormula(formula), options, &found), 0u);
        raw.Close();
        return static_cast<int>(found.GetCount());
    }

    // The h_FolderUNID of the page titled `title`.
    std::string FolderOf(const std::string& title) {
        QzDatabase raw = OpenRaw("names8");
        QzSearchOptions options;
        QzDocumentArray found;
        const CString formula = CString("h_Name = ") + VzFormulaString(title.c_str());
        EXPECT_EQ(raw.Search(QzFormula(formula), options, &found), 0u);
        std::string id;
        if (found.GetCount() == 1) {
            QzDocument document = found.Get(0);
            QzText text;
            if (document.Open(0) == 0 && document.GetItemValue("h_FolderUNID", &text) == 0) {
                id = text.GetText(0);
            }
        } else {
            ADD_FAILURE() << found.GetCount() << " pages titled " << title;
        }
        raw.Close();
        return id;
    }

    int CountPages(const std::string& title) {
        QzDatabase raw = OpenRaw("names8");
        QzSearchOptions options;
        QzDocumentArray found;
        const CString formula = CString("h_Name = ") + VzFormulaString(title.c_str());
        EXPECT_EQ(raw.Search(QzFormula(formula), options, &found), 0u);
        raw.Close();
        return static_cast<int>(found.GetCount());
    }

    static std::string Trim(const std::string& name) {
        CString text(name.c_str());
        text.Trim();
        return static_cast<const char*>(text);
    }

    std::string m_error;
};

// A path below each awkward top-level folder, by FOLDERPATH and by the level
// columns, twice each (the second opening of the place reuses the folder):
// one sub-folder below the right folder, whose own table lists the pages and
// whose parent's tree names it.
TEST_F(FolderPathTest, PathBelowAnAwkwardFolderIsMadeOnceBelowIt) {
    const std::vector<std::string> names = AwkwardNames();
    for (int run = 0; run < 2; ++run) {
        if (run == 1) {
            OpenPlace("names8");
        }
        for (const std::string& name : names) {
            SCOPED_TRACE(name + " run " + std::to_string(run));
            CVantryCorvaleFolder* top = Level({Trim(name)});
            ASSERT_NE(top, nullptr);
            const std::string suffix = " " + Trim(name) + " " + std::to_string(run);
            ASSERT_EQ(Insert(top, ("By path" + suffix).c_str(), {{"FOLDERPATH", "/Sub"}}), 0)
                << m_error;
            ASSERT_EQ(Insert(top, ("By level" + suffix).c_str(), {{"Subfolder Level 1", "Sub"}}), 0)
                << m_error;
        }
    }
    OpenPlace("names8");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        CVantryCorvaleFolder* top = Level({Trim(name)});
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(CountFolders("Sub", top->FolderUNID), 1);
        CVantryCorvaleFolder* sub = Level({Trim(name), "Sub"});
        ASSERT_NE(sub, nullptr);
        std::map<std::string, std::string> own;
        std::map<std::string, std::string> tree;
        for (int run = 0; run < 2; ++run) {
            const std::string suffix = " " + Trim(name) + " " + std::to_string(run);
            for (const char* how : {"By path", "By level"}) {
                own[how + suffix] = "";
                tree[how + suffix] = "/Sub";
                EXPECT_EQ(FolderOf(how + suffix), std::string(sub->FolderUNID));
            }
        }
        EXPECT_EQ(Rows(sub, 0), own);
        EXPECT_EQ(Rows(top, 1), tree);
        EXPECT_EQ(Rows(top, 0), (std::map<std::string, std::string>{}));
    }
    // No level was taken apart into a tree of its own.
    for (const char* level : {"Q&A", "FAQ", "Share", "Docs"}) {
        EXPECT_EQ(Level({level}), nullptr) << level;
    }
}

// FOLDERPATH read from the tree and inserted again files the new page beside
// the one it was read from, for every awkward sub-folder of Events, and
// makes no folder; spelled with outer blanks it finds the same folder.
TEST_F(FolderPathTest, FolderPathReadBackFilesBeside) {
    CVantryCorvaleFolder* events = Level({"Events"});
    ASSERT_NE(events, nullptr);
    const std::vector<std::string> names = AwkwardNames();
    for (const std::string& name : names) {
        CStringArray levels;
        levels.Add(Trim(name).c_str());
        ASSERT_EQ(
            Insert(events, ("First " + Trim(name)).c_str(),
                   {{"FOLDERPATH", static_cast<const char*>(CFolderPathText::Write(levels))}}),
            0)
            << m_error;
    }
    const int subFolders = events->SubFolders.GetSize();
    OpenPlace("names8");
    events = Level({"Events"});
    const std::map<std::string, std::string> rows = Rows(events, 1);
    ASSERT_EQ(rows.size(), names.size());
    for (const auto& [title, path] : rows) {
        SCOPED_TRACE(title + " at " + path);
        const std::string copy = "Copy of " + title;
        ASSERT_EQ(Insert(events, copy.c_str(), {{"FOLDERPATH", path}}), 0) << m_error;
        EXPECT_EQ(FolderOf(copy), FolderOf(title));
        EXPECT_NE(FolderOf(copy), std::string(events->FolderUNID));
    }
    // Outer blanks make no twin of the trimmed name.
    for (const char* path : {"/Rotas", "/ Rotas ", "/\" Rotas \""}) {
        const std::string title = std::string("Rota at ") + path;
        ASSERT_EQ(Insert(events, title.c_str(), {{"FOLDERPATH", path}}), 0) << m_error;
        EXPECT_EQ(FolderOf(title), std::string(Level({"Events", "Rotas"})->FolderUNID));
    }
    ASSERT_EQ(Insert(events, "Rota by level", {{"Subfolder Level 1", " Rotas "}}), 0) << m_error;
    EXPECT_EQ(FolderOf("Rota by level"), std::string(Level({"Events", "Rotas"})->FolderUNID));
    EXPECT_EQ(CountFolders("Rotas", events->FolderUNID), 1);
    EXPECT_EQ(events->SubFolders.GetSize(), subFolders);
}

// A page that cannot be filed is not kept, so that a retry does not write
// it twice.
TEST_F(FolderPathTest, MalformedPathIsRefusedAndThePageRemoved) {
    CVantryCorvaleFolder* events = Level({"Events"});
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(Insert(events, "Unclosed", {{"FOLDERPATH", "/\"Q&A/FAQ"}}), -1);
        EXPECT_NE(m_error.find("quote is not closed"), std::string::npos) << m_error;
        EXPECT_EQ(CountPages("Unclosed"), 0);
    }
}

// The folder's kind, not its name, says whether it files pages: the task
// list "To do" takes a page unfiled, the ordinary folder "Calendar" files it.
TEST_F(FolderPathTest, FolderKindNotNameDecidesTheFiling) {
    CVantryCorvaleFolder* toDo = Level({"To do"});
    ASSERT_NE(toDo, nullptr);
    EXPECT_STREQ(toDo->GetInternalName(), "h_TaskList");
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::string title = "Task " + std::to_string(attempt);
        ASSERT_EQ(Insert(toDo, title.c_str(), {}), 0) << m_error;
        EXPECT_EQ(CountPages(title), 1);
    }
    CVantryCorvaleFolder* calendar = nullptr;
    for (int i = 0; i < m_place->FolderArray.GetSize(); ++i) {
        auto* folder = static_cast<CVantryCorvaleFolder*>(m_place->FolderArray[i]);
        if (folder->GetDisplayName() == "Calendar" && !folder->FolderUNID.IsEmpty()) {
            calendar = folder;
        }
    }
    ASSERT_NE(calendar, nullptr);
    ASSERT_EQ(Insert(calendar, "Dated", {}), 0) << m_error;
    EXPECT_EQ(FolderOf("Dated"), std::string(calendar->FolderUNID));
    EXPECT_EQ(Rows(calendar, 0), (std::map<std::string, std::string>{{"Dated", ""}}));
}

// Below a top-level folder whose ancestry is empty, a new sub-folder hangs
// below it: made once, found again by the next insert and by the next
// opening of the place, and no top-level folder.
TEST_F(FolderPathTest, SubFolderOfAFolderWithoutAncestryIsItsOwn) {
    for (int i = 0; i < 3; ++i) {
        if (i == 2) {
            OpenPlace("names8");
        }
        const std::string title = "Loose page " + std::to_string(i);
        ASSERT_EQ(Insert(Level({"Loose"}), title.c_str(), {{"FOLDERPATH", "/X"}}), 0) << m_error;
    }
    OpenPlace("names8");
    CVantryCorvaleFolder* loose = Level({"Loose"});
    ASSERT_NE(loose, nullptr);
    EXPECT_STREQ(loose->GetFolderAncestry(), "");
    EXPECT_EQ(Level({"X"}), nullptr);
    CVantryCorvaleFolder* x = Level({"Loose", "X"});
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(CountFolders("X", loose->FolderUNID), 1);
    EXPECT_EQ(std::string(x->GetFolderAncestry()), std::string(loose->GetFolderDocumentUnid()) +
                                                       "~" +
                                                       std::string(x->GetFolderDocumentUnid()));
    EXPECT_EQ(Rows(loose, 1),
              (std::map<std::string, std::string>{
                  {"Loose page 0", "/X"}, {"Loose page 1", "/X"}, {"Loose page 2", "/X"}}));

    // The place's own walk finds it too, and makes below it.
    std::unique_ptr<IVzFolder> found(m_place->CreateFolder("Loose\\X", VZ_FOLDER_STANDARD_LIST));
    ASSERT_NE(found, nullptr) << static_cast<const char*>(m_place->GetErrorMessage());
    EXPECT_STREQ(found->FolderUNID, x->FolderUNID);
    std::unique_ptr<IVzFolder> deeper(
        m_place->CreateFolder("Loose\\Y\\Z", VZ_FOLDER_STANDARD_LIST));
    ASSERT_NE(deeper, nullptr) << static_cast<const char*>(m_place->GetErrorMessage());
    OpenPlace("names8");
    EXPECT_NE(Level({"Loose", "Y", "Z"}), nullptr);
    EXPECT_EQ(Level({"Y"}), nullptr);
}

} // namespace
