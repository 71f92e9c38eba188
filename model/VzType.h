#pragma once

// The store edition of a session. The factory makes version-7 objects for
// every value it does not know and refuses VZ_VANTRY_STAVERN: no session of
// that type is ever made.
enum VzType : int {
    VZ_TESSALY = 1,
    VZ_VANTRY_CORVALE = 2,
    VZ_VANTRY_STAVERN = 3,
};
