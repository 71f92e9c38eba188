/*
 * Defines the destructor outside the class, the only non-pure virtual function it declares.
 */
#include "SyncObject.h"

CSyncObject::~CSyncObject() = default;
