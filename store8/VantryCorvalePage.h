#pragma once

#include "VzPage.h"

// One page written by the version-8 data set, with the sub-folder path it is
// to be filed under: the version-7 page value, nothing added. It lives for
// the duration of one write.
class CVantryCorvalePage : public CVzPage {
public:
    CVantryCorvalePage();
    ~CVantryCorvalePage() override;
};
