#pragma once

#include "AfxTypes.h"
#include "ModuleState.h"

#include <cstddef>

class CString;

// A library's compiled-in string resources: a static array of (id, text)
// pairs, registered for the library while it is loaded.
//
//     const AfxStringEntry kStrings[] = {{1, "1.0"}, {2, "117a"}};
//     AFX_STRING_TABLE(kStrings);
//
// The table neither copies nor owns the texts; they must be static.
struct AfxStringEntry {
    UINT id;
    const char* text;
};

class CStringTable {
public:
    // Registers `entries` for `module` until the table is destroyed.
    CStringTable(HINSTANCE module, const AfxStringEntry* entries, std::size_t count);
    ~CStringTable();
    CStringTable(const CStringTable&) = delete;
    CStringTable& operator=(const CStringTable&) = delete;

    // The text of `id`, or null when this table has none.
    const char* Find(UINT id) const;
    HINSTANCE GetModule() const { return m_module; }

private:
    HINSTANCE m_module;
    const AfxStringEntry* m_entries; // static, not owned
    std::size_t m_count;
};

// Registers a static array of entries for the library that contains this line.
#define AFX_STRING_TABLE(entries)                                                                  \
    static const CStringTable afxStringTable_(AfxGetInstanceHandle(), entries,                     \
                                              sizeof(entries) / sizeof((entries)[0]))

// Looks string `id` up in the tables registered for `module` (null: the
// executable). TRUE with the text; FALSE with `text` emptied when there is none.
BOOL AfxLoadString(HINSTANCE module, UINT id, CString& text);
