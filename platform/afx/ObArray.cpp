/*
 * Instantiates the object pointer array once, matching the header's extern template declaration.
 */
#include "ObArray.h"

template class CAfxArray<CObject*>;

CObArray::~CObArray() = default;
