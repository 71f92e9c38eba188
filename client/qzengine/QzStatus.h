#pragma once

#include <cstddef>
#include <string>

#include "WinTypes.h"

// Statuses of the client stand-in. Class-library operations answer a 32-bit
// QzStatus (0 success); procedural calls answer 16 bits with the error number
// in the low 14 bits. Both share one message table, keyed by the low 14 bits,
// so a class-library status that reaches the procedural text call masked still
// gets its own text.
using QzStatus = DWORD;

constexpr QzStatus QZ_OK = 0;
constexpr QzStatus QZ_ERR_ITEM_NOT_FOUND = 0xC0000047; // class library: no such item
constexpr QzStatus QZ_ERR_END_OF_ENTRIES = 0xD0000132; // navigator: no more entries
constexpr QzStatus QZ_ERR_NO_SUCH_ITEM = 546;          // procedural: no such item / end of items
constexpr QzStatus QZ_ERR_CANNOT_OPEN = 551;           // note deleted or cannot be opened
constexpr QzStatus QZ_ERR_NO_DESIGN_NOTE = 1028;       // no design note of that name
constexpr QzStatus QZ_ERR_FILE_NOT_FOUND = 0x3E01;
constexpr QzStatus QZ_ERR_DIR_NOT_FOUND = 0x3E02;
constexpr QzStatus QZ_ERR_SERVER_UNKNOWN = 0x3E03;
constexpr QzStatus QZ_ERR_DB_NOT_OPEN = 0x3E04;
constexpr QzStatus QZ_ERR_INVALID_HANDLE = 0x3E05;
constexpr QzStatus QZ_ERR_NOTE_NOT_FOUND = 0x3E06;
constexpr QzStatus QZ_ERR_FORMULA_SYNTAX = 0x3E07;
constexpr QzStatus QZ_ERR_UNTERMINATED = 0x3E08;
constexpr QzStatus QZ_ERR_UNKNOWN_FUNCTION = 0x3E09;
constexpr QzStatus QZ_ERR_ARG_COUNT = 0x3E0A;
constexpr QzStatus QZ_ERR_FORMULA_TYPE = 0x3E0B;
constexpr QzStatus QZ_ERR_BAD_DATETIME = 0x3E0C;
constexpr QzStatus QZ_ERR_BAD_NUMBER = 0x3E0D;
constexpr QzStatus QZ_ERR_VIEW_NOT_FOUND = 0x3E0E;
constexpr QzStatus QZ_ERR_NOT_FOLDER = 0x3E0F;
constexpr QzStatus QZ_ERR_ATTACHMENT_NOT_FOUND = 0x3E10;
constexpr QzStatus QZ_ERR_FILE_IO = 0x3E11;
constexpr QzStatus QZ_ERR_NO_MEMORY = 0x3E12;
constexpr QzStatus QZ_ERR_EMPTY_OBJECT = 0x3E13;
constexpr QzStatus QZ_ERR_DOC_NOT_OPEN = 0x3E14;
constexpr QzStatus QZ_ERR_WRONG_TYPE = 0x3E15;
constexpr QzStatus QZ_ERR_STORAGE = 0x3E16;
constexpr QzStatus QZ_ERR_BUFFER_SMALL = 0x3E17;
constexpr QzStatus QZ_ERR_INVALID_ARG = 0x3E18;
constexpr QzStatus QZ_ERR_CONFLICT = 0x3E19; // changed by another writer since it was opened
// A text holds characters that the native character set (Windows-1252) lacks.
constexpr QzStatus QZ_ERR_NOT_NATIVE = 0x3E30;
// Who may do what, on servers that name their users.
constexpr QzStatus QZ_ERR_SIGN_IN = 0x3E40;         // user name and password not accepted
constexpr QzStatus QZ_ERR_NO_ACCESS = 0x3E41;       // the access-control list gives no access
constexpr QzStatus QZ_ERR_CANNOT_CREATE = 0x3E42;   // may not create that note
constexpr QzStatus QZ_ERR_CANNOT_CHANGE = 0x3E43;   // may not change that note
constexpr QzStatus QZ_ERR_CANNOT_DELETE = 0x3E44;   // may not delete that note
constexpr QzStatus QZ_ERR_SERVER_SETTINGS = 0x3E45; // the server's users cannot be read

// The low 14 bits, as procedural calls report them.
constexpr WORD QzErrorNumber(QzStatus status) {
    return static_cast<WORD>(status & 0x3FFF);
}

// 1: failing class-library operations throw QzStatusException; 0: they return
// the status. Process-wide; procedural calls never throw.
void QzSetThrowAllErrorsGlobal(int on);
int QzGetThrowAllErrorsGlobal();

// Writes the status text, NUL-terminated and cut at `size` (never inside a
// UTF-8 sequence). Never fails; an unknown code gets a generic text.
void QzGetErrorMessageText(QzStatus status, char* buffer, std::size_t size);

// The status text; for a storage failure the detail kept by the last failing
// storage call of this thread is appended.
std::string QzStatusText(QzStatus status);

// Keeps a detail (an SQLite message, a path) for the next QzStatusText of this
// thread; `status` is returned so that callers can write `return QzFail(...)`.
QzStatus QzFail(QzStatus status, const std::string& detail);

// The one exit of class-library operations: throws `status` when it is not 0
// and the switch is on, else returns it.
QzStatus QzResult(QzStatus status);

// Bounded copy of `text` into `buffer` (NUL-terminated); backs off rather than
// cut inside a UTF-8 sequence that the text completes. Returns the bytes copied.
std::size_t QzBoundedCopy(const char* text, std::size_t length, char* buffer, std::size_t size);
