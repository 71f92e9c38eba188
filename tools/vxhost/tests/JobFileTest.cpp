// Job files through the host over the version-7 demo place: what the loader
// refuses before the place is opened, and how the files a job names are found.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlaceHostFixture.h"

namespace {

class JobFileTest : public PlaceHostFixture {
protected:
    JobFileTest()
        : PlaceHostFixture("demo7", "alpha-srv", 20) {}

    void SetUp() override {
        PlaceHostFixture::SetUp();
        m_dir.WriteFile("cat.json", "{\"Actions\": []}\n");
    }

    // Runs `steps` (the JSON of the steps list) as the job file job.json.
    HostRunResult Job(const std::string& steps, const std::string& connection = "") {
        m_dir.WriteFile("job.json", "{\"connection\": {\"server\": \"alpha-srv\", "
                                    "\"db\": \"tessaly\\\\demo7\\\\main.qdb\"" +
                                        connection +
                                        "},\n \"catalog\": \"cat.json\",\n \"steps\": " + steps +
                                        "}\n");
        return RunCommand(std::string(TVX_BINARY) + "/tools/vxhost/vxhost job " +
                          Quote(m_dir / "job.json"));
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
    struct Case {
        const char* name;
        std::string steps;
        std::string connection;
        const char* text;
    };
    const Case cases[] = {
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HostRunResult run = Job(c.steps, c.connection);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find("the job file " + (m_dir / "job.json") + ", line "),
                  std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find(c.text), std::string::npos) << run.output;
    }
    EXPECT_EQ(Titles(), before);
}

} // namespace
