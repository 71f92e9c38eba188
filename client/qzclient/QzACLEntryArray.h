#pragma once

#include "QzACLEntry.h"
#include "QzArray.h"

// Access-control entries in the list's order.
class QzACLEntryArray : public QzArray<QzACLEntry> {};
