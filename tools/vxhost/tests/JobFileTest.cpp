// Job files through the host over the version-7 demo place: what the loader
// refuses before the place is opened, and how the files a job names are found.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "PlaceHostFixture.h"

namespace {

class JobFileTest : public PlaceHostFixture {
protected:
    JobFileTest()
        : PlaceHostFixture("demo7", "alpha-srv", 20, "Ann Lee") {}

    void SetUp() override {
        PlaceHostFixture::SetUp();
        m_dir.WriteFile("cat.json", "{\"Actions\": []}\n");
    }

    // Runs `steps` (the JSON of the steps list) as the job file job.json.
    HostRunResult Job(const std::string& steps, const std::string& connection = "") {
        m_dir.WriteFile("job.json",
                        "{\"connection\": {\"server\": \"alpha-srv\", "
                        "\"db\": \"tessaly\\\\demo7\\\\main.qdb\", "
                        "\"user\": \"Ann Lee\", \"passwordEnv\": \"TVX_DEMO_PASSWORD\"" +
                            connection + "},\n \"catalog\": \"cat.json\",\n \"steps\": " + steps +
                            "}\n");
        return RunCommand(std::string(TVX_BINARY) + "/tools/vxhost/vxhost job " +
                          Quote(m_dir / "job.json"));
    }

    // A job file the loader refuses, and the text it refuses it with.
    struct Refused {
        const char* name;
        std::string steps;
        std::string connection;
        const char* text;
    };
    // Each job is refused with exit code 2, its line and its text.
    void ExpectRefused(const std::vector<Refused>& jobs) {
        for (const Refused& job : jobs) {
            SCOPED_TRACE(job.name);
            const HostRunResult run = Job(job.steps, job.connection);
            EXPECT_EQ(run.exitCode, 2) << run.output;
            EXPECT_NE(run.output.find("the job file " + (m_dir / "job.json") + ", line "),
                      std::string::npos)
                << run.output;
            EXPECT_NE(run.output.find(job.text), std::string::npos) << run.output;
        }
    }

    std::string Titles() {
        return Host("select 'Documents.Meeting Minutes' --column Title --sort Title").output;
    }
};

// A value cut at a NUL would name other pages: a delete of "Weekly
// meeting\0 that does not exist" deleted "Weekly meeting".
TEST_F(JobFileTest, TextsHoldingNulAreRefusedBeforeAnythingRuns) {
    const std::string before = Titles();
    ASSERT_NE(before.find("\"Weekly meeting\""), std::string::npos) << before;
    const std::string minutes = "\"table\": \"Documents.Meeting Minutes\"";
    ExpectRefused({
        {"search value",
         "[{\"operation\": \"delete\", " + minutes +
             ", \"search\": {\"Title\": \"Weekly meeting\\u0000 that does not exist\"}}]",
         "", "\"search\" holds a NUL character (\\u0000) after 14 bytes"},
        {"column name",
         "[{\"operation\": \"delete\", " + minutes +
             ", \"search\": {\"Title\\u0000x\": \"Weekly meeting\"}}]",
         "", "a column name of \"search\" holds a NUL character"},
        {"written value",
         "[{\"operation\": \"update\", " + minutes +
             ", \"search\": {\"Title\": \"Weekly meeting\"}, \"values\": {\"Decisions\": "
             "\"a\\u0000b\"}}]",
         "", "\"values\" holds a NUL character"},
        {"parameter",
         "[{\"operation\": \"delete\", " + minutes +
             ", \"where\": \"Title = ?\", \"params\": [\"Weekly meeting\\u0000x\"]}]",
         "", "\"params\" holds a NUL character"},
        {"table", "[{\"operation\": \"delete\", \"table\": \"Documents.All\\u0000\"}]", "",
         "\"table\" holds a NUL character"},
        {"connection text",
         "[{\"operation\": \"delete\", " + minutes + ", \"search\": {\"Title\": \"x\"}}]",
         ", \"user\": \"Ann\\u0000Lee\"", "\"user\" holds a NUL character"},
    });
    EXPECT_EQ(Titles(), before);
}

// A number out of its range would run as another one: "backend":
// 4294967316 ran as 20, "docKind": 4294967300 and --doc-kind 65540 as 4.
TEST_F(JobFileTest, NumbersOutOfRangeAreRefusedWithTheirName) {
    const std::string select = "[{\"operation\": \"select\", \"actions\": \"update\", "
                               "\"table\": \"Documents.All\", \"columns\": [\"Title\"]";
    ExpectRefused({
        {"back end past 32 bits", select + "}]", ", \"backend\": 4294967316",
         "\"backend\" must be from -2147483648 to 2147483647: 4294967316"},
        {"document kind past 32 bits", select + ", \"docKind\": 4294967300}]", "",
         "\"docKind\" must be from 0 to 65535: 4294967300"},
        {"document kind past 16 bits", select + ", \"docKind\": 65540}]", "",
         "\"docKind\" must be from 0 to 65535: 65540"},
        {"negative document kind", select + ", \"docKind\": -1}]", "",
         "\"docKind\" must be from 0 to 65535: -1"},
    });
    const struct {
        const char* arguments;
        const char* text;
    } options[] = {
        {"select Documents.All --column Title --doc-kind 65540",
         "--doc-kind: Value 65540 not in range 0 to 65535"},
        {"select Documents.All --column Title --doc-kind -1",
         "--doc-kind: Value -1 not in range 0 to 65535"},
        {"--backend 4294967316 --server alpha-srv --db x tables", "--backend = 4294967316"},
    };
    for (const auto& c : options) {
        SCOPED_TRACE(c.arguments);
        const HostRunResult run = RunCommand(std::string(TVX_BINARY) +
                                             "/tools/vxhost/vxhost --server alpha-srv --db "
                                             "'tessaly\\demo7\\main.qdb' " +
                                             c.arguments);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find(c.text), std::string::npos) << run.output;
    }
    // A kind in range still selects: 2 is the main topics.
    const HostRunResult kept = Job(select + ", \"docKind\": 2}]");
    EXPECT_EQ(kept.exitCode, 0) << kept.output;
    EXPECT_NE(kept.output.find("{\"Title\":\"Project plan\"}"), std::string::npos) << kept.output;
}

// The reader stops where the text nests deeper than a job file can: a file
// nested 20,000 deep took 964 MB before it was refused.
TEST_F(JobFileTest, NestingDeeperThanTheFormatIsRefusedWhereItStarts) {
    ExpectRefused({
        {"lists 20,000 deep", "[" + std::string(20000, '[') + std::string(20000, ']') + "]", "",
         "line 3, column 14: lists and objects nest deeper than 4 levels, more than a job file "
         "has"},
        {"object in a search value",
         "[{\"operation\": \"delete\", \"table\": \"Documents.All\", \"search\": {\"Title\": "
         "{\"x\": 1}}}]",
         "", "lists and objects nest deeper than 4 levels"},
    });
    // The deepest a job file goes is read: a step's search object.
    const HostRunResult deepest =
        Job("[{\"operation\": \"select\", \"actions\": \"update\", \"table\": "
            "\"Documents.All\", \"columns\": [\"Title\"], \"search\": {\"Title\": "
            "\"Project plan\"}}]");
    EXPECT_EQ(deepest.exitCode, 0) << deepest.output;
    EXPECT_NE(deepest.output.find("{\"Title\":\"Project plan\"}"), std::string::npos)
        << deepest.output;
}

// The files a job names are found from the job file's folder, wherever the
// job is run from: the catalogue, the password file and the files to attach.
TEST_F(JobFileTest, RelativePathsAreTakenFromTheJobFilesFolder) {
    m_dir.MakeDirs("jobs/files");
    m_dir.MakeDirs("elsewhere");
    m_dir.WriteFile("jobs/cat.json", "{\"Actions\": []}\n");
    m_dir.WriteFile("jobs/password", "demo\n");
    ASSERT_EQ(chmod((m_dir / "jobs/password").c_str(), 0600), 0);
    m_dir.WriteFile("jobs/files/notes.txt", "the notes");
    m_dir.WriteFile("jobs/job.json", R"j({
  "connection": {"server": "alpha-srv", "db": "tessaly\\demo7\\main.qdb", "user": "Ann Lee",
                 "passwordFile": "password"},
  "catalog": "cat.json",
  "steps": [{"operation": "insert", "table": "Documents.Meeting Minutes",
             "values": {"Title": "From a job"}, "attach": ["files/notes.txt"]}]
}
)j");
    // Run from another folder, which holds none of the files.
    const HostRunResult run = RunCommand("cd " + Quote(m_dir / "elsewhere") + " && " + TVX_BINARY +
                                         "/tools/vxhost/vxhost job ../jobs/job.json");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const HostRunResult detached =
        Host("select 'Documents.Meeting Minutes' --column Title --search 'Title=From a job' "
             "--detach " +
             Quote(m_dir / "out"));
    ASSERT_EQ(detached.exitCode, 0) << detached.output;
    EXPECT_NE(detached.output.find("/out/notes.txt\"}"), std::string::npos) << detached.output;
    EXPECT_EQ(RunCommand("cat " + Quote(m_dir / "out/notes.txt")).output, "the notes");
}

} // namespace
