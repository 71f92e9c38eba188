#pragma once

#include <string>

#include "QzStatus.h"
#include "QzStore.h"

// Finds view and folder designs of a database by name: "$TITLE" or any entry
// of "$QzAliases", without regard to case and with parentheses kept as
// written. When several designs match, the lowest note id wins.
class QzViewCatalog {
public:
    // 0 with the design's note id, QZ_ERR_VIEW_NOT_FOUND when none matches,
    // or the store's status.
    static QzStatus FindByName(QzStore& store, const std::string& name, DWORD& noteId);
};
