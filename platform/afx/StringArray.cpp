/*
 * Provides the single explicit instantiation of the string array behind the header's extern
 * declaration.
 */
#include "StringArray.h"

template class CAfxArray<CString>;

CStringArray::~CStringArray() = default;
