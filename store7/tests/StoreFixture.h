#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "QzDatabase.h"
#include "QzPlaceBuilder.h"
#include "QzPlaceReader.h"
#include "QzScrivaSession.h"
#include "QzStandinAdmin.h"
#include "QzStatus.h"
#include "QzViewFolder.h"
#include "TempDir.h"
#include "VzManagerLock.h"
#include "VzSession.h"

// A server "alpha-srv" (reporting itself as "ALPHA-SRV", web port 8080) with
// a fresh data directory; tests describe the places they need and build them
// on disk with the place builder, then open them only through the store.
class StoreFixture : public ::testing::Test {
protected:
    static constexpr const char* kServer = "alpha-srv";

    // Tests start in the mode the process is in; whatever a test switches is
    // undone when it ends, so that the next test does not inherit it.
    void SetUp() override {
        m_savedSwitch = QzGetThrowAllErrorsGlobal();
        QzStandinAdmin::ClearServers();
        ASSERT_EQ(m_builder.SetUpServer(kServer, m_dir / "data", "ALPHA-SRV", m_port), 0u)
            << m_builder.GetErrorMessage();
        m_session = std::make_unique<CVzSession>(VZ_TESSALY, "program", "user", "secret");
        ASSERT_EQ(m_session->Open(), 1) << static_cast<const char*>(m_session->GetErrorMessage());
    }

    void TearDown() override {
        if (m_session) {
            m_session->Close();
        }
        m_session.reset();
        QzStandinAdmin::ClearServers();
        QzSetThrowAllErrorsGlobal(m_savedSwitch);
    }

    // Builds a place from description text ("place NAME" first).
    void Build(const std::string& text) {
        QzPlaceReader reader;
        QzPlaceDescription place;
        ASSERT_EQ(reader.ReadText(text, "test.place", place), 0u) << reader.GetErrorMessage();
        ASSERT_EQ(m_builder.Build(kServer, place), 0u) << m_builder.GetErrorMessage();
    }

    // A database of the server opened through the class library, for
    // damaging what the builder wrote.
    QzDatabase OpenRaw(const char* path) {
        QzScrivaSession client;
        QzDatabase database;
        EXPECT_EQ(client.GetDatabase(path, &database, kServer), 0u);
        EXPECT_EQ(database.Open(128, ""), 0u);
        return database;
    }

    // Removes the design of view `name` from the database at `path`.
    void DropView(const char* path, const char* name) {
        QzDatabase database = OpenRaw(path);
        QzViewFolder view;
        ASSERT_EQ(database.GetViewFolder(name, &view), 0u);
        ASSERT_EQ(QzStandinAdmin::DeleteNote(database, view.GetNoteID()), 0u);
        database.Close();
    }

    TempDir m_dir;
    QzPlaceBuilder m_builder;
    double m_port = 8080;
    std::unique_ptr<CVzSession> m_session;
    int m_savedSwitch = 0;
};

// Shortens the session manager's lock timing for one test.
class ShortLockTiming {
public:
    explicit ShortLockTiming(int tries = 3, DWORD timeout = 20, DWORD sleep = 20)
        : m_saved(CVzManagerLock::GetTiming()) {
        VzManagerLockTiming timing;
        timing.Tries = tries;
        timing.LockTimeout = timeout;
        timing.RetrySleep = sleep;
        CVzManagerLock::SetTiming(timing);
    }
    ~ShortLockTiming() { CVzManagerLock::SetTiming(m_saved); }
    ShortLockTiming(const ShortLockTiming&) = delete;
    ShortLockTiming& operator=(const ShortLockTiming&) = delete;

private:
    VzManagerLockTiming m_saved;
};
