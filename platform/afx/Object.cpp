#include "Object.h"

// Out of line so that the class's type information lives in this library only.
CObject::~CObject() = default;
