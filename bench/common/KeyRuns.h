#pragma once

#include <cstddef>
#include <string>

#include "WinTypes.h"

// How the note parts of a place's universal ids were handed out. One run: a
// bulk load counting up from one start under one time stamp. Two runs: the
// first half of the pages so, the second half inserted later by other
// processes whose own counters started inside the bulk load's range: their
// counters repeat those of the bulk load's second quarter and third quarter
// under a later time stamp, so the two runs overlap in the counter part.
enum class KeyRuns { One, Two };

// A later process's stamp: the seconds of 2009-01-01 00:00 UTC.
inline constexpr DWORD kLaterRunStamp = 1230768000u;

inline const char* KeyRunsName(KeyRuns runs) {
    return runs == KeyRuns::One ? "one key run" : "two overlapping key runs";
}

// The counter of page `index` of `pages`, the bulk load's first page having
// `first`; with two runs the later run's pages reuse counters.
inline DWORD KeyCounter(KeyRuns runs, std::size_t index, std::size_t pages, DWORD first) {
    const std::size_t half = pages / 2;
    if (runs == KeyRuns::One || index < half) {
        return first + static_cast<DWORD>(index);
    }
    return first + static_cast<DWORD>(pages / 4 + (index - half));
}

// True when page `index` belongs to the later run.
inline bool InLaterRun(KeyRuns runs, std::size_t index, std::size_t pages) {
    return runs == KeyRuns::Two && index >= pages / 2;
}
