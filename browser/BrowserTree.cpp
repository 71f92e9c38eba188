/*
 * Keeps the tree as a map from handle to node, with each link stored twice: the parent in the
 * child's node, and the child in its parent's list or, for top-level items, in m_topLevel.
 * InsertItem writes both sides together. Lookups with an unknown handle return an empty or zero
 * value instead of failing.
 */
#include "BrowserTree.h"

void CBrowserTree::DeleteAllItems() {
    // m_next is left alone, so numbering goes on and old handles stay unknown.
    m_nodes.clear();
    m_topLevel.clear();
    m_selected = 0;
}

CBrowserTree::Item CBrowserTree::InsertItem(const CString& text, Item parent) {
    if (parent != kRoot && !Exists(parent)) {
        return 0;
    }
    const Item item = m_next++;
    Node node;
    node.text = text;
    node.parent = parent;
    m_nodes.emplace(item, node);
    if (parent == kRoot) {
        m_topLevel.push_back(item);
    } else {
        m_nodes.at(parent).children.push_back(item);
    }
    return item;
}

CBrowserTree::Item CBrowserTree::GetParentItem(Item item) const {
    const auto found = m_nodes.find(item);
    return found == m_nodes.end() ? kRoot : found->second.parent;
}

CBrowserTree::Item CBrowserTree::GetChildItem(Item item) const {
    // Works on a copy of the whole child list.
    const std::vector<Item> children = GetChildren(item);
    return children.empty() ? 0 : children.front();
}

std::vector<CBrowserTree::Item> CBrowserTree::GetChildren(Item item) const {
    if (item == kRoot) {
        return m_topLevel;
    }
    const auto found = m_nodes.find(item);
    return found == m_nodes.end() ? std::vector<Item>() : found->second.children;
}

CString CBrowserTree::GetItemText(Item item) const {
    const auto found = m_nodes.find(item);
    return found == m_nodes.end() ? CString() : found->second.text;
}

bool CBrowserTree::Exists(Item item) const {
    return m_nodes.count(item) != 0;
}

int CBrowserTree::GetItemChildren(Item item) const {
    const auto found = m_nodes.find(item);
    return found == m_nodes.end() ? 0 : found->second.childrenCount;
}

// Independent of the stored children: neither this nor InsertItem brings the two into line.
void CBrowserTree::SetItemChildren(Item item, int children) {
    const auto found = m_nodes.find(item);
    if (found != m_nodes.end()) {
        found->second.childrenCount = children;
    }
}

CBrowserTree::Item CBrowserTree::GetSelectedItem() const {
    return m_selected;
}

void CBrowserTree::SelectItem(Item item) {
    m_selected = Exists(item) ? item : 0;
}
