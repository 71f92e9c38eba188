/*
 * Keeps events in order in a list built on first use; taking them leaves it empty.
 */
#include "OrderLog.h"

namespace {

std::vector<std::string>& Events() {
    static std::vector<std::string> events;
    return events;
}

} // namespace

void OrderLogAppend(const char* event) {
    Events().emplace_back(event);
}

std::vector<std::string> OrderLogTake() {
    std::vector<std::string> taken;
    taken.swap(Events());
    return taken;
}
