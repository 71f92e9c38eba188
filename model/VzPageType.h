#pragma once

// The kind of the next page a data set inserts.
enum VzPageType : int {
    VZ_PAGE_UNSET = -1, // not chosen yet
    VZ_PAGE_RESPONSE = 1,
    VZ_PAGE_REVISION = 2,
    VZ_PAGE_MAIN = 3,
};
