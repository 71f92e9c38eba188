#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QzDatabase.h"
#include "QzDocument.h"
#include "QzNumbers.h"
#include "QzScrivaSession.h"
#include "QzStandinAdmin.h"
#include "QzStatus.h"
#include "QzText.h"
#include "QzViewFolder.h"
#include "TempDir.h"

// A place "tessaly\Alpha\main.qdb" in a fresh data directory, opened through
// the class library (and its procedural handle), with a fixed clock that each
// page written moves on.
class PlaceFixture : public ::testing::Test {
protected:
    static constexpr const char* kServer = "Tessaly01/Acme";

    void SetUp() override {
        m_savedSwitch = QzGetThrowAllErrorsGlobal();
        QzSetThrowAllErrorsGlobal(0);
        QzStandinAdmin::ClearServers();
        QzStandinAdmin::SetClock(170000000000); // 2023-11-14, advanced per page
        m_dir.MakeDirs("data");
        ASSERT_EQ(QzStandinAdmin::RegisterServer(kServer, (m_dir / "data").c_str(),
                                                 "CN=Tessaly01/O=Acme"),
                  0u);
        ASSERT_EQ(QzStandinAdmin::CreateDirectories(kServer, "tessaly\\Alpha"), 0u);
        QzDatabaseInfo info;
        info.title = "Alpha place";
        QzDatabase made;
        ASSERT_EQ(QzStandinAdmin::CreateDatabase(kServer, "tessaly\\Alpha\\main.qdb", info, &made),
                  0u);
        made.Close();
        ASSERT_EQ(m_session.GetDatabase("tessaly\\alpha\\main.qdb", &m_db, kServer), 0u);
        ASSERT_EQ(m_db.Open(128, ""), 0u);
        m_handle = m_db.GetDatabaseHandle(1);
        ASSERT_NE(m_handle, 0u);
    }

    void TearDown() override {
        m_db.Close();
        QzStandinAdmin::ClearServers();
        QzStandinAdmin::UseSystemClock();
        QzSetThrowAllErrorsGlobal(m_savedSwitch);
    }

    // A saved page with text items given as name/value pairs.
    QzDocument Page(const std::vector<std::pair<std::string, std::string>>& texts) {
        QzDocument doc;
        EXPECT_EQ(m_db.CreateDocument(&doc), 0u);
        EXPECT_EQ(doc.SetForm("h_PageUI"), 0u);
        for (const auto& [name, value] : texts) {
            EXPECT_EQ(doc.CreateItem(name.c_str(), QzText(value.c_str()), 8, 0x20000), 0u);
        }
        EXPECT_EQ(doc.Save(0), 0u);
        QzStandinAdmin::AdvanceClock(100);
        return doc;
    }

    TempDir m_dir;
    QzScrivaSession m_session;
    QzDatabase m_db;
    DWORD m_handle = 0;
    int m_savedSwitch = 0;
};

// Views over the place, walked as the stores walk them.
class ViewFixture : public PlaceFixture {
protected:
    // Note ids of a walk with GotoFirst and Goto(6) up to the end status.
    std::vector<DWORD> Walk(QzViewFolder& view) {
        std::vector<DWORD> ids;
        QzVFNavigator navigator;
        EXPECT_EQ(view.GetNavigator(&navigator), 0u);
        QzVFEntry entry;
        QzStatus status = navigator.GotoFirst(&entry);
        while (status == 0) {
            ids.push_back(entry.GetNoteID());
            status = navigator.Goto(6, &entry);
        }
        EXPECT_EQ(status, QZ_ERR_END_OF_ENTRIES);
        return ids;
    }
};
