// Folder creation by path on a version-8 place: levels are looked up from
// the top level down, each below the folders found for the level before, and
// names enter the searches only as text constants.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TreePlace.h"
#include "VantryFixture.h"

namespace {

class CreateFolderTest : public VantryFixture {
protected:
    void SetUp() override {
        VantryFixture::SetUp();
        Build(kTreePlace);
        OpenPlace("tree8");
    }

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

struct ExistingCase {
    const char* name;
    const char* path;
    const char* displayName;
    unsigned folder;
};

class ExistingPathTest : public CreateFolderTest,
                         public ::testing::WithParamInterface<ExistingCase> {};

TEST_P(ExistingPathTest, FindsTheLastLevelWithTheWholePathAsName) {
    const ExistingCase& c = GetParam();
    std::unique_ptr<CVantryCorvaleFolder> folder = Create(c.path);
    ASSERT_NE(folder, nullptr) << static_cast<const char*>(m_place->GetErrorMessage());
    EXPECT_STREQ(folder->GetDisplayName(), c.displayName);
    EXPECT_EQ(std::string(folder->FolderUNID), Unid(c.folder));
    EXPECT_EQ(std::string(folder->GetInternalName()), "h_" + Unid(c.folder));
    EXPECT_EQ(std::string(folder->GetFolderDocumentUnid()), DocUnid(c.folder));
    EXPECT_EQ(folder->GetParent(), m_place.get());
    EXPECT_EQ(folder->SubFolders.GetSize(), 0);
    // Not part of the collection.
    for (int i = 0; i < m_place->FolderArray.GetSize(); ++i) {
        EXPECT_NE(m_place->FolderArray[i], folder.get());
    }
}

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

struct MissingCase {
    const char* name;
    const char* path;
};

class MissingPathTest : public CreateFolderTest,
                        public ::testing::WithParamInterface<MissingCase> {};

// Until a level is created these paths must reach the creation of a new
// folder: none of them names an existing folder at the right level.
TEST_P(MissingPathTest, ReachesCreationOfTheMissingLevel) {
    std::unique_ptr<CVantryCorvaleFolder> folder = Create(GetParam().path);
    if (folder == nullptr) {
        EXPECT_NE(std::string(m_place->GetErrorMessage()).find("failed to create folder"),
                  std::string::npos)
            << static_cast<const char*>(m_place->GetErrorMessage());
        return;
    }
    EXPECT_NE(std::string(folder->FolderUNID), Unid(kEvents));
    EXPECT_NE(std::string(folder->FolderUNID), Unid(kGarden1));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, MissingPathTest,
    ::testing::Values(MissingCase{"SubFolderNameIsNoTopLevel", "Garden"},
                      MissingCase{"NotBelowThatParent", "Events\\Garden"},
                      MissingCase{"QuoteCannotCloseTheConstant", "x\" | h_Name = \"Events"}),
    [](const ::testing::TestParamInfo<MissingCase>& info) { return info.param.name; });

TEST_F(CreateFolderTest, PathOfSeparatorsOnlyIsRefusedWithText) {
    for (const char* path : {"", "\\", "//", "/\\/"}) {
        m_place->SetErrorMessage("");
        EXPECT_EQ(m_place->CreateFolder(path, VZ_FOLDER_STANDARD_LIST), nullptr) << path;
        EXPECT_STRNE(m_place->GetErrorMessage(), "") << path;
    }
}

TEST_F(CreateFolderTest, ThrownSearchStatusBecomesNullAndText) {
    m_place->CloseDatabase();
    QzSetThrowAllErrorsGlobal(1);
    IVzFolder* folder = nullptr;
    EXPECT_NO_THROW(folder = m_place->CreateFolder("Events", VZ_FOLDER_STANDARD_LIST));
    QzSetThrowAllErrorsGlobal(0);
    EXPECT_EQ(folder, nullptr);
    EXPECT_STRNE(m_place->GetErrorMessage(), "");
}

} // namespace
