/*
 * Hands out the list's entries as QzACLEntry objects, in order, replacing whatever the caller's
 * array held.
 */
#include "QzACL.h"

#include "QzACLEntryArray.h"

QzStatus QzACL::GetEntries(QzACLEntryArray* entries) const {
    if (entries == nullptr) {
        return QzResult(QZ_ERR_INVALID_ARG);
    }
    entries->Clear();
    for (const QzAclEntryData& entry : m_entries) {
        entries->Append(QzACLEntry(entry));
    }
    return 0;
}
