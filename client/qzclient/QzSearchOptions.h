#pragma once

#include "WinTypes.h"

// What a search looks at. The note type's low 16 bits are a mask of note
// classes (1 documents, 8 views and folders); higher bits are accepted and
// have no effect.
class QzSearchOptions {
public:
    void SetNoteType(DWORD noteType) { m_noteType = noteType; }
    DWORD GetNoteType() const { return m_noteType; }
    WORD GetClassMask() const { return static_cast<WORD>(m_noteType & 0xFFFF); }

private:
    DWORD m_noteType = 1;
};
