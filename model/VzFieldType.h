#pragma once

// The field kinds of a place, numbered by the position of their type name in
// CVzField's table ("h_Attachments" 1 to "h_Html" 26). Any other type name,
// also one that differs only in case, is VZ_FIELD_UNKNOWN.
enum VzFieldType : int {
    VZ_FIELD_UNKNOWN = -1,
    VZ_FIELD_ATTACHMENTS = 1,
    VZ_FIELD_CALENDARCONTROL = 2,
    VZ_FIELD_DATECONTROL = 3,
    VZ_FIELD_DOCAUTHOR = 4,
    VZ_FIELD_DOCCREATED = 5,
    VZ_FIELD_DOCMODIFIED = 6,
    VZ_FIELD_DOCSIZE = 7,
    VZ_FIELD_NAMEPOPUP = 8,
    VZ_FIELD_NOTIFYINDICATOR = 9,
    VZ_FIELD_RICHTEXT = 10,
    VZ_FIELD_SERIAL = 11,
    VZ_FIELD_STATIC = 12,
    VZ_FIELD_SUBJECT = 13,
    VZ_FIELD_TASKCONTROL = 14,
    VZ_FIELD_TEXTINPUT = 15,
    VZ_FIELD_TEXTAREA = 16,
    VZ_FIELD_TEXTPOPUP = 17,
    VZ_FIELD_TIMECONTROL = 18,
    VZ_FIELD_URLLINK = 19,
    VZ_FIELD_IMPORT = 20,
    VZ_FIELD_MULTIPLEIMPORT = 21,
    VZ_FIELD_CREATEMSWORD = 22,
    VZ_FIELD_CREATEMSEXCEL = 23,
    VZ_FIELD_CREATEMSPOWERPOINT = 24,
    VZ_FIELD_NUMBER = 25,
    VZ_FIELD_HTML = 26,
};
