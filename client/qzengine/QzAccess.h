#pragma once

#include <memory>
#include <string>
#include <vector>

#include "QzIdentity.h"
#include "QzNoteData.h"
#include "QzStatus.h"
#include "QzStore.h"

// What one checked identity may do in one database, resolved from the
// database's access-control list when it opens: the entry that names the
// user, else the highest entry that names a group of the user, else
// "-Default-"; without any of them there is no access. The entry gives the
// level, the rights and the roles.
//
// Notes whose readers items (flag QZ_ITEM_READERS) hold names can be read
// only by the user, a group or a role those names include; servers and
// groups of servers named there are matched like any other name, and no
// level reads past them. Authors items (QZ_ITEM_AUTHORS) say which
// documents an author may change. Documents (class 1):
//   no access    the database does not open
//   depositor    creates, reads nothing
//   reader       reads
//   author       reads; creates with the create-documents right; changes
//                and deletes (with the delete right) what its authors items
//                name it in
//   editor and above   read, create and change every document they can read;
//                delete them with the delete right
// Design notes (views and folders, class 8) are written by editors and
// above only.
class QzAccess {
public:
    static constexpr WORD kNoAccess = 0;
    static constexpr WORD kDepositor = 1;
    static constexpr WORD kReader = 2;
    static constexpr WORD kAuthor = 3;
    static constexpr WORD kEditor = 4;

    static std::shared_ptr<const QzAccess> Resolve(const QzIdentity& identity,
                                                   const std::vector<QzAclEntryData>& acl);

    WORD GetLevel() const { return m_level; }
    DWORD GetRights() const { return m_rights; }
    const std::vector<std::string>& GetRoles() const { return m_roles; }

    bool MayRead(const QzNoteData& note) const;
    // 0, or the status that refuses: QZ_ERR_CANNOT_CREATE for a new note of
    // that class, QZ_ERR_CANNOT_CHANGE / QZ_ERR_CANNOT_DELETE for the note as
    // it is stored.
    QzStatus CheckCreate(WORD noteClass) const;
    QzStatus CheckChange(const QzNoteData& stored) const;
    QzStatus CheckDelete(const QzNoteData& stored) const;

private:
    // True when the user, a group or a role is one of `names`.
    bool Includes(const std::string& name) const;
    // Whether the note has items of `flag` holding names (`named`), and
    // whether one of those names includes this user.
    bool NamedIn(const QzNoteData& note, DWORD flag, bool& named) const;
    // An author's or editor's right to change a document it can read.
    bool MayWrite(const QzNoteData& stored) const;

    QzIdentity m_identity;
    WORD m_level = kNoAccess;
    DWORD m_rights = 0;
    std::vector<std::string> m_roles;
};
