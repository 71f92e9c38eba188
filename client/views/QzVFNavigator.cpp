/*
 * A move only changes the position in the shared view body; Current then builds the entry for that
 * position or reports the end with an empty one.
 */
#include "QzVFNavigator.h"

#include "QzViewBody.h"

QzStatus QzVFNavigator::Current(QzVFEntry* entry) const {
    if (entry == nullptr) {
        return QzResult(QZ_ERR_INVALID_ARG);
    }
    if (m_view == nullptr || !m_view->open || m_view->position >= m_view->EntryCount()) {
        *entry = QzVFEntry();
        return QZ_ERR_END_OF_ENTRIES;
    }
    *entry = QzVFEntry(m_view->database, m_view->entries, m_view->position);
    return 0;
}

QzStatus QzVFNavigator::GotoFirst(QzVFEntry* entry) {
    if (m_view != nullptr) {
        m_view->position = 0;
    }
    return Current(entry);
}

QzStatus QzVFNavigator::GetCurrent(QzVFEntry* entry) {
    return Current(entry);
}

QzStatus QzVFNavigator::Goto(WORD navigationCode, QzVFEntry* entry) {
    if (navigationCode != kNext) {
        return QzResult(QZ_ERR_INVALID_ARG);
    }
    // The position stops at EntryCount(): with 3 entries it goes 0, 1, 2, 3 and stays at 3.
    if (m_view != nullptr && m_view->open && m_view->position < m_view->EntryCount()) {
        ++m_view->position;
    }
    return Current(entry);
}
