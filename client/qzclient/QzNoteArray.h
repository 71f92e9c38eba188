#pragma once

#include "QzArray.h"
#include "QzNote.h"

// Notes (design notes of a search, for instance), unopened.
class QzNoteArray : public QzArray<QzNote> {};
