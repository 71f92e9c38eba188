#pragma once

// The class library the system's code is written in: strings, arrays,
// exceptions, locks, application objects, module state and string tables.

#include "AfxTypes.h"
#include "Exception.h"
#include "FileException.h"
#include "InvalidArgException.h"
#include "MemoryException.h"
#include "ModuleState.h"
#include "Mutex.h"
#include "ObArray.h"
#include "Object.h"
#include "PtrArray.h"
#include "SingleLock.h"
#include "String.h"
#include "StringArray.h"
#include "StringTable.h"
#include "SyncObject.h"
#include "WinApp.h"
