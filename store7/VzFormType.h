#pragma once

// The kind of a version-7 form, from its display name (exact comparison).
// There is no value 1.
enum VzFormType : int {
    VZ_FORM_CUSTOM = 0,
    VZ_FORM_PAGE = 2,
    VZ_FORM_LINK_PAGE = 3,
    VZ_FORM_TASK_PAGE = 4,
    VZ_FORM_CALENDAR_PAGE = 5,
    VZ_FORM_WORD_PAGE = 6,
    VZ_FORM_POWERPOINT_PAGE = 7,
    VZ_FORM_EXCEL_PAGE = 8,
    VZ_FORM_IMPORTED_PAGE = 9,
    VZ_FORM_MULTIPLE_IMPORTED_PAGE = 10,
    VZ_FORM_DB_ACL = 11,
    VZ_FORM_GROUPS = 12,
    VZ_FORM_MEMBERS = 13,
    VZ_FORM_ALL = 14,
};
