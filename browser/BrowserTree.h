#pragma once

#include "String.h"

#include <cstdint>
#include <map>
#include <vector>

// The dialog's tree of places as a plain model: items with a text, a parent,
// their child items in order and the children count that decides whether an
// item shows an expand button before it has been filled. The dialog keeps its
// rules against this model; a window only draws it and reports the user's
// expansions and selection back.
//
// Items are numbered handles; kRoot (0) stands for the tree's invisible root,
// so top-level items have it as parent. Handles are never reused, so a handle
// kept from before DeleteAllItems simply names no item any more.
class CBrowserTree {
public:
    using Item = std::uint32_t;
    static constexpr Item kRoot = 0;

    // Deletes every item; no item is selected afterwards.
    void DeleteAllItems();
    // A new last child of `parent` (kRoot for a top-level item), children
    // count 0; 0 when `parent` names no item.
    Item InsertItem(const CString& text, Item parent = kRoot);

    // kRoot for a top-level item and for an unknown one.
    Item GetParentItem(Item item) const;
    // The first child item, or 0.
    Item GetChildItem(Item item) const;
    // The child items in order (for kRoot the top-level items).
    std::vector<Item> GetChildren(Item item) const;
    CString GetItemText(Item item) const;
    bool Exists(Item item) const;

    // The children count the expand button follows: 1 shown, 0 hidden.
    int GetItemChildren(Item item) const;
    void SetItemChildren(Item item, int children);

    // The selected item, or 0.
    Item GetSelectedItem() const;
    // 0 clears the selection; an unknown item is not selected.
    void SelectItem(Item item);

private:
    struct Node {
        CString text;
        Item parent = kRoot;
        std::vector<Item> children;
        int childrenCount = 0;
    };

    std::map<Item, Node> m_nodes;
    std::vector<Item> m_topLevel;
    Item m_next = 1;
    Item m_selected = 0;
};
