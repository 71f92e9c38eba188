// Folder creation by path on a version-8 place: levels are looked up from
// the top level down, each below the folders found for the level before, and
// names enter the searches only as text constants.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "QzDocumentArray.h"
#include "QzFormula.h"
#include "QzSearchOptions.h"
#include "QzText.h"
#include "StoreClient.h"

#include "TreePlace.h"
#include "VantryFixture.h"

namespace {

// Builds a folder tree on disk, asks the open place for folders by path, and checks both the
// object handed back and the documents stored for it. Create wraps CreateFolder and takes
// ownership of the result; the refusal tests call CreateFolder directly and expect null with an
// error text. Existing paths run as a table compared with the builder's ids. Paths with missing
// levels are checked through a second handle on the same database, so the answers come from what
// was stored. The throw-all-errors mode is global, so tests that switch it on set it back to 0
// right after the call.
class CreateFolderTest : public VantryFixture {
protected:
    void SetUp() override {
        VantryFixture::SetUp();
        Build(kTreePlace);
        OpenPlace("tree8");
    }

    // A failed cast gives null while folder is not null, so the comparison reports a folder of
    // another class. When CreateFolder itself fails, both are null, the check passes, and the
    // caller gets an empty pointer to test. The object belongs to the caller, hence the
    // unique_ptr.
    std::unique_ptr<CVantryCorvaleFolder> Create(const char* path) {
        IVzFolder* folder = m_place->CreateFolder(path, VZ_FOLDER_STANDARD_LIST);
        auto* v8 = dynamic_cast<CVantryCorvaleFolder*>(folder);
        EXPECT_EQ(static_cast<IVzFolder*>(v8), folder);
        return std::unique_ptr<CVantryCorvaleFolder>(v8);
    }

    std::string Unid(unsigned index) { return m_builder.GetFolderUnid("main.qdb", index); }
    std::string DocUnid(unsigned index) {
        return m_builder.GetFolderDocumentUnid("main.qdb", index);
    }
};

// displayName is the path after its separators are normalised. folder is the builder's index, from
// which the expected ids are taken.
struct ExistingCase {
    const char* name;
    const char* path;
    const char* displayName;
    unsigned folder;
};

// Printed by its name: the raw bytes of the struct change from build to build.
void PrintTo(const ExistingCase& c, std::ostream* out) {
    *out << c.name;
}

class ExistingPathTest : public CreateFolderTest,
                         public ::testing::WithParamInterface<ExistingCase> {};

// Comparing with the builder's ids tells a found folder from a new one: a folder created by
// mistake could show the right display name but would carry another FolderUNID.
TEST_P(ExistingPathTest, FindsTheLastLevelWithTheWholePathAsName) {
    const ExistingCase& c = GetParam();
    std::unique_ptr<CVantryCorvaleFolder> folder = Create(c.path);
    ASSERT_NE(folder, nullptr) << static_cast<const char*>(m_place->GetErrorMessage());
    EXPECT_STREQ(folder->GetDisplayName(), c.displayName);
    EXPECT_EQ(std::string(folder->FolderUNID), Unid(c.folder));
    EXPECT_EQ(std::string(folder->GetInternalName()), "h_" + Unid(c.folder));
    EXPECT_EQ(std::string(folder->GetFolderDocumentUnid()), DocUnid(c.folder));
    // The place is the parent even for a path of three levels such as Projects\Garden\Beds; the
    // folder above is not linked in.
    EXPECT_EQ(folder->GetParent(), m_place.get());
    EXPECT_EQ(folder->SubFolders.GetSize(), 0);
    // Not part of the collection.
    for (int i = 0; i < m_place->FolderArray.GetSize(); ++i) {
        // Compared by address, so a separate object for the same stored folder may be in the
        // array. If this very object were in it, the array and the unique_ptr would both hold it.
        EXPECT_NE(m_place->FolderArray[i], folder.get());
    }
}

// /Projects//Garden/ splits into empty, Projects, empty, Garden, empty; the empty levels go and
// the rest is joined to Projects\Garden. The case names become test names, where gtest takes
// letters, digits and underscores, so the paths could not serve.
INSTANTIATE_TEST_SUITE_P(
    Paths, ExistingPathTest,
    ::testing::Values(
        ExistingCase{"Backslashes", "Projects\\Garden", "Projects\\Garden", kGarden1},
        ExistingCase{"SlashesAreBackslashes", "Projects/Garden", "Projects\\Garden", kGarden1},
        ExistingCase{"EmptyLevelsDropped", "/Projects//Garden/", "Projects\\Garden", kGarden1},
        ExistingCase{"BelowEitherNamesake", "Projects\\Garden\\Beds", "Projects\\Garden\\Beds",
                     kBeds},
        ExistingCase{"TopLevel", "Events", "Events", kEvents},
        ExistingCase{"QuotedNameFindsItsFolder", "Say \"Hi\"", "Say \"Hi\"", kQuoted}),
    [](const ::testing::TestParamInfo<ExistingCase>& info) { return info.param.name; });

// The items of a folder document, read from the place database on disk.
struct FolderDocument {
    std::string ancestry;
    std::string parentId; // h_FolderUNID
    std::string skin;
    std::string skinType;
    bool found = false;
};

class CreateMissingTest : public CreateFolderTest {
protected:
    // A failed lookup or open leaves found false and the texts empty. An empty parentId also
    // belongs to a top-level folder, so found is what tells the two apart.
    FolderDocument Read(const CString& documentUnid) {
        QzDatabase raw = OpenRaw("tree8");
        QzDocument document;
        FolderDocument result;
        if (raw.GetDocumentByUNID(static_cast<const char*>(documentUnid), &document) == 0 &&
            document.Open(0) == 0) {
            result.found = true;
            result.ancestry = Text(document, "h_Ancestry");
            result.parentId = Text(document, "h_FolderUNID");
            result.skin = Text(document, "h_CurrentSkinName");
            result.skinType = Text(document, "h_CurrentSkinType");
            document.Close();
        }
        raw.Close();
        return result;
    }

    // An item that is not there leaves the text without entries and gives an empty string; of
    // several entries the first is taken.
    static std::string Text(QzDocument& document, const char* item) {
        QzText text;
        document.GetItemValue(item, &text);
        return text.GetCount() > 0 ? text.GetText(0) : "";
    }

    // Folder documents named `name` (published or not).
    int CountNamed(const std::string& name) {
        QzDatabase raw = OpenRaw("tree8");
        QzSearchOptions options;
        QzDocumentArray found;
        // The h_Type test keeps out pages of the same name. The name goes in as a text constant,
        // so one that contains quotes can be counted too. The count covers the whole place,
        // whatever the level.
        const CString formula =
            CString("h_Type = \"1\" & h_Name = ") + VzFormulaString(name.c_str());
        EXPECT_EQ(raw.Search(QzFormula(formula), options, &found), 0u);
        raw.Close();
        return static_cast<int>(found.GetCount());
    }

    // A folder document counts as filed when its id is listed in the view of the folder above,
    // whose alias is that folder's internal name.
    bool Filed(const std::string& viewAlias, const CString& documentUnid) {
        QzDatabase raw = OpenRaw("tree8");
        const std::vector<std::string> unids = ViewUnids(raw, viewAlias.c_str());
        raw.Close();
        return std::find(unids.begin(), unids.end(), std::string(documentUnid)) != unids.end();
    }
};

TEST_F(CreateMissingTest, MissingLevelsAreCreatedBelowTheLastExistingOne) {
    std::unique_ptr<CVantryCorvaleFolder> c = Create("Events\\B\\C");
    ASSERT_NE(c, nullptr) << static_cast<const char*>(m_place->GetErrorMessage());
    EXPECT_STREQ(c->GetDisplayName(), "Events\\B\\C");
    EXPECT_EQ(c->GetParent(), m_place.get());

    // B was created below Events and its object dropped on the way; find it.
    std::unique_ptr<CVantryCorvaleFolder> b = Create("Events/B");
    ASSERT_NE(b, nullptr) << static_cast<const char*>(m_place->GetErrorMessage());
    const FolderDocument bDoc = Read(b->GetFolderDocumentUnid());
    ASSERT_TRUE(bDoc.found);
    // Ancestry is the chain of document ids from the top level down, joined by ~. With documents
    // E, B and C it is E~B for B and E~B~C for C.
    EXPECT_EQ(bDoc.ancestry, DocUnid(kEvents) + "~" + std::string(b->GetFolderDocumentUnid()));
    // The parent is recorded by its FolderUNID, unlike the ancestry, which is made of folder
    // document ids.
    EXPECT_EQ(bDoc.parentId, Unid(kEvents));
    EXPECT_EQ(bDoc.skin, "h_Vantry8Skin");
    EXPECT_EQ(bDoc.skinType, "h_Edit");
    EXPECT_TRUE(Filed("h_" + Unid(kEvents), b->GetFolderDocumentUnid()));

    const FolderDocument cDoc = Read(c->GetFolderDocumentUnid());
    EXPECT_EQ(cDoc.ancestry, bDoc.ancestry + "~" + std::string(c->GetFolderDocumentUnid()));
    EXPECT_EQ(std::string(c->GetFolderAncestry()), cDoc.ancestry);
    EXPECT_EQ(cDoc.parentId, std::string(b->FolderUNID));
    EXPECT_TRUE(Filed(std::string(b->GetInternalName()), c->GetFolderDocumentUnid()));
    // One B after two calls that named it: the second call found the level and made nothing.
    EXPECT_EQ(CountNamed("B"), 1);
    EXPECT_EQ(CountNamed("C"), 1);

    // A new build shows them in the tree.
    CVantryCorvalePlace& again = OpenPlace("tree8");
    (void)again;
    ASSERT_NE(Folder("Events\\B\\C"), nullptr);
    EXPECT_STREQ(Folder("Events\\B\\C")->FolderUNID, c->FolderUNID);
}

// With nothing above it, the ancestry is the folder's own document id without a separator.
TEST_F(CreateMissingTest, NewTopLevelHoldsItsOwnIdAndNoParent) {
    std::unique_ptr<CVantryCorvaleFolder> top = Create("Fresh");
    ASSERT_NE(top, nullptr) << static_cast<const char*>(m_place->GetErrorMessage());
    const FolderDocument doc = Read(top->GetFolderDocumentUnid());
    EXPECT_EQ(doc.ancestry, std::string(top->GetFolderDocumentUnid()));
    EXPECT_EQ(doc.parentId, "");
    EXPECT_STREQ(top->GetDisplayName(), "Fresh");
}

TEST_F(CreateMissingTest, NamesWithQuotesAreFoundOnTheSecondCall) {
    // Pasted between quotes as it stands, the second name would turn the search into h_Name = "x"
    // | h_Name = "Events" and find the Events folder. As a text constant it matches a folder of
    // exactly that name.
    for (const char* name : {"He said \"go\"", "x\" | h_Name = \"Events"}) {
        std::string path = name;
        std::unique_ptr<CVantryCorvaleFolder> first = Create(("Projects/" + path).c_str());
        ASSERT_NE(first, nullptr) << name << ": "
                                  << static_cast<const char*>(m_place->GetErrorMessage());
        EXPECT_NE(std::string(first->FolderUNID), Unid(kEvents)) << name;
        std::unique_ptr<CVantryCorvaleFolder> second = Create(("Projects/" + path).c_str());
        ASSERT_NE(second, nullptr) << name;
        EXPECT_STREQ(second->FolderUNID, first->FolderUNID) << name;
    }
    EXPECT_EQ(CountNamed("He said \"go\""), 1);
    EXPECT_EQ(CountNamed("x\" | h_Name = \"Events"), 1);
    EXPECT_EQ(CountNamed("Events"), 1);
}

// Namesakes of one level: the next level is looked up below both, and a
// missing one is made below the first, the one a page's path files under
// too; a second call makes nothing.
TEST_F(CreateMissingTest, NamesakesAreSearchedBelowBothAndTheFirstOneParents) {
    std::unique_ptr<CVantryCorvaleFolder> created = Create("Projects\\Garden\\Herbs");
    ASSERT_NE(created, nullptr) << static_cast<const char*>(m_place->GetErrorMessage());
    EXPECT_EQ(Read(created->GetFolderDocumentUnid()).parentId, Unid(kGarden1));
    std::unique_ptr<CVantryCorvaleFolder> again = Create("Projects\\Garden\\Herbs");
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again->FolderUNID, created->FolderUNID);
    // Still the two built ones, so the middle level was found and not made again.
    EXPECT_EQ(CountNamed("Garden"), 2);
    EXPECT_EQ(CountNamed("Herbs"), 1);
}

// The built Gardens lie below Projects, so a path of one level must match neither; a new folder
// raises the count from 2 to 3.
TEST_F(CreateMissingTest, ASubFolderNameIsNoTopLevelFolder) {
    std::unique_ptr<CVantryCorvaleFolder> garden = Create("Garden");
    ASSERT_NE(garden, nullptr) << static_cast<const char*>(m_place->GetErrorMessage());
    EXPECT_NE(std::string(garden->FolderUNID), Unid(kGarden1));
    EXPECT_NE(std::string(garden->FolderUNID), Unid(kGarden2));
    EXPECT_EQ(Read(garden->GetFolderDocumentUnid()).parentId, "");
    EXPECT_EQ(CountNamed("Garden"), 3);
}

// The caller's throw-all-errors mode comes back after a level is created:
// a page being filed goes on in the mode its writer left.
TEST_F(CreateMissingTest, CreatingKeepsTheCallersMode) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        // A name of its own for each mode makes both passes create a level; a path that exists
        // would skip that step.
        const std::string path = "Events\\Mode" + std::to_string(mode);
        QzSetThrowAllErrorsGlobal(mode);
        std::unique_ptr<CVantryCorvaleFolder> folder = Create(path.c_str());
        // Read straight after the call and before the reset. The reset comes before the assertion,
        // which would otherwise leave the test with the mode still on.
        const int after = QzGetThrowAllErrorsGlobal();
        QzSetThrowAllErrorsGlobal(0);
        ASSERT_NE(folder, nullptr) << static_cast<const char*>(m_place->GetErrorMessage());
        EXPECT_EQ(after, mode);
        EXPECT_EQ(CountNamed("Mode" + std::to_string(mode)), 1);
    }
}

TEST_F(CreateMissingTest, TypeWithoutTemplateKeepsTheWritersText) {
    // The refusal must leave nothing behind: null comes back, the text names the level, no folder
    // document exists and the mode is 0.
    EXPECT_EQ(m_place->CreateFolder("Events\\Dates", VZ_FOLDER_CALENDAR), nullptr);
    EXPECT_NE(std::string(m_place->GetErrorMessage()).find("Dates"), std::string::npos)
        << static_cast<const char*>(m_place->GetErrorMessage());
    EXPECT_EQ(CountNamed("Dates"), 0);
    EXPECT_EQ(QzGetThrowAllErrorsGlobal(), 0);
}

TEST_F(CreateFolderTest, PathOfSeparatorsOnlyIsRefusedWithText) {
    for (const char* path : {"", "\\", "//", "/\\/"}) {
        // Cleared on each pass, so the text left by the path before cannot satisfy the check.
        m_place->SetErrorMessage("");
        EXPECT_EQ(m_place->CreateFolder(path, VZ_FOLDER_STANDARD_LIST), nullptr) << path;
        EXPECT_STRNE(m_place->GetErrorMessage(), "") << path;
    }
}

TEST_F(CreateFolderTest, ThrownSearchStatusBecomesNullAndText) {
    // With the database closed and the throw mode on, the level search fails by throwing.
    // CreateFolder has to catch that itself and turn it into null and a text.
    m_place->CloseDatabase();
    QzSetThrowAllErrorsGlobal(1);
    IVzFolder* folder = nullptr;
    EXPECT_NO_THROW(folder = m_place->CreateFolder("Events", VZ_FOLDER_STANDARD_LIST));
    QzSetThrowAllErrorsGlobal(0);
    EXPECT_EQ(folder, nullptr);
    EXPECT_STRNE(m_place->GetErrorMessage(), "");
}

} // namespace
