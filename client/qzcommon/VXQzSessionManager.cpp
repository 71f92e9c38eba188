#include "VXQzSessionManager.h"

#include "QzPasswordHash.h"
#include "QzStatusException.h"

namespace {

std::mutex g_singletonLock;
CVXQzSessionManager* g_manager = nullptr; // owned here, deleted by DeleteSessionManager

} // namespace

CVXQzSessionManager* CVXQzSessionManager::GetSessionManager() {
    std::lock_guard<std::mutex> guard(g_singletonLock);
    if (g_manager == nullptr) {
        g_manager = new CVXQzSessionManager();
    }
    return g_manager;
}

// Deleting null does nothing, so repeated calls are fine. Records die with the manager, and the
// next GetSessionManager builds a new one whose slots start at 0 again.
void CVXQzSessionManager::DeleteSessionManager() {
    std::lock_guard<std::mutex> guard(g_singletonLock);
    delete g_manager;
    g_manager = nullptr;
}

CVXQzSessionManager::~CVXQzSessionManager() {
    QzPasswordHash::Wipe(m_password);
}

int CVXQzSessionManager::Init(const char* password) {
    std::lock_guard<std::mutex> guard(m_lock);
    QzPasswordHash::Wipe(m_password);
    m_password = password != nullptr ? password : "";
    return 1;
}

int CVXQzSessionManager::Open(VXQzScrivaSession*& record, int& slot) {
    std::lock_guard<std::mutex> guard(m_lock);
    slot = m_nextSlot++;
    auto made = std::make_unique<VXQzScrivaSession>();
    made->Slot = slot;
    try {
        made->ScrivaSession.SignIn(m_password.c_str());
    } catch (const QzStatusException&) {
        // A refusal is the session's to report, at its first database.
    }
    QzPasswordHash::Wipe(m_password);
    record = made.get();
    m_records[slot] = std::move(made);
    m_open[slot] = true;
    return 1;
}

int CVXQzSessionManager::Close(int slot) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = m_open.find(slot);
    if (found != m_open.end()) {
        // The entry is marked, not erased, and the record stays in m_records. Using find keeps an
        // unknown slot from being added to the map.
        found->second = false;
    }
    return 1;
}

int CVXQzSessionManager::Reset() {
    std::lock_guard<std::mutex> guard(m_lock);
    bool anyOpen = false;
    for (const auto& entry : m_open) {
        anyOpen = anyOpen || entry.second;
    }
    if (!anyOpen) {
        QzPasswordHash::Wipe(m_password);
    }
    return 1;
}

int CVXQzSessionManager::GetOpenSlotCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    int count = 0;
    for (const auto& entry : m_open) {
        count += entry.second ? 1 : 0;
    }
    return count;
}
