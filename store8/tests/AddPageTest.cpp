// Filing a written page into its folder or into the sub-folder path given
// with it.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "QzText.h"
#include "QzUniversalID.h"
#include "QzViewFolder.h"
#include "TreePlace.h"
#include "VantryCorvalePage.h"
#include "VantryFixture.h"

namespace {

// Each test files one page through AddPageToFolder on the Projects folder and then checks three
// places: the folder's view in the stored database, the page's h_FolderUNID item, and the
// in-memory SubFolders tree. SetUp builds the place and finds Projects before a page can be made,
// since Page takes its database from that folder. The view and the item are read through a second
// database handle, so the checks see what was stored and not what the folder object holds.
class AddPageTest : public VantryFixture {
protected:
    void SetUp() override {
        VantryFixture::SetUp();
        Build(kTreePlace);
        OpenPlace("tree8");
        m_projects = Folder("Projects");
        ASSERT_NE(m_projects, nullptr);
    }

    // A page over the place's own document `label`.
    CVantryCorvalePage Page(const char* label, const char* path, int response = 0) {
        // The page wraps a stored document that is opened first. The path and the response flag
        // are set on the page because AddPageToFolder takes no other argument.
        QzDatabase db = m_projects->GetScrivaDatabase();
        QzDocument document;
        EXPECT_EQ(db.GetDocumentByUNID(m_builder.GetPageUnid("main.qdb", label).c_str(), &document),
                  0u);
        EXPECT_EQ(document.Open(0), 0u);
        CVantryCorvalePage page;
        page.SetDocument(document);
        page.SetDynamicSubfolder(path);
        page.SetResponseFlag(response);
        return page;
    }

    // The label is turned into its universal id before it is compared, because ViewUnids lists ids
    // only.
    bool InView(const char* view, const char* label) {
        QzDatabase raw = OpenRaw("tree8");
        const std::vector<std::string> unids = ViewUnids(raw, view);
        raw.Close();
        return std::find(unids.begin(), unids.end(), m_builder.GetPageUnid("main.qdb", label)) !=
               unids.end();
    }

    // Gives an empty string when the document is not found or does not open.
    std::string FolderItem(const char* label) {
        QzDatabase raw = OpenRaw("tree8");
        QzDocument document;
        std::string value;
        if (raw.GetDocumentByUNID(m_builder.GetPageUnid("main.qdb", label).c_str(), &document) ==
                0 &&
            document.Open(0) == 0) {
            QzText text;
            document.GetItemValue("h_FolderUNID", &text);
            value = text.GetText(0);
        }
        raw.Close();
        return value;
    }

    // The view of folder `index` of kTreePlace, by its system name.
    std::string View(unsigned index) { return "h_" + m_builder.GetFolderUnid("main.qdb", index); }

    // Null until SetUp has found the folder; the tests use it without deleting it.
    CVantryCorvaleFolder* m_projects = nullptr;
};

TEST_F(AddPageTest, WithoutPathThePageGoesIntoTheFolderItself) {
    ASSERT_FALSE(InView(View(kProjects).c_str(), "loose"));
    const std::string before = FolderItem("loose");
    // A path of separators only leaves no level name, so it counts as no path.
    CVantryCorvalePage page = Page("loose", "\\/");
    EXPECT_EQ(m_projects->AddPageToFolder(&page), 0u)
        << static_cast<const char*>(m_projects->GetErrorMessage());
    EXPECT_TRUE(InView(View(kProjects).c_str(), "loose"));
    EXPECT_EQ(FolderItem("loose"), before); // the form's value stays
}

TEST_F(AddPageTest, PathSpellingsNameOneSubFolder) {
    // Leading, trailing and doubled separators are dropped, so all three spellings come down to
    // the one level "Garden". Filing the same page three times must succeed each time.
    for (const char* path : {"/Garden/", "Garden", "Garden//"}) {
        CVantryCorvalePage page = Page("loose", path);
        EXPECT_EQ(m_projects->AddPageToFolder(&page), 0u)
            << path << ": " << static_cast<const char*>(m_projects->GetErrorMessage());
    }
    EXPECT_TRUE(InView(View(kGarden1).c_str(), "loose"));
    // Filing into a sub-folder rewrites the item, unlike filing into the folder itself.
    EXPECT_EQ(FolderItem("loose"), m_builder.GetFolderUnid("main.qdb", kGarden1));
    EXPECT_EQ(m_projects->SubFolders.GetSize(), 2); // nothing created
}

// "Beds" lies below the second of two namesakes "Garden": the path is
// looked up below both, as the place's own walk does, and nothing is made.
TEST_F(AddPageTest, NextLevelIsFoundBelowEitherNamesake) {
    CVantryCorvalePage page = Page("loose", "Garden\\Beds");
    ASSERT_EQ(m_projects->AddPageToFolder(&page), 0u)
        << static_cast<const char*>(m_projects->GetErrorMessage());
    EXPECT_TRUE(InView(View(kBeds).c_str(), "loose"));
    EXPECT_EQ(FolderItem("loose"), m_builder.GetFolderUnid("main.qdb", kBeds));
    EXPECT_EQ(static_cast<IVzFolder*>(m_projects->SubFolders[0])->SubFolders.GetSize(), 0);
    EXPECT_EQ(static_cast<IVzFolder*>(m_projects->SubFolders[1])->SubFolders.GetSize(), 1);
}

// A sub-folder made after the tree was built is found through the place and
// kept in memory; the second page finds it there.
TEST_F(AddPageTest, SubFolderMadeElsewhereIsFoundThroughThePlaceAndKeptInMemory) {
    IVzFolder* made = m_place->CreateFolder("Projects\\Garden\\Shed", VZ_FOLDER_STANDARD_LIST);
    ASSERT_NE(made, nullptr) << static_cast<const char*>(m_place->GetErrorMessage());
    const std::string shedId = static_cast<const char*>(made->FolderUNID);
    delete made;
    auto* garden = static_cast<CVantryCorvaleFolder*>(m_projects->SubFolders[0]);
    ASSERT_EQ(garden->SubFolders.GetSize(), 0);

    CVantryCorvalePage page = Page("loose", "Garden\\Shed");
    ASSERT_EQ(m_projects->AddPageToFolder(&page), 0u)
        << static_cast<const char*>(m_projects->GetErrorMessage());
    EXPECT_EQ(FolderItem("loose"), shedId);
    ASSERT_EQ(garden->SubFolders.GetSize(), 1);
    IVzFolder* kept = static_cast<IVzFolder*>(garden->SubFolders[0]);
    EXPECT_STREQ(kept->GetDisplayName(), "Projects\\Garden\\Shed");
    EXPECT_EQ(std::string(kept->FolderUNID), shedId);

    CVantryCorvalePage again = Page("second", "/Garden/Shed");
    ASSERT_EQ(m_projects->AddPageToFolder(&again), 0u);
    ASSERT_EQ(garden->SubFolders.GetSize(), 1);
    EXPECT_EQ(garden->SubFolders[0], kept);
    EXPECT_EQ(FolderItem("second"), shedId);
}

// A level missing below namesakes is made below the first of them, the one
// the place's own walk takes too: both name the same folder afterwards.
TEST_F(AddPageTest, FilingAndThePlaceUseTheSameNamesake) {
    CVantryCorvalePage page = Page("loose", "Garden\\Herbs");
    ASSERT_EQ(m_projects->AddPageToFolder(&page), 0u)
        << static_cast<const char*>(m_projects->GetErrorMessage());
    auto* first = static_cast<CVantryCorvaleFolder*>(m_projects->SubFolders[0]);
    ASSERT_EQ(first->SubFolders.GetSize(), 1);
    const std::string herbs =
        static_cast<const char*>(static_cast<IVzFolder*>(first->SubFolders[0])->FolderUNID);
    EXPECT_EQ(FolderItem("loose"), herbs);
    std::unique_ptr<IVzFolder> walked(
        m_place->CreateFolder("Projects\\Garden\\Herbs", VZ_FOLDER_STANDARD_LIST));
    ASSERT_NE(walked, nullptr) << static_cast<const char*>(m_place->GetErrorMessage());
    EXPECT_EQ(std::string(walked->FolderUNID), herbs);
}

TEST_F(AddPageTest, MissingLevelsAreCreatedAndMatchedByCase) {
    CVantryCorvalePage page = Page("loose", "New\\Deep");
    ASSERT_EQ(m_projects->AddPageToFolder(&page), 0u)
        << static_cast<const char*>(m_projects->GetErrorMessage());
    // Projects starts with two sub-folders, so the new level lands at index 2 and "garden" later
    // at index 3.
    ASSERT_EQ(m_projects->SubFolders.GetSize(), 3);
    auto* created = static_cast<CVantryCorvaleFolder*>(m_projects->SubFolders[2]);
    EXPECT_STREQ(created->GetDisplayName(), "Projects\\New");
    ASSERT_EQ(created->SubFolders.GetSize(), 1);
    auto* deep = static_cast<CVantryCorvaleFolder*>(created->SubFolders[0]);
    EXPECT_STREQ(deep->GetDisplayName(), "Projects\\New\\Deep");
    // The page carries the id of the deepest level, not that of "New" on the way to it.
    EXPECT_EQ(FolderItem("loose"), std::string(deep->FolderUNID));
    EXPECT_TRUE(InView(static_cast<const char*>(deep->GetInternalName()), "loose"));

    // "garden" is not the in-memory "Garden": it gets an entry of its own.
    CVantryCorvalePage lower = Page("second", "garden");
    ASSERT_EQ(m_projects->AddPageToFolder(&lower), 0u)
        << static_cast<const char*>(m_projects->GetErrorMessage());
    // Only the entry and its display name are checked here, not which stored folder the entry
    // stands for.
    ASSERT_EQ(m_projects->SubFolders.GetSize(), 4);
    EXPECT_STREQ(static_cast<IVzFolder*>(m_projects->SubFolders[3])->GetDisplayName(),
                 "Projects\\garden");
}

TEST_F(AddPageTest, ResponsesAndFixedFoldersAreNotFiled) {
    CVantryCorvalePage reply = Page("reply", "Garden", 1);
    // Zero means that nothing went wrong, not that the page was filed; the view has to be checked
    // as well.
    EXPECT_EQ(m_projects->AddPageToFolder(&reply), 0u);
    EXPECT_FALSE(InView(View(kGarden1).c_str(), "reply"));

    CVantryCorvaleFolder* index = Folder("Index");
    ASSERT_NE(index, nullptr);
    CVantryCorvalePage page = Page("loose", "Garden");
    EXPECT_EQ(index->AddPageToFolder(&page), 0u);
    EXPECT_FALSE(InView(View(kGarden1).c_str(), "loose"));
}

// Every step's status counts, in either throw-all-errors mode: a page the
// view does not take is not filed, whatever the steps after it answer.
TEST_F(AddPageTest, PageTheViewRefusesIsNotFiled) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        // Garden's id names a plain view, which holds no documents of its own.
        QzDatabase raw = OpenRaw("tree8");
        QzViewFolder forms;
        ASSERT_EQ(raw.GetViewFolder("h_Forms", &forms), 0u);
        QzUniversalID viewId;
        ASSERT_EQ(forms.GetUniversalID(&viewId), 0u);
        raw.Close();
        auto* garden = static_cast<CVantryCorvaleFolder*>(m_projects->SubFolders[0]);
        garden->FolderUNID = viewId.GetText().c_str();
        const std::string before = FolderItem("loose");

        CVantryCorvalePage page = Page("loose", "Garden");
        m_projects->SetErrorMessage("");
        QzSetThrowAllErrorsGlobal(mode);
        const unsigned long result = m_projects->AddPageToFolder(&page);
        QzSetThrowAllErrorsGlobal(0);
        EXPECT_NE(result, 0u);
        EXPECT_STRNE(m_projects->GetErrorMessage(), "");
        EXPECT_EQ(FolderItem("loose"), before);
        EXPECT_FALSE(InView(View(kGarden1).c_str(), "loose"));
    }
}

TEST_F(AddPageTest, ThrownStatusIsCaughtAsMinusOneWithText) {
    CVantryCorvalePage page; // no document: filing it fails in the client
    // The switch holds for the whole process. It is set back before the checks so that a failing
    // one cannot leave it on for later tests.
    QzSetThrowAllErrorsGlobal(1);
    // Starts as the success value, so the check for -1 cannot pass unless the call really returned
    // it.
    unsigned long result = 0;
    EXPECT_NO_THROW(result = m_projects->AddPageToFolder(&page));
    QzSetThrowAllErrorsGlobal(0);
    EXPECT_EQ(result, static_cast<unsigned long>(-1));
    EXPECT_STRNE(m_projects->GetErrorMessage(), "");
}

} // namespace
