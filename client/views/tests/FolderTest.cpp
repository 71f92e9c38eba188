// Folders: look-up by name, alias and universal id, members, creation from
// template views.
#include <gtest/gtest.h>

#include "InternalViewWriter.h"
#include "PlaceFixture.h"
#include "QzFormula.h"
#include "QzNoteArray.h"
#include "QzSearchOptions.h"
#include "QzStatusException.h"
#include "QzViewDesign.h"
#include "QzViewFormat.h"

namespace {

// Puts two template views into the database before a test: h_StandardList sorted by h_Name, and
// h_ResponseList without columns. A folder made from the first sorts its members, one made from
// the second keeps the order of adding.
class FolderTest : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        // A template view sorted by h_Name, as the place's built-in list views are.
        ASSERT_EQ(InternalViewWriter::Write(m_db.GetDatabaseHandle(1), "h_StandardList",
                                            "SELECT Form = \"h_PageUI\"", {{"h_Name", 1}}),
                  0);
        ASSERT_EQ(InternalViewWriter::Write(m_db.GetDatabaseHandle(1), "h_ResponseList",
                                            "SELECT Form = \"h_PageUI\"", {}),
                  0);
    }

    // Creates a folder as the design writer does: from a template, then
    // renamed, aliased with its own id and saved.
    QzViewFolder MakeFolder(const char* templateName, const char* systemName,
                            const char* displayName, std::string* aliasOut = nullptr) {
        // The helper returns a value, so it must use EXPECT: the fatal ASSERT macros compile only
        // in functions returning void. A failed step is recorded and the rest still runs.
        QzViewFolder templ;
        EXPECT_EQ(m_db.GetViewFolder(templateName, &templ), 0u);
        EXPECT_EQ(templ.Open(0), 0u);
        QzViewFolder created;
        EXPECT_EQ(m_db.CreateFolder(systemName, templ, 0, &created), 0u);
        // Looked up by the system name while it still holds; after the rename and save that name
        // is no longer found.
        QzViewFolder folder;
        EXPECT_EQ(m_db.GetViewFolder(systemName, &folder), 0u);
        QzUniversalID unid;
        EXPECT_EQ(folder.GetUniversalID(&unid), 0u);
        // The id is known only once the folder has been created, so the alias is set in a second
        // step and written by Save.
        const std::string alias = "h_" + unid.GetText();
        EXPECT_EQ(folder.SetName(displayName), 0u);
        EXPECT_EQ(folder.SetAlias(alias.c_str()), 0u);
        EXPECT_EQ(folder.Save(0), 0u);
        if (aliasOut != nullptr) {
            *aliasOut = alias;
        }
        return folder;
    }
};

// A folder answers to its display name in either case and to its alias; comparing note ids shows
// that the three look-ups reach the same note.
TEST_F(FolderTest, CreatedFolderIsFoundByDisplayNameAliasAndUniversalId) {
    std::string alias;
    QzViewFolder made = MakeFolder("h_ResponseList", "h_Sys1", "Documents", &alias);
    QzUniversalID unid;
    ASSERT_EQ(made.GetUniversalID(&unid), 0u);

    for (const std::string& name : {std::string("Documents"), std::string("documents"), alias}) {
        QzViewFolder found;
        ASSERT_EQ(m_db.GetViewFolder(name.c_str(), &found), 0u) << name;
        EXPECT_EQ(found.GetNoteID(), made.GetNoteID()) << name;
        EXPECT_TRUE(found.IsFolder());
    }
    // The system name was replaced by the display name.
    QzViewFolder old;
    EXPECT_EQ(m_db.GetViewFolder("h_Sys1", &old), QZ_ERR_VIEW_NOT_FOUND);

    // A design-note search by the id text gives the folder's note.
    QzSearchOptions options;
    options.SetNoteType(0xE0008);
    QzNoteArray notes;
    const std::string formula = "@Text(@DocumentUniqueID) = \"" + unid.GetText() + "\"";
    ASSERT_EQ(m_db.Search(QzFormula(formula.c_str()), options, &notes), 0u);
    ASSERT_EQ(notes.GetCount(), 1u);
    QzViewFolder byNote;
    ASSERT_EQ(m_db.GetViewFolder(notes.Get(0), &byNote), 0u);
    EXPECT_EQ(byNote.GetNoteID(), made.GetNoteID());
    EXPECT_EQ(byNote.GetName(), "Documents");
}

// Page creates a before b, but b is added first, so the expected order b, a differs from creation
// order. The third call adds b again, succeeds, and neither raises the count nor moves b.
TEST_F(FolderTest, MembersInTheOrderAddedAndAddingTwiceChangesNothing) {
    QzViewFolder folder = MakeFolder("h_ResponseList", "h_Sys1", "Documents");
    QzDocument a = Page({{"h_Name", "zeta"}});
    QzDocument b = Page({{"h_Name", "alpha"}});
    ASSERT_EQ(folder.FolderAddDocument(b), 0u);
    ASSERT_EQ(folder.FolderAddDocument(a), 0u);
    ASSERT_EQ(folder.FolderAddDocument(b), 0u);
    QzViewFolder reopened;
    ASSERT_EQ(m_db.GetViewFolder("Documents", &reopened), 0u);
    ASSERT_EQ(reopened.Open(0), 0u);
    EXPECT_EQ(reopened.GetEntryCount(), 2u);
    EXPECT_EQ(Walk(reopened), (std::vector<DWORD>{b.GetNoteID(), a.GetNoteID()}));

    // A deleted member leaves every folder.
    ASSERT_EQ(m_db.DeleteDocument(b), 0u);
    // Entries are a snapshot taken by Open, so the folder must be opened again before the deletion
    // shows.
    ASSERT_EQ(reopened.Open(0), 0u);
    EXPECT_EQ(Walk(reopened), (std::vector<DWORD>{a.GetNoteID()}));
}

// Both the order of adding and the order of creation would give a, b. The h_Name column taken over
// from the template compares the folded keys "zeta" and "alpha" and puts b first.
TEST_F(FolderTest, FolderFromASortedTemplateSortsItsMembers) {
    QzViewFolder folder = MakeFolder("h_StandardList", "h_Sys2", "Sorted");
    QzDocument a = Page({{"h_Name", "zeta"}});
    QzDocument b = Page({{"h_Name", "Alpha"}});
    ASSERT_EQ(folder.FolderAddDocument(a), 0u);
    ASSERT_EQ(folder.FolderAddDocument(b), 0u);
    ASSERT_EQ(folder.Open(0), 0u);
    EXPECT_EQ(Walk(folder), (std::vector<DWORD>{b.GetNoteID(), a.GetNoteID()}));
}

TEST_F(FolderTest, FilingRefusals) {
    QzViewFolder view;
    ASSERT_EQ(m_db.GetViewFolder("h_StandardList", &view), 0u);
    QzDocument page = Page({{"h_Name", "x"}});
    QzDocument unsaved;
    ASSERT_EQ(m_db.CreateDocument(&unsaved), 0u);
    QzViewFolder folder = MakeFolder("h_ResponseList", "h_Sys1", "Documents");
    QzDocument empty;

    struct Case {
        const char* label;
        QzViewFolder& target;
        QzDocument& document;
        QzStatus expected;
    } cases[] = {
        {"a view is not a folder", view, page, QZ_ERR_NOT_FOLDER},
        {"an unsaved document has no id", folder, unsaved, QZ_ERR_INVALID_ARG},
        {"an empty document", folder, empty, QZ_ERR_EMPTY_OBJECT},
    };
    for (Case& c : cases) {
        EXPECT_EQ(c.target.FolderAddDocument(c.document), c.expected) << c.label;
    }
    // The refusal that came back as a status above is thrown while this switch is on. The switch
    // is global, so it goes back to 0 or later tests would run with it on.
    QzSetThrowAllErrorsGlobal(1);
    EXPECT_THROW(view.FolderAddDocument(page), QzStatusException);
    QzSetThrowAllErrorsGlobal(0);
}

TEST_F(FolderTest, LowestNoteIdWinsWhenNamesClash) {
    // Written before the folder, the view gets the lower note id. The folder's name differs from
    // it only in case, so the look-up for CLASH matches both and must settle on the view.
    ASSERT_EQ(InternalViewWriter::Write(m_db.GetDatabaseHandle(1), "Clash", "SELECT @True", {}), 0);
    // Creation goes through h_Sys1, so the clash arises only with the rename.
    QzViewFolder folder = MakeFolder("h_ResponseList", "h_Sys1", "clash");
    ScvNoteId first = 0;
    ASSERT_EQ(ScvFindDesignNote(m_db.GetDatabaseHandle(1), "Clash", 8, &first), 0);
    QzViewFolder found;
    ASSERT_EQ(m_db.GetViewFolder("CLASH", &found), 0u);
    EXPECT_EQ(found.GetNoteID(), first);
    EXPECT_LT(found.GetNoteID(), folder.GetNoteID());
    EXPECT_FALSE(found.IsFolder());
}

TEST_F(FolderTest, FolderWithFixedUniversalIdIsFoundByItsIdText) {
    // The fixtures write the discussion folder with a given id.
    QzNoteData note;
    note.noteClass = 8;
    ASSERT_EQ(QzUniversalID().SetText("54ABCBBAEEB9929805256708001671F3"), 0u);
    QzUniversalID unid;
    ASSERT_EQ(unid.SetText("54ABCBBAEEB9929805256708001671F3"), 0u);
    // Set before MakeFolder and WriteNote; the search below finds the folder only if both keep
    // this id.
    note.unid = unid;
    QzViewFolder templ;
    ASSERT_EQ(m_db.GetViewFolder("h_ResponseList", &templ), 0u);
    QzNoteData templateNote;
    ASSERT_EQ(QzStandinAdmin::ReadNote(m_db, templ.GetNoteID(), templateNote), 0u);
    ASSERT_EQ(QzViewDesign::MakeFolder(templateNote, "Discussion", note), 0u);
    ASSERT_EQ(QzViewDesign::SetAliases(note, {"h_Discussion"}), 0u);
    ASSERT_EQ(QzStandinAdmin::WriteNote(m_db, note), 0u);

    QzSearchOptions options;
    options.SetNoteType(0xE0008);
    QzNoteArray notes;
    ASSERT_EQ(m_db.Search(QzFormula("@Text(@DocumentUniqueID) = "
                                    "\"54ABCBBAEEB9929805256708001671F3\""),
                          options, &notes),
              0u);
    ASSERT_EQ(notes.GetCount(), 1u);
    QzViewFolder folder;
    ASSERT_EQ(m_db.GetViewFolder(notes.Get(0), &folder), 0u);
    EXPECT_TRUE(folder.IsFolder());
    QzViewFolder byAlias;
    ASSERT_EQ(m_db.GetViewFolder("h_discussion", &byAlias), 0u);
    EXPECT_EQ(byAlias.GetNoteID(), folder.GetNoteID());
}

// The folder and the page are obtained while the database is open and used after Close: the
// objects still exist and must answer with a status.
TEST_F(FolderTest, ClosedDatabaseGivesAStatusNotACrash) {
    QzViewFolder folder = MakeFolder("h_ResponseList", "h_Sys1", "Documents");
    QzDocument page = Page({{"h_Name", "x"}});
    m_db.Close();
    EXPECT_EQ(folder.Open(0), QZ_ERR_DB_NOT_OPEN);
    EXPECT_EQ(folder.FolderAddDocument(page), QZ_ERR_DB_NOT_OPEN);
    EXPECT_EQ(folder.Save(0), QZ_ERR_DB_NOT_OPEN);
    QzViewFolder none;
    EXPECT_EQ(m_db.GetViewFolder("Documents", &none), QZ_ERR_DB_NOT_OPEN);
}

} // namespace

namespace {

// A view format of one column whose compiled formula is `formula`.
std::string ColumnFormat(const std::string& formula) {
    QzViewFormat format;
    QzViewColumn column;
    column.itemName = column.title = "h_Name";
    column.sortFlags = 1;
    // The formula bytes are stored without being compiled here, which lets a caller plant a block
    // that is no compiled formula.
    column.formula = formula;
    format.columns.push_back(column);
    std::string bytes;
    format.Encode(bytes);
    return bytes;
}

// Designs written by the fixtures' own writer: the place's system views.
class SystemViewTest : public ViewFixture {
protected:
    // An ASSERT that fails here leaves only this helper; the calling test goes on.
    void Write(const char* name, const std::string& selection,
               const std::vector<InternalViewColumn>& columns = {}) {
        ASSERT_EQ(InternalViewWriter::Write(m_handle, name, selection, columns), 0);
    }
};

TEST_F(SystemViewTest, FormsViewWalksItsFormDocumentsInNameOrder) {
    Write("h_Forms", "SELECT h_Type = \"h_Form\"", {{"h_Name", 1}});
    // Named for their expected places: the note created first, "Page", comes second, after
    // "Calendar Page".
    const DWORD second = Page({{"h_Type", "h_Form"}, {"h_Name", "Page"}}).GetNoteID();
    const DWORD first = Page({{"h_Type", "h_Form"}, {"h_Name", "Calendar Page"}}).GetNoteID();
    // Fails the selection by its h_Type; if it were let in, its name would put it first in the
    // walk.
    Page({{"h_Type", "0"}, {"h_Name", "A page"}});
    QzViewFolder forms;
    ASSERT_EQ(m_db.GetViewFolder("h_Forms", &forms), 0u);
    ASSERT_EQ(forms.Open(0), 0u);
    EXPECT_FALSE(forms.IsFolder());
    EXPECT_EQ(Walk(forms), (std::vector<DWORD>{first, second}));
}

// Each case writes a working view under its own label, swaps one design item for a damaged one and
// opens the view. The look-up by name still has to succeed; the damage shows only at Open, which
// must leave the view closed and without entries.
TEST_F(SystemViewTest, DamagedDesignItemsGiveAStatusOnOpen) {
    struct Case {
        const char* label;
        const char* item;
        WORD type;
        // A std::string built with an explicit length can hold the zero byte in the cut-short
        // values, at which a plain literal would end.
        std::string value;
    } cases[] = {
        {"view format cut short", "$ViewFormat", QZ_TYPE_VIEW_FORMAT, std::string("\x01\x00", 2)},
        {"view format of another type", "$ViewFormat", QZ_TYPE_TEXT, "x"},
        {"collation cut short", "$Collation", QZ_TYPE_COLLATION, std::string("\x09\x00", 2)},
        {"formula that is no compiled block", "$Formula", QZ_TYPE_FORMULA, "garbage"},
        {"column formula that is no compiled block", "$ViewFormat", QZ_TYPE_VIEW_FORMAT,
         ColumnFormat("garbage")},
    };
    for (const Case& c : cases) {
        Write(c.label, "SELECT @True", {{"h_Name", 1}});
        ScvNoteId id = 0;
        ASSERT_EQ(ScvFindDesignNote(m_handle, c.label, 8, &id), 0);
        QzNoteData note;
        ASSERT_EQ(QzStandinAdmin::ReadNote(m_db, id, note), 0u);
        // The item the writer made is removed first, or the note would hold two of the same name.
        note.RemoveItems(c.item);
        note.items.push_back(QzNoteItem{c.item, c.type, 8, c.value});
        ASSERT_EQ(QzStandinAdmin::WriteNote(m_db, note), 0u);
        QzViewFolder view;
        ASSERT_EQ(m_db.GetViewFolder(c.label, &view), 0u) << c.label;
        EXPECT_NE(view.Open(0), 0u) << c.label;
        EXPECT_FALSE(view.IsOpen()) << c.label;
        EXPECT_EQ(view.GetEntryCount(), 0u) << c.label;
    }
}

// The names hold characters with a meaning in format strings, quoted formulas or SQL, besides
// accented letters and outer spaces, and must be matched as plain text. They are written together
// before the first look-up, so each name has to find its own view among the others.
TEST_F(SystemViewTest, NamesWithAnyCharactersAreLookedUpAsWritten) {
    const char* names[] = {"(h_x)",   "%s%n",      "a\"b\\c", "'; DELETE FROM notes; --",
                           "Ünïcödé", "  padded  "};
    for (const char* name : names) {
        Write(name, "SELECT @True");
    }
    for (const char* name : names) {
        QzViewFolder view;
        ASSERT_EQ(m_db.GetViewFolder(name, &view), 0u) << name;
        EXPECT_EQ(view.GetName(), name);
        ScvNoteId id = 0;
        EXPECT_EQ(ScvFindDesignNote(m_handle, name, 8, &id), 0) << name;
    }
    QzViewFolder none;
    // An empty name, a name without its outer spaces and a mere beginning find nothing: names are
    // neither trimmed nor matched by prefix.
    EXPECT_EQ(m_db.GetViewFolder("", &none), QZ_ERR_VIEW_NOT_FOUND);
    EXPECT_EQ(m_db.GetViewFolder("padded", &none), QZ_ERR_VIEW_NOT_FOUND);
    EXPECT_EQ(m_db.GetViewFolder("(h_x", &none), QZ_ERR_VIEW_NOT_FOUND);
}

} // namespace
