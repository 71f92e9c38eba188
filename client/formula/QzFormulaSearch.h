#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "QzDatabaseBody.h"
#include "QzFormulaEvaluator.h"
#include "QzFormulaProgram.h"
#include "QzStatus.h"
#include "QzStore.h"

// Searches the notes of one database with a compiled formula: the notes of
// the requested classes for which the formula matches, in ascending note-id
// order (the order notes were made in).
//
// @AllDescendants is true for a response whose parent the same formula
// selected: parents are decided before their responses (in one pass when
// parents come first, as they do; responses met before their parent wait for
// it). A response whose parent is not among the searched notes, or whose
// parents form a cycle, is evaluated with @AllDescendants false.
//
// A note on which the formula fails at run time (wrong type, a limit) is not
// selected and the search goes on.
class QzFormulaSearch {
public:
    // `classMask`: the note classes to visit (the low 16 bits of the search
    // options' note type). 0 with `noteIds` filled, or the store's status.
    static QzStatus Run(QzStore& store, std::shared_ptr<const QzFormulaProgram> program,
                        WORD classMask, const QzFormulaContext& context,
                        std::vector<DWORD>& noteIds);
    // The same, giving the headers of the notes found (without their items).
    static QzStatus Run(QzStore& store, std::shared_ptr<const QzFormulaProgram> program,
                        WORD classMask, const QzFormulaContext& context,
                        std::vector<QzNoteData>& found);

    // Calls `selected` with each selected note, items included, as it is
    // decided: ascending note ids, except that a response met before its
    // parent comes after it. A view's index is built from this.
    static QzStatus ForEachSelected(QzStore& store, std::shared_ptr<const QzFormulaProgram> program,
                                    WORD classMask, const QzFormulaContext& context,
                                    const std::function<void(QzNoteData&)>& selected);

    // The class library's search: compiles `formula` (through the program
    // cache) and searches the open database of `database`, which also answers
    // @DbName, @DbTitle and @UserName. A compile error is the status;
    // QZ_ERR_DB_NOT_OPEN when the database is closed.
    static QzStatus Run(QzDatabaseBody& database, const std::string& formula, WORD classMask,
                        std::vector<QzNoteData>& found);

    class Cursor;
};

// The search read as its results are wanted: the notes of the requested
// classes that existed when it started are evaluated where they lie in the
// store, one batch per Read, and only the selected ones are unpacked, so a
// result of any size costs one batch of memory. Results come in ascending
// note-id order, each decided on the note as stored when its batch was read.
//
// @AllDescendants: a response's parent is decided before it, from the store
// when the scan has not met the parent yet (a response saved before its
// parent). Decisions are kept only for notes that have responses. A parent
// that is not among the searched notes, or parents that form a cycle, give
// @AllDescendants false, as in the search above.
//
// Every call takes the store of the database searched (a new connection
// after the database was opened again serves as well). Not thread-safe.
class QzFormulaSearch::Cursor {
public:
    // `context` (and the database it names) must outlive the cursor.
    Cursor(std::shared_ptr<const QzFormulaProgram> program, WORD classMask,
           const QzFormulaContext& context);
    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    // Fixes the notes searched: those stored now (Read starts when this was
    // not called). 0, or the store's status.
    QzStatus Start(QzStore& store);
    // Fills `batch` from its start with the next selected notes, origins
    // included, reusing the storage they hold: until it is full or the
    // notes end; `read` says how many. 0, or the store's status, after
    // which the cursor is at its end.
    QzStatus Read(QzStore& store, std::vector<QzNoteData>& batch, std::size_t& read);
    // Counts the selected notes not read yet and goes to the end.
    QzStatus Count(QzStore& store, std::size_t& count);
    // Calls `selected` with each selected note not read yet, as the formula
    // engine sees it where it lies (valid during the call only), and goes to
    // the end: a view's index takes what it needs without unpacking a note.
    QzStatus
    ForEachSelected(QzStore& store,
                    const std::function<void(DWORD noteId, IQzFormulaNote& note)>& selected);
    // Goes back to just after note `after`, where the cursor has read past
    // it: the next Read decides the notes after it again, as stored then.
    void Resume(DWORD after);
    // True once a Read found fewer notes than it could take.
    bool AtEnd() const;

private:
    struct State;
    // Each selected row not read yet to `selected` with the engine's view of
    // it; `selected` answers false to stop there.
    QzStatus Scan(QzStore& store,
                  const std::function<bool(const QzNoteRow&, IQzFormulaNote&)>& selected);

    std::unique_ptr<State> m_state;
};
