#include "StringTable.h"

#include "String.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// The tables of every loaded library. Libraries register while they load and
// unregister while they unload, so it is never destroyed: a library may
// unload after this one's static objects are gone at process exit.
struct Registry {
    std::mutex mutex;
    std::vector<const CStringTable*> tables;
};

Registry& TheRegistry() {
    static auto* registry = new Registry;
    return *registry;
}

} // namespace

CStringTable::CStringTable(HINSTANCE module, const AfxStringEntry* entries, std::size_t count)
    : m_module(module)
    , m_entries(entries)
    , m_count(entries != nullptr ? count : 0) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.tables.push_back(this);
}

CStringTable::~CStringTable() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.tables.erase(std::remove(registry.tables.begin(), registry.tables.end(), this),
                          registry.tables.end());
}

const char* CStringTable::Find(UINT id) const {
    for (std::size_t i = 0; i < m_count; ++i) {
        if (m_entries[i].id == id) {
            return m_entries[i].text;
        }
    }
    return nullptr;
}

BOOL AfxLoadString(HINSTANCE module, UINT id, CString& text) {
    if (module == nullptr) {
        module = GetModuleHandle(nullptr);
    }
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (const CStringTable* table : registry.tables) {
        if (table->GetModule() != module) {
            continue;
        }
        if (const char* found = table->Find(id)) {
            text = found;
            return TRUE;
        }
    }
    text.Empty();
    return FALSE;
}
