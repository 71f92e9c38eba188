#include "ActionFixture.h"

#include "VXMError.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <unistd.h>

TestField::TestField(const char* name, const char* text, VXInOut direction) {
    std::strncpy(buffer, text, sizeof buffer - 1);
    info.m_name = name;
    info.m_cType = 1;
    info.m_sqlType = 12;
    info.m_columnSize = sizeof buffer - 1;
    info.m_bufferLength = sizeof buffer;
    info.m_dataDirection = direction;
    indicator = static_cast<std::int32_t>(std::strlen(buffer));
}

TestField::TestField(const char* name, std::int32_t value, VXInOut direction) {
    number = value;
    info.m_name = name;
    info.m_cType = 4;
    info.m_sqlType = 4;
    info.m_columnSize = 4;
    info.m_bufferLength = 4;
    info.m_dataDirection = direction;
    indicator = 4;
}

ActionTest::ActionTest() {
    static std::atomic<int> counter{0};
    m_dir = std::filesystem::temp_directory_path() /
            ("vxmaction-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(m_dir);
    m_log = m_dir / "actions.log";
    CString error;
    EXPECT_EQ(CVXMError::SetLogFile(m_log.string().c_str(), error), 0) << error.GetString();
}

ActionTest::~ActionTest() {
    CVXMError::SetLogToStandardError();
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

void ActionTest::Catalogue(const std::vector<std::string>& actions, const std::string& sources) {
    std::string text = "{\"Actions\": [";
    for (std::size_t i = 0; i < actions.size(); ++i) {
        text += (i > 0 ? ",\n" : "\n") + actions[i];
    }
    text += "],\n\"DataSources\": [" + sources + "]}";
    const std::filesystem::path path = m_dir / "catalogue.json";
    std::ofstream(path) << text;
    ASSERT_EQ(m_cats.Load(path.string().c_str()), 0) << m_cats.GetErrorMessage().GetString();
}

TestField& ActionTest::Add(TestField field) {
    TestField& added = m_record.emplace_back(field);
    added.info.m_data = added.info.m_cType == 1 ? static_cast<void*>(added.buffer)
                                                : static_cast<void*>(&added.number);
    added.info.m_lengthOrIndicator = &added.indicator;
    m_fields.Add(&added.info);
    return added;
}

std::vector<std::string> ActionTest::Log() const {
    std::vector<std::string> texts;
    std::ifstream file(m_log);
    for (std::string line; std::getline(file, line);) {
        texts.push_back(line.size() > 20 ? line.substr(20) : line);
    }
    return texts;
}

void ActionTest::ClearLog() {
    std::filesystem::resize_file(m_log, 0);
}

bool InOrder(const std::vector<std::string>& log, const std::vector<std::string>& needles) {
    auto at = log.begin();
    for (const std::string& needle : needles) {
        at = std::find(at, log.end(), needle);
        if (at == log.end()) {
            return false;
        }
        ++at;
    }
    return true;
}

int Count(const std::vector<std::string>& log, const std::string& line) {
    return static_cast<int>(std::count(log.begin(), log.end(), line));
}
