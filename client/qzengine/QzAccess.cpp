#include "QzAccess.h"

#include "QzItemCodec.h"
#include "QzNames.h"
#include "QzText.h"

namespace {

constexpr char kDefaultEntry[] = "-Default-";

} // namespace

std::shared_ptr<const QzAccess> QzAccess::Resolve(const QzIdentity& identity,
                                                  const std::vector<QzAclEntryData>& acl) {
    const QzAclEntryData* named = nullptr;
    const QzAclEntryData* group = nullptr;
    const QzAclEntryData* fallback = nullptr;
    for (const QzAclEntryData& entry : acl) {
        if (named == nullptr && QzNames::Same(entry.name, identity.userName)) {
            named = &entry;
        }
        if (fallback == nullptr && QzNameEquals(entry.name, kDefaultEntry)) {
            fallback = &entry;
        }
        for (const std::string& name : identity.groups) {
            if (QzNames::Same(entry.name, name) &&
                (group == nullptr || entry.accessLevel > group->accessLevel)) {
                group = &entry;
            }
        }
    }
    const QzAclEntryData* chosen = named != nullptr ? named : group != nullptr ? group : fallback;
    auto access = std::make_shared<QzAccess>();
    access->m_identity = identity;
    if (chosen != nullptr) {
        access->m_level = chosen->accessLevel;
        access->m_rights = chosen->rights;
        access->m_roles = chosen->roles;
    }
    return access;
}

bool QzAccess::MayRead(const QzNoteData& note) const {
    if (m_level < kReader) {
        return false;
    }
    bool restricted = false;
    const bool named = NamedIn(note, QZ_ITEM_READERS, restricted);
    return !restricted || named;
}

QzStatus QzAccess::CheckCreate(WORD noteClass) const {
    const bool allowed =
        noteClass == QZ_NOTE_CLASS_DOCUMENT
            ? m_level >= kEditor || m_level == kDepositor ||
                  (m_level == kAuthor && (m_rights & QzStore::kRightCreateDocuments) != 0)
            : m_level >= kEditor;
    return allowed ? 0 : QZ_ERR_CANNOT_CREATE;
}

QzStatus QzAccess::CheckChange(const QzNoteData& stored) const {
    return MayWrite(stored) ? 0 : QZ_ERR_CANNOT_CHANGE;
}

QzStatus QzAccess::CheckDelete(const QzNoteData& stored) const {
    // The delete right is about documents; design notes go with the level.
    const bool allowed = MayWrite(stored) && (stored.noteClass != QZ_NOTE_CLASS_DOCUMENT ||
                                              (m_rights & QzStore::kRightDeleteDocuments) != 0);
    return allowed ? 0 : QZ_ERR_CANNOT_DELETE;
}

bool QzAccess::Includes(const std::string& name) const {
    if (QzNames::Same(name, m_identity.userName)) {
        return true;
    }
    for (const std::string& group : m_identity.groups) {
        if (QzNames::Same(name, group)) {
            return true;
        }
    }
    for (const std::string& role : m_roles) {
        if (QzNameEquals(name, role)) {
            return true;
        }
    }
    return false;
}

bool QzAccess::NamedIn(const QzNoteData& note, DWORD flag, bool& named) const {
    named = false;
    bool included = false;
    for (const QzNoteItem& item : note.items) {
        QzText names;
        if ((item.flags & flag) == 0 ||
            QzItemCodec::DecodeText(item.type, reinterpret_cast<const BYTE*>(item.value.data()),
                                    item.value.size(), names) != 0) {
            continue;
        }
        for (const std::string& name : names.GetTexts()) {
            if (!name.empty()) {
                named = true;
                included = included || Includes(name);
            }
        }
    }
    return included;
}

bool QzAccess::MayWrite(const QzNoteData& stored) const {
    if (!MayRead(stored)) {
        return false;
    }
    if (stored.noteClass != QZ_NOTE_CLASS_DOCUMENT || m_level >= kEditor) {
        return m_level >= kEditor;
    }
    bool hasAuthors = false;
    return m_level == kAuthor && NamedIn(stored, QZ_ITEM_AUTHORS, hasAuthors);
}
