#pragma once

#include "ObArray.h"
#include "String.h"
#include "WinTypes.h"

class ITessaly;
class IVzFolder;

// Writes the hidden sorted view a sorted select reads through: a view note
// named "($VX<folder>_<form><n>)" in the place database (the contacts
// database for the access-control folder) with its title, the selection
// formula with every column formula merged in, the column formats and the
// collation. An earlier view of the same name is replaced. The view of a
// folder other than the index folders also holds the responses below its
// pages.
//
// Ownership: the writer keeps a reference to the place, which must outlive
// it; the place's error text receives every failure. The columns array holds
// the caller's CVXField objects; pseudo-columns ("UNID", "$Modified", ...)
// are rewritten in place to the formula the view sorts by.
class CInternalView {
public:
    explicit CInternalView(ITessaly& place);

    // 0 with the view's name in `viewName`; -1 with the place's error text
    // (left as it was when the place has no open database).
    long CreateViewOnTable(CString& formDisplayName, CString& formInternalName, CString& folderName,
                           IVzFolder* folder, CObArray& columns, CString& viewName);

    // The version-7 selection for a form in a folder (the folder id may be
    // empty), with the form's internal name and the folder id escaped as
    // formula text constants.
    static CString BuildSelection(const CString& formDisplayName, const CString& formInternalName,
                                  const CString& folderName, const CString& folderId);

    // Writes the view note with the given selection into database `db`;
    // `baseName` is the name without the number and the parentheses.
    // 0 or -1 as CreateViewOnTable.
    long WriteView(DWORD db, const CString& baseName, const CString& selection, CObArray& columns,
                   CString& viewName);

    // Stores a client status as the place's error text:
    // "[Tessaly, Database][Tessaly] <status text>", then ". " and `detail`.
    void SetCError(WORD status, const CString& detail);

private:
    ITessaly& m_place;
};
