/*
 * Provides the single explicit instantiation of the untyped-pointer array behind the header's
 * extern declaration.
 */
#include "PtrArray.h"

template class CAfxArray<void*>;

CPtrArray::~CPtrArray() = default;
