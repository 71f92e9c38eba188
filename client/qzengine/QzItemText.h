#pragma once

#include <string>
#include <vector>

// "An item of this name has this text among its values" (an item a note
// lacks reads as the one text ""): the term by which a search tells the store
// which notes it can select, so that the store may read those alone.
struct QzItemText {
    std::string item;
    std::string text;

    bool operator==(const QzItemText& other) const = default;
};

// Holds when one of its terms holds.
using QzItemTextChoice = std::vector<QzItemText>;
