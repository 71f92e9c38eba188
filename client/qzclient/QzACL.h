#pragma once

#include <string>
#include <vector>

#include "QzStatus.h"
#include "QzStore.h"
#include "QzText.h"

class QzACLEntryArray;

// A copy of a database's access-control list, taken by QzDatabase::GetACL.
class QzACL {
public:
    QzACL() = default;
    QzACL(std::vector<QzAclEntryData> entries, std::vector<std::string> roles)
        : m_entries(std::move(entries))
        , m_roles(std::move(roles)) {}

    QzStatus GetEntries(QzACLEntryArray* entries) const;
    // The database's roles in order.
    QzText GetRoles() const { return QzText(m_roles); }

private:
    std::vector<QzAclEntryData> m_entries;
    std::vector<std::string> m_roles;
};
