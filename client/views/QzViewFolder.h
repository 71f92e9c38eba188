#pragma once

#include <memory>
#include <string>

#include "QzStatus.h"
#include "QzUniversalID.h"
#include "QzVFNavigator.h"
#include "WinTypes.h"

class QzDocument;
struct QzViewBody;

// A view or folder of a database, from QzDatabase::GetViewFolder. Copies
// share one body. Open builds the entry index (a snapshot: documents deleted
// later keep their entry and answer 551 when opened) and puts the navigator
// on the first entry. SetName and SetAlias change the design in memory; Save
// writes it. Status-returning calls obey the throw-all-errors switch.
class QzViewFolder {
public:
    QzViewFolder() = default;
    explicit QzViewFolder(std::shared_ptr<QzViewBody> body)
        : m_body(std::move(body)) {}

    // Option 0 is the one used. Reopening rebuilds the index.
    QzStatus Open(DWORD option = 0);
    QzStatus Close();
    bool IsOpen() const;
    bool IsEmpty() const { return m_body == nullptr; }
    bool IsFolder() const;

    // 0 unless open.
    DWORD GetEntryCount() const;
    // Accepted; the whole index is always in memory.
    QzStatus SetCacheSize(DWORD entries);
    // The view's navigator (sharing the view's position).
    QzStatus GetNavigator(QzVFNavigator* navigator);

    // Files a saved document of the same database in this folder; filing it
    // again changes nothing. QZ_ERR_NOT_FOLDER on a view.
    QzStatus FolderAddDocument(QzDocument& document);

    std::string GetName() const;
    QzStatus SetName(const char* name);
    // Replaces the aliases by this one.
    QzStatus SetAlias(const char* alias);
    QzStatus Save(DWORD flags = 0);
    QzStatus GetUniversalID(QzUniversalID* unid) const;
    DWORD GetNoteID() const;

    const std::shared_ptr<QzViewBody>& GetBody() const { return m_body; }

private:
    QzStatus CheckBound() const;

    std::shared_ptr<QzViewBody> m_body;
};
