/*
 * Answers with the stored time while g_fixed is set and with the system clock otherwise.
 */
#include "QzClock.h"

#include <atomic>
#include <chrono>

namespace {

std::atomic<bool> g_fixed{false};
std::atomic<std::int64_t> g_now{0};

} // namespace

std::int64_t QzClock::NowHundredths() {
    if (g_fixed.load()) {
        return g_now.load();
    }
    auto since = std::chrono::system_clock::now().time_since_epoch();
    // Whole division drops the rest: 1239 ms gives 123 hundredths.
    return std::chrono::duration_cast<std::chrono::milliseconds>(since).count() / 10;
}

void QzClock::SetFixed(std::int64_t hundredths) {
    // The value goes in before the flag, so a reader that sees the flag also finds the new time.
    g_now.store(hundredths);
    g_fixed.store(true);
}

void QzClock::Advance(std::int64_t hundredths) {
    g_now.fetch_add(hundredths);
}

void QzClock::UseSystemClock() {
    g_fixed.store(false);
}
