// Places: the place path, opening with the web port, the form collection
// and the group records.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "QzDocument.h"
#include "QzDocumentArray.h"
#include "QzFormula.h"
#include "QzNumbers.h"
#include "QzSearchOptions.h"
#include "QzText.h"
#include "StoreFixture.h"
#include "Tessaly.h"
#include "VzForm.h"
#include "VzGroupInfo.h"

namespace {

// Place text that Build turns into a database for most tests here. The expected numbers come from
// it: four pseudo-forms plus the three forms below give seven entries, and only one of the two
// groups has members. Chen Wu is listed in the group without being a member of the place. A new
// form, or another order of forms, shifts the indexes 4 to 6 used further down.
const char* const kAlpha = R"(place alpha
  version 7
member "Ann Lee"
  system "CN=Ann Lee/O=Harbour"
member "Ben Ortiz"
  system "CN=Ben Ortiz/O=Harbour"
group "Harbour Team"
  system "Harbour Team"
  description "Everyone on the project"
  members "CN=Ann Lee/O=Harbour" "CN=Ben Ortiz/O=Harbour" "CN=Chen Wu/O=Harbour"
group "Visitors"
  description "No members yet"
  nomembers
form "Page"
form "Meeting Minutes"
  field Attendees h_TextInput
form "Issue"
)";

// Copies the display names into std::string so that whole lists can be compared in one check. The
// static_cast is not checked at run time, so the array may hold nothing but IVzForm objects.
std::vector<std::string> FormNames(const CObArray& forms) {
    std::vector<std::string> names;
    names.reserve(forms.GetSize());
    for (int i = 0; i < forms.GetSize(); ++i) {
        names.emplace_back(static_cast<const IVzForm*>(forms[i])->GetDisplayName());
    }
    return names;
}

// Works on the constructor alone: the session is not opened and no database is built.
// "alpha\rooms\team1.qdb" is cut at its first backslash, which gives "alpha" as display name and
// as sub-room path. Without a backslash the whole text is the name and the sub-room path is empty.
// A backslash at position 0 does not cut, so "\alpha" stays whole.
TEST(PlacePathTest, NameUpToTheFirstBackslashNamesThePlace) {
    struct Case {
        const char* path;
        const char* display;
        const char* subRoomPath;
    };
    const Case cases[] = {
        {"alpha", "alpha", ""},
        {"alpha\\main.qdb", "alpha", "alpha"},
        {"alpha\\rooms\\team1.qdb", "alpha", "alpha"},
        {"\\alpha", "\\alpha", ""},
        {"", "", ""},
    };
    CVzSession session(VZ_TESSALY, "", "", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CTessaly place(&session, c.path, "alpha-srv", "main.qdb", "tessaly");
        EXPECT_STREQ(place.GetDisplayName(), c.display);
        EXPECT_STREQ(place.GetRootVzName(), c.display);
        EXPECT_STREQ(place.GetSubRoomAbsolutePath(), c.subRoomPath);
        EXPECT_EQ(place.GetTotalSubRoom(), 0u);
        EXPECT_EQ(place.IsSubRoom(), 0);
        // An arbitrary start value: finding it again afterwards shows that a refused GetDBHandle
        // leaves the caller's variable alone.
        DWORD handle = 4711;
        EXPECT_EQ(place.GetDBHandle(handle), 0);
        EXPECT_EQ(handle, 4711u);
    }
}

class PlaceTest : public StoreFixture {
protected:
    // The place gets a raw pointer to the fixture's session and does not own it, so it has to be
    // gone before the session is. The tests keep it in a local variable, which ends with the test
    // body.
    std::unique_ptr<CTessaly> Place(const char* path = "alpha\\main.qdb") {
        return std::make_unique<CTessaly>(m_session.get(), path, kServer, "main.qdb", "tessaly");
    }
};

TEST_F(PlaceTest, OpenReadsThePortAndBuildsTheFormCollection) {
    Build(kAlpha);
    auto place = Place();
    ASSERT_EQ(place->OpenDatabase(), 1) << static_cast<const char*>(place->GetErrorMessage());
    EXPECT_EQ(m_session->GetPortNumber(), 8080u);
    EXPECT_EQ(FormNames(place->FormArray),
              (std::vector<std::string>{"Members", "Groups", "$ZQ_DBACL", "All", "Page",
                                        "Meeting Minutes", "Issue"}));
    EXPECT_EQ(place->GetFormCount(), 7);
    const auto* members = static_cast<const IVzForm*>(place->FormArray[0]);
    EXPECT_STREQ(members->GetInternalName(), "h_Members");
    EXPECT_STREQ(static_cast<const IVzForm*>(place->FormArray[2])->GetInternalName(),
                 "h_$ZQ_DBACL");
    EXPECT_STREQ(static_cast<const IVzForm*>(place->FormArray[3])->GetInternalName(), "h_All");
    EXPECT_STREQ(members->GetParentName(), "alpha");

    // System index i belongs to display index i + 4.
    CString name;
    // The four pseudo-forms have a display index but no system index. "Page" is therefore 4 in the
    // first lookup and 0 in the second.
    EXPECT_EQ(place->GetFormDisplayName(4, name), 1);
    EXPECT_STREQ(name, "Page");
    EXPECT_EQ(place->GetFormInternalName(0, name), 1);
    // The place text gives "Page" no system name of its own, so the builder is asked which one it
    // assigned.
    const std::string pageSystemName = m_builder.GetFormSystemName("main.qdb", "Page");
    EXPECT_EQ(std::string(name), pageSystemName);
    // Seven forms end at display index 6, so 7 is one past the end. This lookup empties the string
    // when it fails, while the internal-name lookup below leaves the old text standing.
    EXPECT_EQ(place->GetFormDisplayName(7, name), 0);
    EXPECT_STREQ(name, "");
    name = "kept";
    EXPECT_EQ(place->GetFormInternalName(3, name), 0);
    EXPECT_STREQ(name, "kept");
    // This overload looks up by system name, and the test reads its result from the string only.
    // An unknown name empties the string, so an empty text is the sign of a miss.
    place->GetFormDisplayName(CString(pageSystemName.c_str()), name);
    EXPECT_STREQ(name, "Page");
    place->GetFormDisplayName(CString("h_Unknown"), name);
    EXPECT_STREQ(name, "");
}

TEST_F(PlaceTest, WithoutTheFormViewOnlyThePseudoFormsAreListed) {
    Build(kAlpha);
    // The view is removed after the build and before the open. Opening still succeeds, because a
    // missing form view costs only the forms it would have listed.
    DropView("tessaly\\alpha\\main.qdb", "h_Forms");
    auto place = Place();
    ASSERT_EQ(place->OpenDatabase(), 1);
    EXPECT_EQ(FormNames(place->FormArray),
              (std::vector<std::string>{"Members", "Groups", "$ZQ_DBACL", "All"}));
}

TEST_F(PlaceTest, FormWithoutSystemNameGetsAnEmptyInternalName) {
    Build(R"(place alpha
  version 7
form "First"
  system c_First
form "Second"
  nosystem
)");
    auto place = Place();
    ASSERT_EQ(place->OpenDatabase(), 1);
    // Four pseudo-forms and two forms. The second form keeps its place in the display list
    // although it has no system name, so the list of system names is one shorter than the forms
    // suggest.
    ASSERT_EQ(place->FormArray.GetSize(), 6);
    EXPECT_STREQ(static_cast<const IVzForm*>(place->FormArray[4])->GetInternalName(), "c_First");
    EXPECT_STREQ(static_cast<const IVzForm*>(place->FormArray[5])->GetDisplayName(), "Second");
    EXPECT_STREQ(static_cast<const IVzForm*>(place->FormArray[5])->GetInternalName(), "");
    CString name;
    EXPECT_EQ(place->GetFormInternalName(1, name), 0); // only one system name was read
}

TEST_F(PlaceTest, OpenTwiceAndReopenKeepOneFormCollection) {
    Build(kAlpha);
    auto place = Place();
    ASSERT_EQ(place->OpenDatabase(), 1);
    // Only the address matters here: after closing and reopening, index 4 must hold the same
    // object and not an equal new one.
    const void* first = place->FormArray[4];
    EXPECT_EQ(place->OpenDatabase(), 1);
    // A second open counts as success and returns 1, yet it sets a message. The message alone
    // therefore does not tell failure from success.
    EXPECT_STREQ(place->GetErrorMessage(), "Database already opened");
    EXPECT_EQ(place->CloseDatabase(), 1);
    DWORD handle = 0;
    EXPECT_EQ(place->GetDBHandle(handle), 0);
    ASSERT_EQ(place->OpenDatabase(), 1);
    // Still 7 and not 14: reopening does not append the forms again.
    EXPECT_EQ(place->FormArray.GetSize(), 7);
    EXPECT_EQ(place->FormArray[4], first); // the driver's tables still point here
}

TEST_F(PlaceTest, MissingDatabaseGivesTheStatusTextAndClearFlags) {
    Build(kAlpha);
    for (int throwing : {0, 1}) {
        SCOPED_TRACE(throwing);
        // The switch is global and would carry over into later tests. The loop uses EXPECT only,
        // so even a failed check runs on to the reset at its end.
        QzSetThrowAllErrorsGlobal(throwing);
        auto place = Place("nowhere\\main.qdb");
        EXPECT_EQ(place->OpenDatabase(), 0);
        EXPECT_FALSE(place->GetErrorMessage().IsEmpty());
        EXPECT_STRNE(place->GetErrorMessage(), "Database already opened");
        DWORD handle = 0;
        EXPECT_EQ(place->GetDBHandle(handle), 0);
        EXPECT_EQ(place->FormArray.GetSize(), 0);
        EXPECT_EQ(m_session->GetPortNumber(), 8080u); // the port is read first
        QzSetThrowAllErrorsGlobal(0);
    }
}

TEST_F(PlaceTest, PlaceOfAnUnopenedSessionRefusesToOpen) {
    Build(kAlpha);
    CVzSession unopened(VZ_TESSALY, "", "", "");
    CTessaly place(&unopened, "alpha", kServer, "main.qdb", "tessaly");
    EXPECT_EQ(place.OpenDatabase(), 0);
    EXPECT_STREQ(place.GetErrorMessage(), "Error: the session is not open");
    // The fixture's server document holds 8080, so 80 shows that its port did not reach this
    // session.
    EXPECT_EQ(unopened.GetPortNumber(), 80u);
    EXPECT_EQ(place.BuildFolderCollection(), 0);
    EXPECT_EQ(place.GetSubRooms(1), 0);
}

TEST_F(PlaceTest, GroupRecordsFromTheContactsDatabase) {
    Build(kAlpha);
    auto place = Place();
    ASSERT_EQ(place->OpenDatabase(), 1); // the form collection opens the contacts database
    CPtrArray& groups = place->GetGroupRecords();
    ASSERT_EQ(groups.GetSize(), 1); // a group without members gives no record
    // The array stores untyped pointers, so the cast has to name exactly the type that was put in.
    auto* team = static_cast<VzGroupInfo*>(groups[0]);
    EXPECT_STREQ(team->Name, "Harbour Team");
    EXPECT_STREQ(team->SystemName, "Harbour Team");
    EXPECT_STREQ(team->Description, "Everyone on the project");
    EXPECT_EQ(team->MemberCount, 3);
    ASSERT_EQ(team->MemberNames.GetSize(), 3);
    // Chen Wu comes back although the place defines no such member: the record repeats the group's
    // own list.
    EXPECT_STREQ(team->MemberNames[2], "CN=Chen Wu/O=Harbour");
    EXPECT_EQ(place->OpenContactDB(), 1);
    EXPECT_STREQ(place->GetErrorMessage(), "Database already opened");
}

// The server document of "Names.qdb" changed before the place opens.
class PortTest : public PlaceTest {
protected:
    // Finds the one document whose Form is "Server", hands it to the callback and saves it
    // afterwards, so a callback only sets or deletes items. A failed ASSERT leaves this function
    // alone and the calling test goes on. Closing the raw handle ends the direct access before a
    // place is opened.
    void ChangeServerDocument(const std::function<void(QzDocument&)>& change) {
        QzDatabase names = OpenRaw("Names.qdb");
        QzSearchOptions options;
        QzDocumentArray found;
        ASSERT_EQ(names.Search(QzFormula("Form = \"Server\""), options, &found), 0u);
        ASSERT_EQ(found.GetCount(), 1u);
        QzDocument server = found.Get(0);
        ASSERT_EQ(server.Open(0), 0u);
        change(server);
        ASSERT_EQ(server.Save(0), 0u);
        names.Close();
    }
};

TEST_F(PortTest, PortIsTruncatedAndFallsBackTo80) {
    struct Case {
        const char* name;
        std::function<void()> damage;
        unsigned port;
    };
    // The cases build on each other, because the place is built once and no damage is undone.
    // Their order matters: once "NoServerDocument" has changed Form to "Person",
    // ChangeServerDocument finds nothing, so no case that uses it may follow. Removing the whole
    // file comes last.
    const Case cases[] = {
        {"AsWritten", [] {}, 8080},
        {"FractionIsCut",
         [this] {
             // 8080.9 becomes 8080; rounding would give 8081.
             ChangeServerDocument(
                 [](QzDocument& d) { d.CreateItem("HTTP_Port", QzNumbers(8080.9), 0, 0x20000); });
         },
         8080},
        {"NoPortItem",
         [this] { ChangeServerDocument([](QzDocument& d) { d.DeleteItem("HTTP_Port"); }); }, 80},
        {"DocumentOfAnotherServer",
         [this] {
             ChangeServerDocument([](QzDocument& d) {
                 d.CreateItem("ServerName", QzText("OTHER-SRV"), 0, 0x20000);
             });
         },
         80},
        {"NoServerDocument",
         [this] {
             ChangeServerDocument(
                 [](QzDocument& d) { d.CreateItem("Form", QzText("Person"), 0, 0x20000); });
         },
         80},
        {"NoNamesDatabase", [this] { std::filesystem::remove(m_dir / "data/Names.qdb"); }, 80},
    };
    Build(kAlpha);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        for (int throwing : {0, 1}) {
            // Port 1 is expected by no case. Without this reset, the value left by the round
            // before could satisfy the check even if this open had not set a port.
            m_session->SetPortNumber(1);
            QzSetThrowAllErrorsGlobal(throwing);
            auto place = Place();
            // Opening succeeds in each case, even with Names.qdb gone, and with the throwing
            // switch on or off: a port that cannot be read is no reason to refuse the place.
            EXPECT_EQ(place->OpenDatabase(), 1)
                << static_cast<const char*>(place->GetErrorMessage());
            EXPECT_EQ(m_session->GetPortNumber(), c.port) << "switch " << throwing;
            QzSetThrowAllErrorsGlobal(0);
        }
    }
}

TEST_F(PortTest, ReportedServerNameWithQuotesStillFindsItsDocument) {
    QzPlaceBuilder other;
    // The reported name contains quotes and a backslash, which would break a search formula if
    // pasted in unescaped. The second server has port 9090 instead of 8080, so the port at the end
    // shows whose document was found.
    ASSERT_EQ(other.SetUpServer("quote-srv", m_dir / "quoted", "QUOTE \"Q\" \\SRV", 9090), 0u)
        << other.GetErrorMessage();
    // The place object is created before its database exists; the files have to be there only when
    // OpenDatabase is called. Reading the text and building from the description are two steps,
    // each with its own status.
    CTessaly place(m_session.get(), "alpha", "quote-srv", "main.qdb", "tessaly");
    QzPlaceReader reader;
    QzPlaceDescription description;
    ASSERT_EQ(reader.ReadText(kAlpha, "alpha.place", description), 0u);
    ASSERT_EQ(other.Build("quote-srv", description), 0u) << other.GetErrorMessage();
    ASSERT_EQ(place.OpenDatabase(), 1);
    EXPECT_EQ(m_session->GetPortNumber(), 9090u);
}

} // namespace
