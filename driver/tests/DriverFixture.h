#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "QzPlaceBuilder.h"
#include "QzPlaceReader.h"
#include "QzStandinAdmin.h"
#include "QzStatus.h"
#include "TempDir.h"
#include "VXDatabaseVz.h"
#include "VXSessionVz.h"

// A server "alpha-srv" with a fresh data directory and an empty options file;
// tests describe the places they need, build them on disk and open them only
// through the driver, as the integration server does.
class DriverFixture : public ::testing::Test {
protected:
    static constexpr const char* kServer = "alpha-srv";

    // The client's throw-all-errors mode is left as the test found it; a
    // test that leaves it changed fails.
    void SetUp() override {
        m_savedSwitch = QzGetThrowAllErrorsGlobal();
        QzStandinAdmin::ClearServers();
        ASSERT_EQ(m_builder.SetUpServer(kServer, m_dir / "data", "ALPHA-SRV", 8080), 0u)
            << m_builder.GetErrorMessage();
        WriteOptions("");
        setenv("TVX_OPTIONS", (m_dir / "options.ini").c_str(), 1);
    }

    void TearDown() override {
        unsetenv("TVX_OPTIONS");
        QzStandinAdmin::ClearServers();
        EXPECT_EQ(QzGetThrowAllErrorsGlobal(), m_savedSwitch)
            << "the client's throw-all-errors mode was left changed";
        QzSetThrowAllErrorsGlobal(m_savedSwitch);
    }

    // Builds a place from description text ("place NAME" first).
    void Build(const std::string& text) {
        QzPlaceReader reader;
        QzPlaceDescription place;
        ASSERT_EQ(reader.ReadText(text, "test.place", place), 0u) << reader.GetErrorMessage();
        ASSERT_EQ(m_builder.Build(kServer, place), 0u) << m_builder.GetErrorMessage();
    }

    // The driver's options: lines under the driver's own section.
    void WriteOptions(const std::string& lines) {
        m_dir.WriteFile("options.ini",
                        "[SOFTWARE\\Morvent Technology, Inc.\\Tavrix\\Server\\ZelOptions]\n" +
                            lines);
    }

    // A session and a database over `path`, opened; null (with the failure
    // recorded) when the open fails.
    CVXDatabaseVz* OpenDatabase(const char* path, VXODBCType backEnd = VXODBC_TESSALY) {
        m_session = std::make_unique<CVXSessionVz>(static_cast<VXConnectionType>(0), "program",
                                                   "user", "secret");
        m_database = std::make_unique<CVXDatabaseVz>(m_session.get(), backEnd, kServer, "", path);
        const long opened = m_database->Open();
        EXPECT_EQ(opened, 0) << static_cast<const char*>(m_database->GetNativeErrorText());
        return opened == 0 ? m_database.get() : nullptr;
    }

    TempDir m_dir;
    QzPlaceBuilder m_builder;
    std::unique_ptr<CVXSessionVz> m_session;
    std::unique_ptr<CVXDatabaseVz> m_database; // destroyed before the session
    int m_savedSwitch = 0;
};
