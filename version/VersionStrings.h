/*
 * Gives the version library's strings their ids, which must differ from each other, as the table
 * and the look-ups meet only through these numbers.
 */
#pragma once

#include "WinTypes.h"

// Ids of the library's string table.
constexpr UINT IDS_VERSION = 1;
constexpr UINT IDS_BUILD_NUMBER = 2;
constexpr UINT IDS_FAMILY_NAME = 10;
constexpr UINT IDS_PRODUCT_CODE = 11;
constexpr UINT IDS_DRAFTSMITH_NAME = 14;
constexpr UINT IDS_HOSTWARDEN_NAME = 15;
constexpr UINT IDS_CONSOLE_NAME = 16;
constexpr UINT IDS_SERVICE_NAME = 17;
constexpr UINT IDS_FAMILY_NAME_COPY = 18;
constexpr UINT IDS_FULL_PRODUCT_NAME = 20;
constexpr UINT IDS_EDITION_CODE = 21;
