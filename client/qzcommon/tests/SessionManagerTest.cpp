#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "QzDatabase.h"
#include "QzPasswordHash.h"
#include "QzServerUsers.h"
#include "QzStandinAdmin.h"
#include "TempDir.h"
#include "VXQzSessionManager.h"

namespace {

class SessionManagerTest : public ::testing::Test {
protected:
    void SetUp() override { m_manager = CVXQzSessionManager::GetSessionManager(); }
    void TearDown() override { CVXQzSessionManager::DeleteSessionManager(); }

    CVXQzSessionManager* m_manager = nullptr;
};

TEST_F(SessionManagerTest, OneManagerPerProcessUntilDeleted) {
    EXPECT_EQ(CVXQzSessionManager::GetSessionManager(), m_manager);
    CVXQzSessionManager::DeleteSessionManager();
    CVXQzSessionManager::DeleteSessionManager(); // twice is harmless
    // The member is refreshed because the old pointer is dead. The new address isn't compared with
    // the old one, since the allocator may reuse it.
    m_manager = CVXQzSessionManager::GetSessionManager();
    EXPECT_NE(m_manager, nullptr);
}

TEST_F(SessionManagerTest, RecordsStayUsableWhateverOtherSessionsDo) {
    TempDir dir;
    ASSERT_EQ(QzStandinAdmin::RegisterServer("S", dir.path().c_str(), "S"), 0u);
    QzDatabase made;
    // Created as "Names.qdb" but requested below as "names.qdb", so the lookup must also ignore
    // case.
    ASSERT_EQ(QzStandinAdmin::CreateDatabase("S", "Names.qdb", QzDatabaseInfo(), &made), 0u);
    made.Close();

    EXPECT_EQ(m_manager->Init("any password"), 1);
    VXQzScrivaSession* first = nullptr;
    VXQzScrivaSession* second = nullptr;
    int firstSlot = -1;
    int secondSlot = -1;
    ASSERT_EQ(m_manager->Open(first, firstSlot), 1);
    ASSERT_EQ(m_manager->Open(second, secondSlot), 1);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(firstSlot, secondSlot);
    EXPECT_EQ(m_manager->GetOpenSlotCount(), 2);

    // One session ends: its destructor resets the manager; the other goes on.
    EXPECT_EQ(m_manager->Close(firstSlot), 1);
    // The second slot is still open at this point, so this is a reset in the middle of another
    // session's life.
    EXPECT_EQ(m_manager->Reset(), 1);
    EXPECT_EQ(m_manager->Close(-1), 1); // a session never opened
    EXPECT_EQ(m_manager->Close(12345), 1);
    QzDatabase names;
    ASSERT_EQ(second->ScrivaSession.GetDatabase("names.qdb", &names, "S"), 0u);
    EXPECT_EQ(names.Open(128, ""), 0u);
    QzDatabase again;
    EXPECT_EQ(first->ScrivaSession.GetDatabase("names.qdb", &again, "S"), 0u)
        << "a closed slot's record stays valid";
    // Two slots were opened and one was closed; closing -1 and 12345 must not have changed the
    // count, which leaves 1.
    EXPECT_EQ(m_manager->GetOpenSlotCount(), 1);
    names.Close();
    QzStandinAdmin::ClearServers();
}

TEST_F(SessionManagerTest, OpenSignsTheRecordInWithTheInitPasswordAndThenForgetsIt) {
    TempDir dir;
    ASSERT_EQ(QzStandinAdmin::RegisterServer("S", dir.path().c_str(), "S"), 0u);
    QzDatabase made;
    ASSERT_EQ(QzStandinAdmin::CreateDatabase("S", "Names.qdb", QzDatabaseInfo(), &made), 0u);
    ASSERT_EQ(QzStandinAdmin::SetAcl(made, {{"-Default-", 5, 2, 0, {}}}, {}), 0u);
    made.Close();
    QzServerUser ann{"CN=Ann Lee/O=Harbour", "", {}};
    ASSERT_EQ(QzPasswordHash::Make("right", ann.passwordHash), 0u);
    ASSERT_EQ(QzServerUsers::Write(dir.path(), {ann}), 0u);
    QzStandinAdmin::SetDefaultUserName("Ann Lee");

    struct Case {
        const char* name;
        const char* password; // null: no Init before the Open
        QzStatus status;
    };
    const Case cases[] = {
        {"right password", "right", 0},
        {"a second Open without Init: the password was wiped", nullptr, QZ_ERR_SIGN_IN},
        {"wrong password", "wrong", QZ_ERR_SIGN_IN},
        {"right again", "right", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.password != nullptr) {
            EXPECT_EQ(m_manager->Init(c.password), 1);
        }
        VXQzScrivaSession* record = nullptr;
        int slot = -1;
        ASSERT_EQ(m_manager->Open(record, slot), 1);
        EXPECT_EQ(record->ScrivaSession.GetUserName(), "Ann Lee");
        QzDatabase names;
        EXPECT_EQ(record->ScrivaSession.GetDatabase("names.qdb", &names, "S"), c.status);
        if (c.status == 0) {
            EXPECT_EQ(names.Open(128, ""), 0u);
            names.Close();
        }
        m_manager->Close(slot);
    }
    // Reset wipes a password no Open took.
    EXPECT_EQ(m_manager->Init("right"), 1);
    EXPECT_EQ(m_manager->Reset(), 1);
    VXQzScrivaSession* record = nullptr;
    int slot = -1;
    ASSERT_EQ(m_manager->Open(record, slot), 1);
    QzDatabase names;
    EXPECT_EQ(record->ScrivaSession.GetDatabase("names.qdb", &names, "S"), QZ_ERR_SIGN_IN);
    QzStandinAdmin::SetDefaultUserName("Anonymous");
    QzStandinAdmin::ClearServers();
}

TEST_F(SessionManagerTest, SyncObjectLocksWithATimeOut) {
    std::timed_mutex& sync = m_manager->GetSyncObject();
    ASSERT_TRUE(sync.try_lock_for(std::chrono::milliseconds(150)));
    // Starts as true so that the final check passes only if the thread's own attempt failed.
    bool taken = true;
    // A second thread is needed because trying to lock a std::timed_mutex the same thread already
    // holds is undefined behaviour.
    std::thread other([&] {
        auto start = std::chrono::steady_clock::now();
        taken = sync.try_lock_for(std::chrono::milliseconds(150));
        // The wait is 150 ms and the check allows 10 ms less for timer tolerance. There is no
        // upper limit, as a busy machine may wake the thread late.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(140));
        if (taken) {
            sync.unlock();
        }
    });
    // Joining first makes `taken` safe to read and keeps the mutex held during the whole attempt.
    other.join();
    EXPECT_FALSE(taken);
    sync.unlock();
}

} // namespace
