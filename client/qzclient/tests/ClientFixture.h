/*
 * Gives each test an open database on a newly registered server and undoes the process-wide
 * changes afterwards. The server list and the throw switch outlive a test, so SetUp clears or
 * saves them before use and TearDown puts them back.
 */
#pragma once

#include <gtest/gtest.h>

#include "QzDatabase.h"
#include "QzScrivaSession.h"
#include "QzStandinAdmin.h"
#include "QzStatus.h"
#include "TempDir.h"

// A server "Tessaly01/Acme" whose data directory is a fresh temp directory
// holding "tessaly\Alpha\main.qdb", opened through the class library.
class ClientFixture : public ::testing::Test {
protected:
    static constexpr const char* kServer = "Tessaly01/Acme";
    static constexpr const char* kReported = "CN=Tessaly01/O=Acme";

    void SetUp() override {
        m_savedSwitch = QzGetThrowAllErrorsGlobal();
        // Tests compare returned statuses, so errors must not be thrown.
        QzSetThrowAllErrorsGlobal(0);
        QzStandinAdmin::ClearServers();
        m_dir.MakeDirs("data");
        ASSERT_EQ(QzStandinAdmin::RegisterServer(kServer, (m_dir / "data").c_str(), kReported), 0u);
        ASSERT_EQ(QzStandinAdmin::CreateDirectories(kServer, "tessaly\\Alpha"), 0u);
        QzDatabaseInfo info;
        info.title = "Alpha place";
        info.replicaId[0] = 0x0A0B0C0D;
        info.replicaId[1] = 0x01020304;
        QzDatabase made;
        ASSERT_EQ(QzStandinAdmin::CreateDatabase(kServer, "tessaly\\Alpha\\main.qdb", info, &made),
                  0u);
        // The handle from creation is closed so that m_db has to find and open the file by itself.
        made.Close();
        m_session.SetUserName("CN=Ann Author/O=Acme");
        // Path and server are given in lower case on purpose, so every test depends on
        // case-insensitive look-up.
        ASSERT_EQ(m_session.GetDatabase("tessaly\\alpha\\main.qdb", &m_db, "tessaly01/acme"), 0u);
        ASSERT_EQ(m_db.Open(128, ""), 0u);
    }

    void TearDown() override {
        m_db.Close();
        QzStandinAdmin::ClearServers();
        QzSetThrowAllErrorsGlobal(m_savedSwitch);
    }

    TempDir m_dir;
    QzScrivaSession m_session;
    QzDatabase m_db;
    int m_savedSwitch = 0;
};
