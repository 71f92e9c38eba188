#pragma once

#include <memory>
#include <string>

#include "QzStatus.h"
#include "QzUniversalID.h"
#include "WinTypes.h"

class QzACL;
class QzDatabaseBody;
class QzDocument;
class QzDocumentArray;
class QzDocumentCursor;
class QzFormula;
class QzNote;
class QzNoteArray;
class QzSearchOptions;
class QzViewFolder;

// A database of a server, named by its path relative to the server's data
// directory. Copies share one body: opening or closing through any copy opens
// or closes it for all; calls that need the open database then answer
// QZ_ERR_DB_NOT_OPEN, never a crash, whatever order objects are destroyed in.
// Status-returning calls obey the throw-all-errors switch.
class QzDatabase {
public:
    QzDatabase() = default;
    explicit QzDatabase(std::shared_ptr<QzDatabaseBody> body)
        : m_body(std::move(body)) {}

    // Opens the file (option and second argument are accepted as the callers
    // pass them, 128 and ""). QZ_ERR_FILE_NOT_FOUND for a missing file,
    // QZ_ERR_EMPTY_OBJECT for a database object bound to nothing.
    QzStatus Open(DWORD option = 0, const char* second = "");
    QzStatus Close();
    bool IsOpen() const;
    bool IsEmpty() const { return m_body == nullptr; }

    // "" while closed.
    std::string GetTitle() const;
    // The last path element, e.g. "main.qdb".
    std::string GetFilename() const;
    // Relative to the data directory with backslashes ("tessaly\Alpha\main.qdb").
    std::string GetFilePath() const;
    // The server's name as it reports itself.
    std::string GetServer() const;
    // Both words of the replica id (printed second word first).
    QzStatus GetReplicaID(DWORD replica[2]) const;

    // A new, open, unsaved document with its universal id already assigned.
    QzStatus CreateDocument(QzDocument* document);
    // A new, open, unsaved note of a class (1 document, 8 view or folder).
    QzStatus CreateNote(WORD noteClass, QzNote* note);
    // The (unopened) document of an id; QZ_ERR_NOTE_NOT_FOUND when there is
    // none or it was deleted; the text form is the universal id's.
    QzStatus GetDocumentByUNID(const QzUniversalID& unid, QzDocument* document);
    QzStatus GetDocumentByUNID(const char* unidText, QzDocument* document);
    QzStatus GetDocumentByID(DWORD noteId, QzDocument* document);
    // Deletes the note (also when the document is closed) and its folder
    // memberships; open copies become closed, later opens answer 551.
    QzStatus DeleteDocument(QzDocument& document);
    QzStatus GetACL(QzACL* acl);
    // The notes of the options' classes for which the formula is true, unopened,
    // in ascending note-id order (the formula engine's QzFormulaSearch). A
    // formula that does not compile is the status; no match is 0 and an empty array.
    QzStatus Search(const QzFormula& formula, const QzSearchOptions& options,
                    QzDocumentArray* results);
    QzStatus Search(const QzFormula& formula, const QzSearchOptions& options, QzNoteArray* results);
    // The same search read as its documents are wanted (QzDocumentCursor):
    // compiles the formula and reads the first batch, whose failure is the
    // status; nothing is kept per result.
    QzStatus Search(const QzFormula& formula, const QzSearchOptions& options,
                    QzDocumentCursor* results);

    // Views and folders (defined with the view classes). The view or folder
    // whose name or alias is `name`, without regard to case (lowest note id
    // when several match); QZ_ERR_VIEW_NOT_FOUND when none.
    QzStatus GetViewFolder(const char* name, QzViewFolder* view);
    // The view or folder of a design note found by a search.
    QzStatus GetViewFolder(const QzNote& design, QzViewFolder* view);
    // Writes a new folder named `name` with the columns and sorting of
    // `templateView`, without members; `sharing` 0 (shared) is the only kind.
    QzStatus CreateFolder(const char* name, QzViewFolder& templateView, int sharing,
                          QzViewFolder* folder);
    // The procedural interface's handle of this database (the argument is
    // accepted as callers pass it, 1); 0 for an object bound to nothing.
    DWORD GetDatabaseHandle(int kind = 1) const;

    // The shared body, for the stand-in's own interfaces (procedural calls,
    // admin API); not part of the class library.
    const std::shared_ptr<QzDatabaseBody>& GetBody() const { return m_body; }

private:
    QzStatus CheckOpen() const;

    std::shared_ptr<QzDatabaseBody> m_body;
};
