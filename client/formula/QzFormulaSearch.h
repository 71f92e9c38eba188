#pragma once

#include <functional>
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
};
