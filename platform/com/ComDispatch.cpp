/*
 * Keeps a process-wide table from ProgID to factory and creates components from it. The functions
 * that touch the table lock its mutex, and registering an existing name replaces the factory.
 */
#include "ComDispatch.h"

#include <map>
#include <mutex>
#include <utility>

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, ComFactory> factories; // by ProgID, exact
};

// Built on first use, so registrations from static objects of any file are safe.
Registry& GetRegistry() {
    static Registry registry;
    return registry;
}

} // namespace

ComResult ComCreateInstance(const std::string& progId, std::unique_ptr<IComDispatch>& object) {
    // Cleared first so that a failed call never leaves the caller's previous object in place.
    object.reset();
    ComFactory factory;
    {
        Registry& registry = GetRegistry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        auto found = registry.factories.find(progId);
        if (found == registry.factories.end()) {
            return kComClassNotRegistered;
        }
        // The factory is copied under the lock and called after it is released. The mutex is not
        // recursive, so a factory that itself used the registry would otherwise deadlock.
        factory = found->second;
    }
    object = factory();
    return object ? kComOk : kComFail;
}

void ComRegisterComponent(const std::string& progId, ComFactory factory) {
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.factories[progId] = std::move(factory);
}

void ComUnregisterComponent(const std::string& progId) {
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.factories.erase(progId);
}

bool ComIsRegistered(const std::string& progId) {
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.factories.count(progId) != 0;
}

CComRegistration::CComRegistration(const char* progId, ComFactory factory) {
    ComRegisterComponent(progId, std::move(factory));
}
