#pragma once

#include "WinTypes.h"

// Names of the class library that are not classes: opaque module handles,
// collection positions and the endless lock time-out.

// A loaded module (the executable or a shared library); null means "none".
using HINSTANCE = void*;

// An opaque place in a collection walk; null once the walk has passed the end.
struct AfxPosition;
using POSITION = AfxPosition*;

// Wait without a time-out.
constexpr DWORD INFINITE = 0xFFFFFFFF;
