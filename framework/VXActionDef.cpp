/*
 * Defines the action record's destructor, which only runs its members' destructors.
 */
#include "VXActionDef.h"

CVXActionDef::~CVXActionDef() = default;
