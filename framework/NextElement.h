#pragma once

#include "String.h"

// The next element of a `separator`-separated list.
//
// 0 when `start` is at or past the end of the list (so an empty list has no
// element and a trailing separator adds none). Otherwise 1, with `end` set to the
// next separator at or after `start` (or the list's length): the element is
// [start, end), and the caller continues with start = end + 1. Empty elements in
// the middle are returned as such. A negative start counts as 0.
// The split is not quote-aware: a separator inside quotes splits too.
int GetNextElement(const CString& list, int& start, int& end, char separator = ';');
