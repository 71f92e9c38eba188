#pragma once

#include "QzArray.h"
#include "QzDatabase.h"

// Databases of a server listing, sorted by path.
class QzDatabaseArray : public QzArray<QzDatabase> {};
