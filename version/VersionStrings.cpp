/*
 * Pairs the ids of VersionStrings.h with the version library's texts and hands them to
 * AFX_STRING_TABLE, the source of the strings that tvXVersionInfo loads by id.
 */
#include "VersionStrings.h"

#include "StringTable.h"

namespace {

const AfxStringEntry kVersionStrings[] = {
    {IDS_VERSION, "1.0"},
    {IDS_BUILD_NUMBER, "117a"},
    {IDS_FAMILY_NAME, "Tavrix"},
    {IDS_PRODUCT_CODE, "TVX"},
    {IDS_DRAFTSMITH_NAME, "Tavrix Draftsmith"},
    {IDS_HOSTWARDEN_NAME, "Tavrix Hostwarden"},
    {IDS_CONSOLE_NAME, "Tavrix Console"},
    {IDS_SERVICE_NAME, "Tavrix Server"},
    {IDS_FAMILY_NAME_COPY, "Tavrix"},
    {IDS_FULL_PRODUCT_NAME, "Tavrix Integration Server"},
    {IDS_EDITION_CODE, "TVX-KRB"},
};
AFX_STRING_TABLE(kVersionStrings);

} // namespace
