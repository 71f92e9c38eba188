#pragma once

#include "QzArray.h"
#include "QzDocument.h"

// Documents, unopened unless stated; callers open them.
class QzDocumentArray : public QzArray<QzDocument> {};
