/*
 * Checks that CSingleLock and CMutex exclude other threads and let go at the right time. The mutex
 * lets its owner in again, so a test on one thread could not see that it is held; each test
 * therefore probes it through OnOtherThread, which joins before the next step.
 */
#include "SingleLock.h"
#include "Mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Runs `body` on another thread and waits for it.
template <typename Body>
void OnOtherThread(Body body) {
    std::thread(body).join();
}

TEST(CSingleLockTest, TimesOutWhileAnotherThreadHolds) {
    CMutex mutex;
    CSingleLock mine(&mutex);
    EXPECT_FALSE(mine.IsLocked());
    ASSERT_TRUE(mine.Lock(150));
    EXPECT_TRUE(mine.IsLocked());

    OnOtherThread([&] {
        CSingleLock theirs(&mutex);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(theirs.Lock(50));
        // The limit is 45 rather than 50 to allow for coarse timers.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
        EXPECT_FALSE(theirs.IsLocked());
        EXPECT_TRUE(theirs.Unlock()); // nothing held: nothing to let go
    });

    EXPECT_TRUE(mine.Unlock());
    EXPECT_FALSE(mine.IsLocked());
    OnOtherThread([&] {
        CSingleLock theirs(&mutex);
        EXPECT_TRUE(theirs.Lock(0));
    });
}

TEST(CSingleLockTest, DestructorLetsGoAlsoOnException) {
    CMutex mutex;
    try {
        CSingleLock lock(&mutex, TRUE);
        EXPECT_TRUE(lock.IsLocked());
        throw 1;
    } catch (int) {
    }
    OnOtherThread([&] {
        CSingleLock theirs(&mutex);
        EXPECT_TRUE(theirs.Lock(0));
    });
}

TEST(CSingleLockTest, LockingTwiceThroughOneLockHoldsOnce) {
    CMutex mutex;
    {
        CSingleLock lock(&mutex);
        EXPECT_TRUE(lock.Lock());
        // The second Lock succeeds without adding a hold: after a single Unlock the other thread
        // gets the mutex at once.
        EXPECT_TRUE(lock.Lock(10));
        EXPECT_TRUE(lock.Unlock());
        OnOtherThread([&] { EXPECT_TRUE(CSingleLock(&mutex).Lock(0)); });
    }
    CSingleLock none(nullptr);
    EXPECT_FALSE(none.Lock(0));
}

// The mutex itself counts: two locks need two unlocks by the owner. An Unlock from another thread,
// or one more than was locked, returns FALSE.
TEST(CMutexTest, RecursiveForItsOwnerOnly) {
    CMutex mutex;
    ASSERT_TRUE(mutex.Lock());
    ASSERT_TRUE(mutex.Lock(0)); // the owner may take it again
    OnOtherThread([&] { EXPECT_FALSE(mutex.Unlock()); });
    EXPECT_TRUE(mutex.Unlock());
    OnOtherThread([&] { EXPECT_FALSE(mutex.Lock(0)); }); // still held once
    EXPECT_TRUE(mutex.Unlock());
    EXPECT_FALSE(mutex.Unlock());
    OnOtherThread([&] {
        EXPECT_TRUE(mutex.Lock(0));
        EXPECT_TRUE(mutex.Unlock());
    });
}

} // namespace
