// Reflexive updates and deletes through the action module on real places:
// the triggering page is read back, the script runs over both sides, and the
// applied page the key names is updated or deleted, and no other.

#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <string>

#include "PageReader.h"
#include "SelectFixture.h"
#include "SelectPlaces.h"
#include "VXMAction.h"
#include "VXSysCats.h"

namespace {

const char* const kMirrorPlace = R"(place mirror
  version 7
form "Mirror"
  field Title h_Subject
  field Note h_TextInput
folder Copies
page copy1
  form Mirror
  folder Copies
  title "Kick-off"
  field Title "Kick-off"
  field Note "n"
page copy2
  form Mirror
  folder Copies
  title "Budget"
  field Title "Budget"
  field Note "m"
)";

// One text column of a record handed to the action module.
struct RecordField {
    RecordField(const char* name, const char* text, const char* side, bool key) {
        std::strncpy(buffer, text, sizeof buffer - 1);
        info.m_name = name;
        info.m_cType = SQL_C_CHAR;
        info.m_sqlType = SQL_VARCHAR;
        info.m_columnSize = sizeof buffer - 1;
        info.m_bufferLength = sizeof buffer;
        info.m_data = buffer;
        info.m_lengthOrIndicator = &indicator;
        info.m_keyField = key ? 1 : 0;
        if (side != nullptr) {
            info.m_firstSideName = side;
            info.m_secondSideName = side;
        }
        indicator = static_cast<std::int32_t>(std::strlen(buffer));
    }
    std::string Text() const { return std::string(buffer); }
    tagVXFieldInfo info;
    char buffer[256] = {};
    std::int32_t indicator = 0;
};

// The applied side's connection type: 12 has the module update through a
// cursor over a select whose key column is both input and output.
class ReflexiveRoadTest : public SelectFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        SelectFixture::SetUp();
        Build(kSelectPlace);
        Build(kMirrorPlace);
        Open("tessaly\\alpha\\main.qdb");
        m_appliedSession = std::make_unique<CVXSessionVz>(static_cast<VXConnectionType>(GetParam()),
                                                          "program", "user", "secret");
        m_applied = std::make_unique<CVXDatabaseVz>(m_appliedSession.get(), VXODBC_TESSALY, kServer,
                                                    "", "tessaly\\mirror\\main.qdb");
        ASSERT_EQ(m_applied->Open(), 0);
        ASSERT_EQ(m_applied->BuildTableCollection(""), 0);
        // The integration server has the columns of the tables it works on.
        ASSERT_NE(Table("Documents.Minutes"), nullptr);
        CVXTable* applied = nullptr;
        ASSERT_EQ(m_applied->GetTableDef("Copies.Mirror", applied), 0);
        ASSERT_EQ(applied->BuildFieldCollection(0), 0);
        // The triggering record with stale values the read-back replaces,
        // and the applied record's fields.
        m_triggering.push_back(Field(m_triggerFields, "Title", "Kick-off", "T_Title", true));
        m_triggering.push_back(Field(m_triggerFields, "Status", "stale", "T_Status", false));
        Field(m_appliedFields, "Title", "Kick-off", nullptr, true);
        m_note = Field(m_appliedFields, "Note", "n/a", nullptr, false);
        const std::string log = m_dir / "actions.log";
        CString error;
        ASSERT_EQ(CVXMError::SetLogFile(log.c_str(), error), 0) << error.GetString();
    }
    void TearDown() override {
        CVXMError::SetLogToStandardError();
        m_applied.reset();
        m_appliedSession.reset();
        SelectFixture::TearDown();
    }

    RecordField* Field(CPtrArray& fields, const char* name, const char* text, const char* side,
                       bool key) {
        RecordField& field = m_record.emplace_back(name, text, side, key);
        fields.Add(&field.info);
        return &field;
    }

    // One reflexive action of job "job" on the triggering table.
    void Catalogue(int kinds, const char* updateScript, const char* deleteScript) {
        const std::string text = std::string(R"({"Actions": [{"Name": "Back", "FirstKey": "job",
            "SecondKey": "Documents.Minutes", "OperationMask": 3, "Kinds": )") +
                                 std::to_string(kinds) +
                                 R"(, "FirstSourceId": 1, "SecondSourceId": 2,
            "ActionScriptType": 0, "ReflexiveUpdateScript": ")" +
                                 updateScript + R"(", "ReflexiveDeleteScript": ")" + deleteScript +
                                 R"("}], "DataSources": []})";
        const std::string path = m_dir / "catalogue.json";
        std::ofstream(path) << text;
        ASSERT_EQ(m_cats.Load(path.c_str()), 0) << m_cats.GetErrorMessage().GetString();
    }

    int Run(VX_OPERATION operation) {
        CVXMAction action(VX_SCRIPT_VBSCRIPT);
        return action.ExecuteReflexive(&m_cats, operation, "job", "Documents.Minutes",
                                       "Copies.Mirror", m_triggerFields, m_appliedFields,
                                       m_database.get(), m_applied.get());
    }

    std::map<std::string, std::string> Mirror() {
        PageReader reader(kServer, "tessaly\\mirror\\main.qdb");
        std::map<std::string, std::string> notes;
        for (const auto& row : reader.Rows("Copies.Mirror", {"Title", "Note"})) {
            notes[row.at("Title")] = row.at("Note");
        }
        return notes;
    }

    std::string Log() {
        std::ifstream in(m_dir / "actions.log");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::unique_ptr<CVXSessionVz> m_appliedSession;
    std::unique_ptr<CVXDatabaseVz> m_applied;
    CVXSysCats m_cats;
    std::deque<RecordField> m_record;
    std::vector<RecordField*> m_triggering;
    RecordField* m_note = nullptr;
    CPtrArray m_triggerFields;
    CPtrArray m_appliedFields;
};

TEST_P(ReflexiveRoadTest, UpdateWritesTheAppliedPageItsKeyNames) {
    Catalogue(1, "Note = T_Status & \\\"!\\\"", "");
    EXPECT_EQ(Run(VX_OP_UPDATE), 0) << Log();
    EXPECT_EQ(m_triggering[1]->Text(), "open"); // read back from the place
    EXPECT_EQ(Mirror(),
              (std::map<std::string, std::string>{{"Kick-off", "open!"}, {"Budget", "m"}}));
}

TEST_P(ReflexiveRoadTest, DeleteRemovesTheAppliedPageItsKeyNames) {
    Catalogue(0x100, "", "VX_DELETE = 1");
    EXPECT_EQ(Run(VX_OP_DELETE), 0) << Log();
    EXPECT_EQ(Mirror(), (std::map<std::string, std::string>{{"Budget", "m"}}));
    // A script that leaves the flag alone deletes nothing.
    Catalogue(0x100, "", "Note = \\\"x\\\"");
    EXPECT_EQ(Run(VX_OP_DELETE), 0) << Log();
    EXPECT_EQ(Mirror(), (std::map<std::string, std::string>{{"Budget", "m"}}));
}

INSTANTIATE_TEST_SUITE_P(ConnectionTypes, ReflexiveRoadTest, ::testing::Values(0, 12),
                         [](const auto& info) {
                             return info.param == 12 ? std::string("Cursor")
                                                     : std::string("Statement");
                         });

} // namespace
