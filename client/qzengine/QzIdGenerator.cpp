/*
 * Makes random file parts and counter-plus-time note parts from one process-wide state guarded by
 * g_lock.
 */
#include "QzIdGenerator.h"

#include <mutex>
#include <random>

#include "QzClock.h"

namespace {

std::mutex g_lock;
std::uint64_t g_state = 0;
bool g_seeded = false;
DWORD g_counter = 0;

// The caller must hold g_lock; locking here again would deadlock. The first call seeds the state
// and the counter unless Seed has run.
std::uint64_t NextRandom() {
    if (!g_seeded) {
        std::random_device device;
        g_state = (static_cast<std::uint64_t>(device()) << 32) ^ device();
        g_counter = static_cast<DWORD>(g_state >> 40);
        g_seeded = true;
    }
    // splitmix64: good spread from any seed, including 0.
    std::uint64_t z = (g_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

} // namespace

void QzIdGenerator::Seed(std::uint64_t seed) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_state = seed;
    g_counter = static_cast<DWORD>(seed);
    g_seeded = true;
}

void QzIdGenerator::NewFilePart(DWORD file[2]) {
    std::lock_guard<std::mutex> guard(g_lock);
    std::uint64_t value = NextRandom();
    file[0] = static_cast<DWORD>(value);
    file[1] = static_cast<DWORD>(value >> 32);
}

void QzIdGenerator::NewNotePart(DWORD note[2]) {
    std::lock_guard<std::mutex> guard(g_lock);
    // Seeding also sets the counter, so it must happen before the first increment. The drawn
    // number itself is not used.
    if (!g_seeded) {
        NextRandom();
    }
    note[0] = ++g_counter;
    note[1] = static_cast<DWORD>(QzClock::NowHundredths() / 100);
}
