#pragma once

#include <memory>

#include "QzStatus.h"
#include "WinTypes.h"

// The client's procedural interface. Every call answers a 16-bit status with
// the error number in the low 14 bits (0 success) and never throws, whatever
// the throw-all-errors switch says. Handles are opaque 32-bit numbers that are
// never reused; a closed, stale or made-up handle gives SCV_ERR_INVALID_HANDLE.
//
// Raw notes are copies of the stored note taken when they are opened: item
// calls change the copy, ScvNoteUpdate writes it, and class-library documents
// open meanwhile keep what they had loaded.

using ScvStatus = WORD;
using ScvDb = DWORD;
using ScvNote = DWORD;
using ScvNoteId = DWORD;
using ScvMem = DWORD;
using ScvFormulaHandle = ScvMem; // a memory handle holding a compiled formula
using ScvCompute = DWORD;

// An item of a raw note, or its value: the note handle and the item's own
// number within it. Both are 0 for no item.
struct ScvBlock {
    DWORD pool = 0;
    DWORD block = 0;
};

constexpr ScvStatus SCV_ERR_NO_SUCH_ITEM = 546;
constexpr ScvStatus SCV_ERR_CANNOT_OPEN = 551;
constexpr ScvStatus SCV_ERR_NO_DESIGN_NOTE = 1028;
constexpr ScvStatus SCV_ERR_CONFLICT = 0x3E19;
constexpr ScvStatus SCV_ERR_INVALID_HANDLE = 0x3E05;

// ScvNoteOpenById flags: header items and MIME parts exactly as stored (the
// only form this client keeps, so every flag value reads the same).
constexpr DWORD SCV_OPEN_RAW_MIME = 0x3000000;
// ScvNoteUpdate flags. With SCV_UPDATE_FORCE the update writes the changes
// this raw note made onto the note as stored at that moment; without it, a
// note another writer changed since it was opened gives SCV_ERR_CONFLICT and
// nothing is written.
constexpr WORD SCV_UPDATE_FORCE = 0x0001;
// ScvItemAppend flags.
constexpr WORD SCV_ITEM_SUMMARY = 0x0004;

// ScvNoteGetInfo / ScvNoteSetInfo fields and what `value` points at.
constexpr WORD SCV_NOTE_ID = 0;       // ScvNoteId (read only)
constexpr WORD SCV_NOTE_UNID = 1;     // UNIVERSALNOTEID_tag (read only)
constexpr WORD SCV_NOTE_CLASS = 2;    // WORD: 1 document, 8 view or folder
constexpr WORD SCV_NOTE_MODIFIED = 3; // QzTimeDate (read only)
constexpr WORD SCV_NOTE_CREATED = 4;  // QzTimeDate (read only)

// ScvTranslate modes.
constexpr WORD SCV_TRANSLATE_NATIVE_TO_CLIENT = 0;
constexpr WORD SCV_TRANSLATE_CLIENT_TO_NATIVE = 1;

// ScvGetInternational: the record's size.
constexpr WORD SCV_INTERNATIONAL_SIZE = 139;

class QzDatabaseBody;
struct QzNoteBody;

// --- Databases and notes -------------------------------------------------

// The handle of an open class-library database (QzDatabase::GetDatabaseHandle
// gives it): one handle per database body, 0 for none.
ScvDb ScvDatabaseHandle(const std::shared_ptr<QzDatabaseBody>& database);

// Opens note `noteId` as a raw note. 551 for a deleted note, 0x3E06 for an id
// never used.
ScvStatus ScvNoteOpenById(ScvDb db, ScvNoteId noteId, DWORD flags, ScvNote* note);
// A raw note of an open class-library note (QzNote::GetBody gives it): a copy
// of what that note has loaded, its unsaved changes too, taken without
// reading the file again. 551 when the note is not open.
ScvStatus ScvNoteOpenLoaded(const std::shared_ptr<QzNoteBody>& loaded, ScvNote* note);
ScvStatus ScvNoteClose(ScvNote note);
// A new raw note (class 1 until set) with a fresh universal id; written by
// the first ScvNoteUpdate, which gives it its note id.
ScvStatus ScvNoteCreate(ScvDb db, ScvNote* note);
ScvStatus ScvNoteGetInfo(ScvNote note, WORD field, void* value);
ScvStatus ScvNoteSetInfo(ScvNote note, WORD field, const void* value);
// Writes the note and sets its last-modified time; a new note gets its id.
// Afterwards the raw note holds what is stored; when that took in another
// writer's items, its earlier item blocks are stale.
ScvStatus ScvNoteUpdate(ScvNote note, WORD flags);
ScvStatus ScvNoteDelete(ScvDb db, ScvNoteId noteId, WORD flags);
// The design note (class 8) whose name or alias is `name`, without regard to
// case; 1028 when there is none.
ScvStatus ScvFindDesignNote(ScvDb db, const char* name, WORD noteClass, ScvNoteId* noteId);

// --- Items -----------------------------------------------------------------

// The first item of that name: its block, type, value block (the 2-byte type
// word followed by the value) and the value block's length. 546 when none.
// Any output may be null.
ScvStatus ScvItemFind(ScvNote note, const char* name, WORD nameLength, ScvBlock* item, WORD* type,
                      ScvBlock* value, DWORD* length);
// The next item of the same name after `previous`, in note order; 546 at the end.
ScvStatus ScvItemFindNext(ScvNote note, ScvBlock previous, const char* name, WORD nameLength,
                          ScvBlock* item, WORD* type, ScvBlock* value, DWORD* length);
// Adds an item (also when one of that name exists); `value` without the type
// word. Flag 4 marks a summary item.
ScvStatus ScvItemAppend(ScvNote note, WORD flags, const char* name, WORD nameLength, WORD type,
                        const void* value, DWORD length);
// Replaces every item of that name by one text item.
ScvStatus ScvItemSetText(ScvNote note, const char* name, const char* text, WORD length);
// The value block's bytes, valid until the note is closed; null for a stale
// block. Unlock is accepted for symmetry.
void* ScvBlockLock(ScvBlock block);
ScvStatus ScvBlockUnlock(ScvBlock block);

// --- Memory ----------------------------------------------------------------

ScvStatus ScvMemAlloc(WORD type, DWORD size, ScvMem* mem);
// Refused while the block is locked (its pointer would move).
ScvStatus ScvMemRealloc(ScvMem mem, DWORD size);
ScvStatus ScvMemSize(ScvMem mem, DWORD* size);
// The block's bytes, or null for an unknown handle; valid until it is freed
// or resized.
void* ScvMemLock(ScvMem mem);
ScvStatus ScvMemUnlock(ScvMem mem);
ScvStatus ScvMemFree(ScvMem mem);

// --- Formulas ----------------------------------------------------------------

// Compiles a formula (named for a view column, unnamed for a selection) into a
// new memory handle. A formula that does not compile answers its status, also
// in `compileError`, with the offending token's line and column (1-based),
// offset (0-based) and length; a compiled form over 65,535 bytes is refused.
ScvStatus ScvFormulaCompile(const char* name, WORD nameLength, const char* text, WORD textLength,
                            ScvFormulaHandle* formula, WORD* formulaLength, ScvStatus* compileError,
                            WORD* line, WORD* column, WORD* offset, WORD* length);
ScvStatus ScvFormulaSize(ScvFormulaHandle formula, WORD* length);
ScvStatus ScvFormulaAddColumnName(ScvFormulaHandle selection, const char* name, WORD nameLength);
// Puts the column formula under the selection's last column name; the
// selection handle stays valid.
ScvStatus ScvFormulaMerge(ScvFormulaHandle column, ScvFormulaHandle selection);

// A computation on a locked compiled formula (the pointer ScvMemLock gave).
ScvStatus ScvComputeStart(WORD flags, void* lockedFormula, ScvCompute* compute);
// Evaluates on a raw note. With `result`, a new memory handle holding the
// value (its type word first; texts as a 0x501 list) and its length. Changes
// by FIELD or @SetField go into the raw note only.
ScvStatus ScvComputeEvaluate(ScvCompute compute, ScvNote note, ScvMem* result, WORD* resultLength,
                             BOOL* noteMatches, BOOL* noteModified);
ScvStatus ScvComputeStop(ScvCompute compute);

// --- Texts and settings --------------------------------------------------------

// The status's text (at most 1,023 bytes), NUL-terminated within `size`;
// returns its length.
WORD ScvStatusText(ScvStatus status, char* buffer, WORD size);
// Translates between the native and the client's character set (a bounded
// copy here); returns the bytes written, NUL-terminated within `outSize`.
WORD ScvTranslate(WORD mode, const char* in, WORD inLength, char* out, WORD outSize);
// The 139-byte international settings record.
ScvStatus ScvGetInternational(void* record, WORD size);
