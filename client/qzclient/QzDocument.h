#pragma once

#include "QzNote.h"

// A document (class 1 note). Same interface as QzNote; copies share one
// in-memory note.
class QzDocument : public QzNote {
public:
    QzDocument() = default;
    explicit QzDocument(std::shared_ptr<QzNoteBody> body)
        : QzNote(std::move(body)) {}
};
