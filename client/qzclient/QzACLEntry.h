#pragma once

#include <string>

#include "QzStore.h"
#include "QzText.h"
#include "WinTypes.h"

// One entry of a database's access-control list.
class QzACLEntry {
public:
    QzACLEntry() = default;
    explicit QzACLEntry(QzAclEntryData data)
        : m_data(std::move(data)) {}

    std::string GetName() const { return m_data.name; }
    // 0 person, 1 server, 2 mixed group, 3 persons group, 4 server group, 5 unspecified.
    WORD GetUserType() const { return m_data.userType; }
    // 0 no access, 1 depositor, 2 reader, 3 author, 4 editor, 5 designer, 6 manager.
    WORD GetAccessLevel() const { return m_data.accessLevel; }
    // Role names in order, as stored.
    QzText GetRoles() const { return QzText(m_data.roles); }

    int CanCreateDocuments() const { return Has(QzStore::kRightCreateDocuments); }
    int CanCreatePersonalAgents() const { return Has(QzStore::kRightCreatePersonalAgents); }
    int CanCreateOrvaneScript() const { return Has(QzStore::kRightCreateScript); }
    int CanCreatePersonalFolders() const { return Has(QzStore::kRightCreatePersonalFolders); }
    int CanCreateSharedFolders() const { return Has(QzStore::kRightCreateSharedFolders); }
    int CanDeleteDocuments() const { return Has(QzStore::kRightDeleteDocuments); }
    int CanReadPublicDocuments() const { return Has(QzStore::kRightReadPublicDocuments); }
    int CanWritePublicDocuments() const { return Has(QzStore::kRightWritePublicDocuments); }

private:
    int Has(DWORD right) const { return (m_data.rights & right) != 0 ? 1 : 0; }

    QzAclEntryData m_data;
};
