#include "QzNoteMerge.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "QzItemCodec.h"

namespace {

using Group = std::vector<const QzNoteItem*>;

std::string MergeKey(const QzNoteItem& item) {
    std::string key = QzNameKey(item.name);
    QzObjectInfo info;
    if (item.type == QZ_TYPE_OBJECT &&
        QzItemCodec::DecodeObject(item.type, reinterpret_cast<const BYTE*>(item.value.data()),
                                  item.value.size(), info) == 0) {
        key += '\0' + QzNameKey(info.name);
    }
    return key;
}

// The items of each key in note order; `keys` gets each item's key.
std::unordered_map<std::string, Group> GroupByKey(const std::vector<QzNoteItem>& items,
                                                  std::vector<std::string>& keys) {
    std::unordered_map<std::string, Group> groups;
    keys.reserve(items.size());
    for (const QzNoteItem& item : items) {
        keys.push_back(MergeKey(item));
        groups[keys.back()].push_back(&item);
    }
    return groups;
}

const Group& Find(const std::unordered_map<std::string, Group>& groups, const std::string& key) {
    static const Group none;
    auto found = groups.find(key);
    return found != groups.end() ? found->second : none;
}

bool SameItems(const Group& a, const Group& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(*a[i] == *b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

std::vector<QzNoteItem> QzNoteMerge::Apply(const std::vector<QzNoteItem>& origin,
                                           const std::vector<QzNoteItem>& copy,
                                           const std::vector<QzNoteItem>& stored) {
    if (origin == stored) {
        return copy; // no other writer came between: the copy as it is, in its order
    }
    std::vector<std::string> originKeys;
    std::vector<std::string> copyKeys;
    std::vector<std::string> storedKeys;
    const auto fromOrigin = GroupByKey(origin, originKeys);
    const auto fromCopy = GroupByKey(copy, copyKeys);
    const auto fromStored = GroupByKey(stored, storedKeys);
    std::unordered_map<std::string, bool> changedKeys;
    for (const auto* groups : {&fromOrigin, &fromCopy}) {
        for (const auto& [key, items] : *groups) {
            changedKeys.emplace(key, !SameItems(Find(fromOrigin, key), Find(fromCopy, key)));
        }
    }
    auto changed = [&changedKeys](const std::string& key) {
        auto found = changedKeys.find(key);
        return found != changedKeys.end() && found->second;
    };

    std::vector<QzNoteItem> merged;
    merged.reserve(copy.size() + stored.size());
    // In the stored order: a name the copy changed gets the copy's items in
    // the place of its first stored item.
    std::unordered_set<std::string> placed;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const std::string& key = storedKeys[i];
        if (!changed(key)) {
            merged.push_back(stored[i]);
        } else if (placed.insert(key).second) {
            for (const QzNoteItem* item : Find(fromCopy, key)) {
                merged.push_back(*item);
            }
        }
    }
    // Names the copy changed that the stored note does not have, in its order.
    for (std::size_t i = 0; i < copy.size(); ++i) {
        if (fromStored.count(copyKeys[i]) == 0 && changed(copyKeys[i])) {
            merged.push_back(copy[i]);
        }
    }
    return merged;
}
