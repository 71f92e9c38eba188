/*
 * Defaults the constructor and destructor, so construction and teardown are the base page's.
 */
#include "VantryCorvalePage.h"

CVantryCorvalePage::CVantryCorvalePage() = default;

CVantryCorvalePage::~CVantryCorvalePage() = default;
