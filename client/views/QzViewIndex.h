#pragma once

#include <vector>

#include "QzFormulaEvaluator.h"
#include "QzStatus.h"
#include "QzStore.h"
#include "QzViewDesign.h"

// The entries of a view or folder, built when it is opened: a snapshot of
// note ids in view order. No categories and no totals; the index is flat.
//
// A view's entries are the documents (class 1) its selection selects
// (@AllDescendants as a search decides it); a folder's are its members. The
// sorted columns ("$ViewFormat" flags bit 0x0001, descending with 0x0004)
// order them by their values compared by type, texts without regard to case;
// ties, and views without sorted columns, go by ascending note id; folders
// without sorted columns keep the order documents were added in. A column
// whose formula does not compile or fails on a note sorts that note as empty.
class QzViewIndex {
public:
    // 0 with `entries` filled, or the store's status.
    static QzStatus Build(QzStore& store, const QzViewDesign& design,
                          const QzFormulaContext& context, std::vector<DWORD>& entries);
};
