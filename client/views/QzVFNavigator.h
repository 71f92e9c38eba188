#pragma once

#include <memory>

#include "QzStatus.h"
#include "QzVFEntry.h"
#include "WinTypes.h"

struct QzViewBody;

// Walks the entries of an open view in view order. Every navigator of a view
// shares the view's one position, which Open puts on the first entry.
//
// At the end, on an empty view and on a view that is not open, the calls
// answer QZ_ERR_END_OF_ENTRIES; that status is always returned, never thrown,
// because it ends every walk.
class QzVFNavigator {
public:
    // Navigation codes of Goto.
    static constexpr WORD kNext = 6;

    QzVFNavigator() = default;
    explicit QzVFNavigator(std::shared_ptr<QzViewBody> view)
        : m_view(std::move(view)) {}

    QzStatus GotoFirst(QzVFEntry* entry);
    QzStatus GetCurrent(QzVFEntry* entry);
    // Code 6 moves to the next entry; other codes answer QZ_ERR_INVALID_ARG.
    QzStatus Goto(WORD navigationCode, QzVFEntry* entry);

private:
    QzStatus Current(QzVFEntry* entry) const;

    std::shared_ptr<QzViewBody> m_view;
};
