#pragma once

#include <cstdint>

#include "QzUniversalID.h"

// Makes the parts of new universal ids: the file part of a new database and
// the note part of a new note (creation time in seconds and a counter).
// Seeded from the system at start; Seed() makes the sequence reproducible.
// Process-wide; thread-safe.
class QzIdGenerator {
public:
    static void Seed(std::uint64_t seed);
    static void NewFilePart(DWORD file[2]);
    static void NewNotePart(DWORD note[2]);
};
