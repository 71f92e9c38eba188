#pragma once

// The framework's enumerations. Every enumeration has an int underlying type:
// values arrive from catalogues and hosts as plain numbers, and a value that
// has no name here is still carried unchanged (the driver decides what an
// unnamed back-end type or access type means).

// Back-end type of a database: which driver serves it.
enum VXODBCType : int {
    VXODBC_TESSALY = 20,
    VXODBC_VANTRY_CORVALE = 21,
    VXODBC_VANTRY_STAVERN = 22,
};

// Kind of data source a session connects to. The drivers store it; only the
// action module reads it.
enum VXConnectionType : int {
    VX_CONNECTION_SHAREPOINT = 12,
};

// What a statement does. 7 is run as an update by the place driver.
enum VXAccessType : int {
    VX_ACCESS_INSERT = 1,
    VX_ACCESS_DELETE = 2,
    VX_ACCESS_UPDATE = 3,
    VX_ACCESS_SELECT = 4,
    VX_ACCESS_STORED_PROCEDURE = 8,
};

// What a statement is made on.
enum VXAccessDefType : int {
    VX_ACCESSDEF_PROCEDURE = 1,
    VX_ACCESSDEF_TABLE = 2,
};

// Direction of a column or parameter.
enum VXInOut : int {
    VX_INOUT_ANY = 0,
    VX_INOUT_INPUT = 1,
    VX_INOUT_OUTPUT = 2,
    VX_INOUT_BOTH = 3,
};

// A column whose value a fetch brings back: an output, or one that is both.
inline bool IsOutputDirection(VXInOut direction) {
    return direction == VX_INOUT_OUTPUT || direction == VX_INOUT_BOTH;
}

// Document kind of a statement (a 16-bit member of the statement).
enum VXDocumentKind : unsigned short {
    VX_DOC_ANY = 0,
    VX_DOC_DEFAULT = 1,
    VX_DOC_MAIN_TOPIC = 2,
    VX_DOC_RESPONSE = 4,
    VX_DOC_RESPONSE_TO_RESPONSE = 8,
    VX_DOC_ANY_RESPONSE = 12,
    VX_DOC_ALL = 15,
};

// Form of exported rich text; a statement's rich-text type is read AND 7, and
// 4 to 7 export nothing.
enum VXRichTextType : int {
    VX_RICHTEXT_RTF = 0,
    VX_RICHTEXT_HTML = 1,
    VX_RICHTEXT_TEXT = 2,
    VX_RICHTEXT_XHTML = 3,
};
constexpr int VX_RICHTEXT_MASK = 7;

enum VXAttachType : int {
    VX_ATTACH_FILE = 1,
};

enum VXScriptType : int {
    VX_SCRIPT_VBSCRIPT = 0,
    VX_SCRIPT_JAVASCRIPT = 1,
};

// Mail library kinds; only SMTP has a sender of its own.
enum VXMailType : int {
    VX_MAIL_SMTP = 3,
};

// The data operation an action runs around.
enum VX_OPERATION : int {
    VX_OP_INSERT = 1,
    VX_OP_DELETE = 2,
    VX_OP_UPDATE = 4,
};

// Native data type of a column descriptor as the view builder reads it.
enum VXNativeDataType : int {
    VX_NATIVE_NUMBER = 1,
    VX_NATIVE_DATETIME = 2,
};

// Sort order of a column descriptor.
enum VXSortOrder : int {
    VX_SORT_ASCENDING = 1,
    VX_SORT_DESCENDING = 2,
};

// Length-or-indicator values with a meaning of their own; 0 is an empty value
// (and the end of a long value).
constexpr int VX_NULL_DATA = -1;
constexpr int VX_NTS = -3;

// Column classification: which of a table's five classification collections
// lists the column.
enum VXClassification : int {
    VX_CLASS_ORDINARY = 1,
    VX_CLASS_RICHTEXT = 2,
    VX_CLASS_ATTACHMENTS = 3,
    VX_CLASS_SYSTEM = 4,
    VX_CLASS_ACCESS_CONTROL = 5,
};
constexpr int VX_CLASS_FIRST = 1;
constexpr int VX_CLASS_LAST = 5;

// Table type (CVXTable::GetTableType): 2 makes the place driver fetch through
// a view of the table's name.
enum VXTableType : int {
    VX_TABLE_TABLE = 1,
    VX_TABLE_VIEW = 2,
};
