/*
 * Sets up a registered server with two databases under a temp directory before each test and
 * clears the registration afterwards. SetUp goes from the server to its directory, the databases
 * and last the client session that opens m_db, since each step needs the one before it.
 */
#pragma once

#include <gtest/gtest.h>

#include "QzDatabase.h"
#include "QzScrivaSession.h"
#include "QzStandinAdmin.h"
#include "QzStatus.h"
#include "TempDir.h"

// A server whose data directory is a fresh temp directory holding a place
// "Alpha" with its place and contacts databases; m_db is the place database,
// open.
class PlaceFixture : public ::testing::Test {
protected:
    static constexpr const char* kServer = "Tessaly01/Acme";
    static constexpr const char* kPlacePath = "tessaly\\Alpha\\main.qdb";
    static constexpr const char* kContactsPath = "tessaly\\Alpha\\contacts1.qdb";

    void SetUp() override {
        // Saved ahead of the first ASSERT: googletest runs TearDown even when SetUp fails part
        // way, and TearDown writes this value back.
        m_savedSwitch = QzGetThrowAllErrorsGlobal();
        QzSetThrowAllErrorsGlobal(0);
        QzStandinAdmin::ClearServers();
        m_dir.MakeDirs("data");
        ASSERT_EQ(QzStandinAdmin::RegisterServer(kServer, (m_dir / "data").c_str(),
                                                 "CN=Tessaly01/O=Acme"),
                  0u);
        ASSERT_EQ(QzStandinAdmin::CreateDirectories(kServer, "tessaly\\Alpha"), 0u);
        for (const char* path : {kContactsPath, kPlacePath}) {
            QzDatabaseInfo info;
            info.title = path;
            QzDatabase made;
            ASSERT_EQ(QzStandinAdmin::CreateDatabase(kServer, path, info, &made), 0u);
            made.Close();
        }
        QzScrivaSession client;
        ASSERT_EQ(client.GetDatabase(kPlacePath, &m_db, kServer), 0u);
        ASSERT_EQ(m_db.Open(128, ""), 0u);
    }

    void TearDown() override {
        m_db.Close();
        QzStandinAdmin::ClearServers();
        QzSetThrowAllErrorsGlobal(m_savedSwitch);
    }

    // Declared before m_db, so it is destroyed after it.
    TempDir m_dir;
    QzDatabase m_db;
    int m_savedSwitch = 0;
};
