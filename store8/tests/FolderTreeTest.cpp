// The version-8 folder collection: top-level folders by their ancestry, the
// sub-folder trees with whole-path display names, the access-control,
// task-list and calendar folders.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VantryFixture.h"

namespace {

// Opens the demo place and checks the folder objects held by m_place. Top-level folders sit in
// FolderArray and each folder holds its children in SubFolders, so Collect walks both to give one
// flat list of names. Single folders are looked up by their whole display path, and their ids are
// compared with those the builder gave the same folders by index. A second fixture builds its own
// small place from text, for styles and for folders without a system name. The last test needs no
// place: it calls the static path splitter directly.
class FolderTreeTest : public VantryFixture {
protected:
    void SetUp() override {
        VantryFixture::SetUp();
        BuildDemo();
        OpenPlace("demo8");
    }

    // Folder index in demo8.place, for the builder's ids.
    std::string UnidOf(std::size_t index) { return m_builder.GetFolderUnid("main.qdb", index); }

    // Appends a folder's name before descending into its children, so the result is the tree in
    // depth-first order with each parent ahead of its sub-folders. The casts are unchecked: the
    // array may hold nothing but IVzFolder objects.
    static void Collect(const CObArray& folders, std::vector<std::string>& names) {
        for (int i = 0; i < folders.GetSize(); ++i) {
            auto* folder = static_cast<IVzFolder*>(folders[i]);
            names.push_back(static_cast<const char*>(folder->GetDisplayName()));
            Collect(folder->SubFolders, names);
        }
    }
};

TEST_F(FolderTreeTest, TreesCarryWholePathsBelowTheirTopLevelFolders) {
    std::vector<std::string> names;
    Collect(m_place->FolderArray, names);
    const std::vector<std::string> expected = {"TessalyACL",
                                               "Events",
                                               "Events\\Summer",
                                               "Events\\Summer\\Festival",
                                               "Events\\Summer\\Photos",
                                               "Events\\Winter",
                                               "Events\\Winter\\Photos",
                                               "Projects",
                                               "Projects\\Garden",
                                               "Projects\\Garden",
                                               "Discussion",
                                               "Discussion\\Topics",
                                               "Library",
                                               "Library\\Manuals",
                                               "Loose",
                                               "Index",
                                               "Tasks",
                                               "Calendar"};
    // Compares order and number as well as names. Projects\Garden stands twice because two folders
    // with the same path stay two entries and are not merged. The list has 18 names, while the
    // total below is 9, so sub-folders do not enter GetTotalFolder.
    EXPECT_EQ(names, expected);
    // The access-control folder, six top-level folders, the task list and calendar.
    EXPECT_EQ(m_place->GetTotalFolder(), 9u);
}

TEST_F(FolderTreeTest, IdsTypesAndAncestryFollowTheFolderDocuments) {
    CVantryCorvaleFolder* festival = Folder("Events\\Summer\\Festival");
    ASSERT_NE(festival, nullptr);
    EXPECT_EQ(std::string(festival->FolderUNID), UnidOf(2));
    // The internal name is derived from the view's id by the "h_" prefix, not stored separately
    // from it in any other form.
    EXPECT_EQ(std::string(festival->GetInternalName()), "h_" + UnidOf(2));
    // Ancestry joins ids of the folder documents, not of the views, outermost first with "~"
    // between: Events (0), Summer (1), Festival (2). The folder's own document is the last link.
    const std::string ancestry = m_builder.GetFolderDocumentUnid("main.qdb", 0) + "~" +
                                 m_builder.GetFolderDocumentUnid("main.qdb", 1) + "~" +
                                 m_builder.GetFolderDocumentUnid("main.qdb", 2);
    EXPECT_EQ(std::string(festival->GetFolderAncestry()), ancestry);
    // A folder three levels down still gives the place as its parent, not the folder that encloses
    // it.
    EXPECT_EQ(festival->GetParent(), m_place.get());

    CVantryCorvaleFolder* discussion = Folder("Discussion");
    ASSERT_NE(discussion, nullptr);
    EXPECT_STREQ(discussion->FolderUNID, "54ABCBBAEEB9929805256708001671F3");
    EXPECT_EQ(discussion->VzFolderType, VZ_FOLDER_RESPONSE_LIST);
    EXPECT_STREQ(Folder("Library")->FolderUNID, "CD0EF97D625305B90525670800167213");
    // A sub-folder's id is its own view's, not the fixed one of its top level.
    EXPECT_EQ(std::string(Folder("Discussion\\Topics")->FolderUNID), UnidOf(10));
    EXPECT_EQ(Folder("Discussion\\Topics")->VzFolderType, VZ_FOLDER_STANDARD_LIST);

    // The task list and calendar have no id at all, so an id cannot tell them apart; the
    // access-control folder uses its own name as id.
    EXPECT_STREQ(Folder("Tasks")->FolderUNID, "");
    EXPECT_STREQ(Folder("Calendar")->FolderUNID, "");
    EXPECT_STREQ(Folder("TessalyACL")->FolderUNID, "TessalyACL");
    EXPECT_STREQ(Folder("TessalyACL")->GetFolderAncestry(), "");
}

TEST_F(FolderTreeTest, IndexAndEmptyAncestryHaveNoSubFolders) {
    EXPECT_EQ(Folder("Index")->SubFolders.GetSize(), 0);
    EXPECT_EQ(Folder("Loose")->SubFolders.GetSize(), 0);
    EXPECT_STREQ(Folder("Loose")->GetFolderAncestry(), "");
}

TEST_F(FolderTreeTest, GetSubFolderSearchesDepthFirstWithoutItself) {
    CVantryCorvaleFolder* events = Folder("Events");
    ASSERT_NE(events, nullptr);
    // Two folders below Events end in "Photos", so the search goes by id. Index 5 is the one under
    // Winter, which is reached only after the Summer branch has been searched.
    CVantryCorvaleFolder* photos = events->GetSubFolder(UnidOf(5).c_str());
    ASSERT_NE(photos, nullptr);
    EXPECT_STREQ(photos->GetDisplayName(), "Events\\Winter\\Photos");
    EXPECT_EQ(events->GetSubFolder(events->FolderUNID), nullptr);
    EXPECT_EQ(events->GetSubFolder(UnidOf(7).c_str()), nullptr); // a Garden of Projects
}

TEST_F(FolderTreeTest, SecondBuildKeepsOneSet) {
    const int count = m_place->FolderArray.GetSize();
    // A successful build returns 1. Building again over a filled collection must replace the
    // folders; appending would double the count.
    ASSERT_EQ(m_place->BuildFolderCollection(), 1);
    EXPECT_EQ(m_place->FolderArray.GetSize(), count);
}

class FolderDocumentTest : public VantryFixture {};

// Plain follows Ordered and gives no style of its own, so a style 7 left over from the folder
// before would turn it into an ordered list. Nameless and Hidden cover a missing system name below
// a parent and at the top level.
TEST_F(FolderDocumentTest, AStyleDoesNotCarryOverAndNoSystemNameMakesNoFolder) {
    Build(R"(place styles8
  version 8
form Page
folder Top
  label top
folder Ordered
  style 7
  parent top
folder Plain
  parent top
folder Nameless
  nosystem
  parent top
folder Hidden
  nosystem
)");
    OpenPlace("styles8");
    ASSERT_NE(Folder("Top\\Ordered"), nullptr);
    EXPECT_EQ(Folder("Top\\Ordered")->VzFolderType, VZ_FOLDER_ORDERED_LIST);
    ASSERT_NE(Folder("Top\\Plain"), nullptr);
    EXPECT_EQ(Folder("Top\\Plain")->VzFolderType, VZ_FOLDER_STANDARD_LIST);
    EXPECT_EQ(Folder("Top\\Nameless"), nullptr);
    EXPECT_EQ(Folder("Hidden"), nullptr);
    // Ordered and Plain make two; a Nameless folder added under some other name would show up here
    // as a third.
    EXPECT_EQ(Folder("Top")->SubFolders.GetSize(), 2);
}

TEST(FolderPiecesTest, EmptyPiecesAreDroppedAndBlanksKept) {
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    };
    // The separators are a set of characters, not a sequence: "/" and "\" each split alone. Text
    // made of separators only gives an empty list, as empty text does.
    const Case cases[] = {
        {"/A/B/", {"A", "B"}},
        {"A\\B", {"A", "B"}},
        {"A//B", {"A", "B"}},
        {"\\/", {}},
        {"", {}},
        {" a \\ b", {" a ", " b"}},
        {"one", {"one"}},
    };
    for (const Case& c : cases) {
        CString text(c.text);
        CString separators("\\/");
        // A new array for each case, so the result does not depend on whether the call empties the
        // array it is given.
        CStringArray pieces;
        CVantryCorvaleFolder::GetStringArrayFromString(text, separators, pieces);
        std::vector<std::string> got;
        got.reserve(pieces.GetSize());
        for (int i = 0; i < pieces.GetSize(); ++i) {
            got.push_back(static_cast<const char*>(pieces[i]));
        }
        EXPECT_EQ(got, c.pieces) << c.text;
    }
}

} // namespace
