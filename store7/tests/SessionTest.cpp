// The client session: the ini check, the session manager's slots and the
// manager lock with its time budget.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "QzStatusException.h"
#include "StoreFixture.h"
#include "SyncObject.h"
#include "VXQzScrivaSession.h"
#include "VXQzSessionManager.h"
#include "Vz7CorvaleApp.h"
#include "VzManagerLock.h"
#include "VzSession.h"

namespace {

// Tests opening, closing and copying client sessions against the one process-wide session manager,
// and the lock that guards calls to it. Since the manager is shared, slot counts are compared with
// a value read earlier in the same test, never with a fixed number. HeldLockTest keeps the real
// lock busy from a second thread to show that blocked calls give up after their time budget. The
// last tests run CVzManagerLock directly with fake lock objects and a fake clock, so the full
// default budget is checked without waiting for it.
CVXQzSessionManager& Manager() {
    return *CVz7CorvaleApp::GetSessionManager();
}

struct IniCase {
    const char* name;
    const char* contents; // null: no file at all
    int opened;
};

class SessionIniTest : public ::testing::TestWithParam<IniCase> {
protected:
    TempDir m_dir;
};

TEST_P(SessionIniTest, OpensOnlyWithTheClientSection) {
    const IniCase& c = GetParam();
    // The path is set even when no file is written, so the null case tests a named but missing ini
    // file, not an empty path.
    const std::string path = m_dir / "scriva.ini";
    if (c.contents != nullptr) {
        m_dir.WriteFile("scriva.ini", c.contents);
    }
    const int slotsBefore = Manager().GetOpenSlotCount();
    CVzSession session(VZ_TESSALY, "program", "user", "secret");
    session.SetScrivaIniPath(path.c_str());
    EXPECT_EQ(session.Open(), c.opened);
    if (c.opened == 0) {
        EXPECT_STREQ(session.GetErrorMessage(), "Error: Incorrect Scriva.ini specified");
        // The manager was not asked: no slot, no record.
        EXPECT_EQ(Manager().GetOpenSlotCount(), slotsBefore);
        EXPECT_EQ(session.GetSessionRecord(), nullptr);
        EXPECT_EQ(session.GetSessionSlot(), -1);
    } else {
        EXPECT_NE(session.GetSessionRecord(), nullptr);
        EXPECT_EQ(Manager().GetOpenSlotCount(), slotsBefore + 1);
    }
    // Close is also called after a refused Open, where it must not give back a slot that was never
    // taken.
    session.Close();
    EXPECT_EQ(Manager().GetOpenSlotCount(), slotsBefore);
}

// A section header without any values counts as missing, so "EmptySection" is refused just like a
// file without the section. The case names become part of the test names, where googletest allows
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionIniTest,
    ::testing::Values(IniCase{"MissingFile", nullptr, 0},
                      IniCase{"EmptySection", "[Scriva]\n[Other]\nKey=1\n", 0},
                      IniCase{"OtherSectionOnly", "[Other]\nKey=1\n", 0},
                      IniCase{"SectionWithValues", "[Scriva]\nDirectory=/data\n", 1},
                      // A long section still fits the check's small buffer.
                      IniCase{"SectionLongerThanTheBuffer",
                              "[Scriva]\nDirectory=/a/rather/long/directory/name\n", 1}),
    [](const ::testing::TestParamInfo<IniCase>& info) { return std::string(info.param.name); });

TEST(SessionTest, LibraryTookTheProcessManagerWhenItLoaded) {
    // No session is opened here first: the manager must already exist through loading the library.
    ASSERT_NE(CVz7CorvaleApp::GetSessionManager(), nullptr);
    EXPECT_EQ(CVz7CorvaleApp::GetSessionManager(), CVXQzSessionManager::GetSessionManager());
}

TEST(SessionTest, EmptyIniPathSkipsTheCheckAndOpenTurnsTheSwitchOff) {
    // The switch is process-wide, so the old value is kept and put back at the end for the tests
    // that follow.
    const int saved = QzGetThrowAllErrorsGlobal();
    QzSetThrowAllErrorsGlobal(1); // as a write leaves it
    CVzSession session(VZ_TESSALY, "program", "user", "secret");
    EXPECT_EQ(session.Open(), 1);
    EXPECT_EQ(QzGetThrowAllErrorsGlobal(), 0);
    EXPECT_NE(session.GetSessionRecord(), nullptr);
    EXPECT_GE(session.GetSessionSlot(), 0);
    EXPECT_EQ(session.IsScrivaInitialized(), 0);
    EXPECT_EQ(session.Close(), 1);
    QzSetThrowAllErrorsGlobal(saved);
}

TEST(SessionTest, CloseOfANeverOpenedSessionGivesOne) {
    const int slotsBefore = Manager().GetOpenSlotCount();
    CVzSession session(VZ_TESSALY, "", "", "");
    EXPECT_EQ(session.Close(), 1);
    EXPECT_EQ(session.GetSessionSlot(), -1);
    EXPECT_EQ(Manager().GetOpenSlotCount(), slotsBefore);
}

TEST(SessionTest, DestroyingOneSessionLeavesAnotherOpen) {
    CVzSession kept(VZ_TESSALY, "", "", "");
    ASSERT_EQ(kept.Open(), 1);
    // Read after kept has opened, so it includes that session's slot; once other has come and
    // gone, the count must be back at this value.
    const int slots = Manager().GetOpenSlotCount();
    {
        CVzSession other(VZ_VANTRY_CORVALE, "", "", "");
        ASSERT_EQ(other.Open(), 1);
        other.Close();
    } // the destructor resets the manager
    EXPECT_EQ(Manager().GetOpenSlotCount(), slots);
    EXPECT_NE(kept.GetSessionRecord(), nullptr);
    kept.Close();
}

// A copy takes over the same record pointer and slot number and does not open a session of its
// own. Only the original is closed here, since they all stand for one slot.
TEST(SessionTest, CopyKeepsTheRecordAndEveryMember) {
    CVzSession session(VZ_VANTRY_CORVALE, "program", "user", "secret");
    session.SetScrivaIniPath("");
    session.SetMessage("message");
    session.SetPortNumber(8080);
    ASSERT_EQ(session.Open(), 1);
    CVzSession copy(session);
    EXPECT_EQ(copy.GetVzType(), VZ_VANTRY_CORVALE);
    EXPECT_STREQ(copy.GetMessage(), "message");
    EXPECT_EQ(copy.GetPortNumber(), 8080u);
    EXPECT_EQ(copy.GetSessionRecord(), session.GetSessionRecord());
    EXPECT_EQ(copy.GetSessionSlot(), session.GetSessionSlot());
    CVzSession assigned(VZ_TESSALY, "", "", "");
    assigned = session;
    EXPECT_EQ(assigned.GetSessionSlot(), session.GetSessionSlot());
    EXPECT_STREQ(assigned.GetScrivaUserName(), "user");
    session.Close();
}

// Another thread holds the manager's lock from Hold() to Release().
class HeldLockTest : public ::testing::Test {
protected:
    // Returns only once the second thread really owns the manager's lock. m_held and m_release are
    // changed under m_lock and waited for with a predicate, so a notification sent before the
    // other side waits is not lost. The same thread locks and unlocks the manager.
    void Hold() {
        m_holder = std::thread([this] {
            Manager().GetSyncObject().lock();
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_held = true;
            }
            m_changed.notify_all();
            std::unique_lock<std::mutex> wait(m_lock);
            m_changed.wait(wait, [this] { return m_release; });
            Manager().GetSyncObject().unlock();
        });
        std::unique_lock<std::mutex> wait(m_lock);
        m_changed.wait(wait, [this] { return m_held; });
    }
    // Runs even when an ASSERT ends the test early; destroying a std::thread that is still
    // joinable would terminate the process.
    void TearDown() override { Release(); }

    // May be called more than once: the flag just stays set and the thread is joined only if it is
    // still joinable, so TearDown can follow a test that has already released.
    void Release() {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_release = true;
        }
        m_changed.notify_all();
        if (m_holder.joinable()) {
            m_holder.join();
        }
    }

    static long long Millis(std::chrono::steady_clock::time_point since) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - since)
            .count();
    }

    std::thread m_holder;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_release = false;
};

TEST_F(HeldLockTest, EachManagerCallWaitsItsBudgetAndIsSkipped) {
    // An opened session first, so that Close has a slot to (not) give back.
    auto opened = std::make_unique<CVzSession>(VZ_TESSALY, "", "", "");
    ASSERT_EQ(opened->Open(), 1);
    Hold();

    // Each try waits up to 20 ms for the lock and then sleeps 20 ms, so three tries take 120 ms.
    ShortLockTiming timing(3, 20, 20); // a budget of 3 x (20 + 20) ms
    const long long budget = 3 * (20 + 20);
    const int slots = Manager().GetOpenSlotCount();

    auto start = std::chrono::steady_clock::now();
    // Held by pointer so that the destructor can be run, and timed, at a chosen moment while the
    // lock is still taken.
    auto made = std::make_unique<CVzSession>(VZ_TESSALY, "", "", "");
    // Only a lower bound is checked, with 5 ms of tolerance, because a loaded machine can make the
    // wait longer but not much shorter.
    EXPECT_GE(Millis(start), budget - 5) << "constructor";

    start = std::chrono::steady_clock::now();
    EXPECT_EQ(made->Open(), 0);
    EXPECT_GE(Millis(start), budget - 5) << "Open";
    EXPECT_STREQ(made->GetErrorMessage(), "Error: session manager is busy");
    EXPECT_EQ(made->GetSessionRecord(), nullptr);

    start = std::chrono::steady_clock::now();
    // Close returns 1 even when the manager call was skipped, so only the slot count shows that
    // nothing was given back.
    EXPECT_EQ(opened->Close(), 1);
    EXPECT_GE(Millis(start), budget - 5) << "Close";
    EXPECT_EQ(Manager().GetOpenSlotCount(), slots) << "the slot was not given back";

    start = std::chrono::steady_clock::now();
    made.reset();
    EXPECT_GE(Millis(start), budget - 5) << "destructor";

    Release();
    // The skipped Close must have left the session's slot in place, so that this second call, with
    // the lock free, can return it.
    EXPECT_EQ(opened->Close(), 1);
    EXPECT_EQ(Manager().GetOpenSlotCount(), slots - 1);
    opened.reset();
}

TEST_F(HeldLockTest, OpenSkippedByTheLockLeavesTheSwitchAlone) {
    // Declared before the session so that it is destroyed after it: the session's destructor still
    // runs against the held lock and needs the short timing.
    ShortLockTiming timing(2, 5, 5);
    CVzSession session(VZ_TESSALY, "", "", "");
    Hold();
    const int saved = QzGetThrowAllErrorsGlobal();
    QzSetThrowAllErrorsGlobal(1);
    EXPECT_EQ(session.Open(), 0);
    // Open normally turns the switch off, but that happens under the lock, so a skipped Open must
    // leave the 1 set above.
    EXPECT_EQ(QzGetThrowAllErrorsGlobal(), 1);
    QzSetThrowAllErrorsGlobal(saved);
}

// A synchronisation object that never comes free and advances a fake clock
// by every wait, with the sleeps counted on the same clock.
std::atomic<long long> g_fakeClock{0};

class NeverFreeSync : public CSyncObject {
public:
    // Adds the whole timeout to the clock, as a real wait that runs out would, and returns at
    // once.
    BOOL Lock(DWORD timeout) override {
        g_fakeClock += timeout;
        ++attempts;
        return FALSE;
    }
    BOOL Unlock() override { return TRUE; }
    int attempts = 0;
};

void FakeSleep(DWORD milliseconds) {
    g_fakeClock += milliseconds;
}

TEST(ManagerLockTest, SpecifiedBudgetIsOneHundredTriesOfThreeHundredMilliseconds) {
    g_fakeClock = 0;
    VzManagerLockTiming timing; // the process default
    EXPECT_EQ(timing.Tries, 100);
    timing.SleepFunction = FakeSleep;
    NeverFreeSync sync;
    bool called = false;
    EXPECT_EQ(CVzManagerLock::Run(&sync, timing, [&] { called = true; }), 0);
    EXPECT_FALSE(called);
    EXPECT_EQ(sync.attempts, 100);
    // 100 tries of 150 ms waiting and 150 ms sleeping make 30000 ms. The exact match means that
    // the sleep also follows the last failed try.
    EXPECT_EQ(g_fakeClock.load(), 100 * (150 + 150));
}

// Free after some failed attempts: the call runs once and the lock is let go.
class FreeAfterSync : public CSyncObject {
public:
    explicit FreeAfterSync(int failures)
        : m_failures(failures) {}
    // Counts down the failures: with 5, the first five calls return FALSE and the sixth takes the
    // lock; with 0, the first call takes it.
    BOOL Lock(DWORD) override {
        if (m_failures-- > 0) {
            return FALSE;
        }
        held = true;
        return TRUE;
    }
    BOOL Unlock() override {
        held = false;
        ++unlocks;
        return TRUE;
    }
    bool held = false;
    int unlocks = 0;

private:
    int m_failures;
};

// Run returns 1 once the call has been made, and the five failed tries before it must not cause
// extra calls. The fake sleep keeps those tries from taking real time.
TEST(ManagerLockTest, CallRunsOnceTheLockComesFreeAndTheLockIsAlwaysLetGo) {
    VzManagerLockTiming timing;
    timing.SleepFunction = FakeSleep;
    FreeAfterSync sync(5);
    int calls = 0;
    EXPECT_EQ(CVzManagerLock::Run(&sync, timing, [&] { ++calls; }), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(sync.held);

    FreeAfterSync throwing(0);
    // The exception must reach the caller unchanged, with the lock released exactly once on the
    // way out; otherwise one failing call would block every later user of the manager.
    EXPECT_THROW(CVzManagerLock::Run(&throwing, timing, [] { throw QzStatusException(551); }),
                 QzStatusException);
    EXPECT_FALSE(throwing.held);
    EXPECT_EQ(throwing.unlocks, 1);
}

} // namespace
