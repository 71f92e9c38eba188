/*
 * Writes the byte layouts of a view's items by hand, so that view-reading code can be tested
 * against stored bytes. Once the note exists, one status value runs through Write: a step runs
 * only while it is 0, and a failure still reaches the common clean-up at the end. The loop over
 * the columns grows four strings side by side (records, variable data, collation descriptors,
 * collation names) and merges each compiled column into the selection formula. The items built
 * from them are therefore appended after the loop, and the note is saved last.
 */
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "QzItemCodec.h"
#include "nSCRIVA.h"

// Writes an internal view the way the place store does: a class-8 note with
// "$TITLE", the selection formula with every column merged ("$Formula"), the
// column records ("$ViewFormat") and the collation, each appended with item
// flags 4, after deleting an older view of that name.
struct InternalViewColumn {
    std::string text;   // the column text: an item name or a formula
    int sortOrder = 1;  // 1 ascending, 2 descending, anything else neither
    int nativeType = 0; // 1 number, 2 date-time, else text
    int sqlType = 11;   // date-time kind: 9 date, 10 time, 11 timestamp
    // Used for number columns alone; its low byte goes into byte 20 of the record.
    int digits = 0;
};

class InternalViewWriter {
public:
    // 0 or the first failing status; `error` gets the compile position text.
    static ScvStatus Write(ScvDb db, const std::string& name, const std::string& selection,
                           const std::vector<InternalViewColumn>& columns,
                           std::string* error = nullptr) {
        ScvNote note = 0;
        ScvStatus status = ScvNoteCreate(db, &note);
        if (status != 0) {
            return status;
        }
        const WORD viewClass = 8;
        ScvNoteSetInfo(note, SCV_NOTE_CLASS, &viewClass);
        ScvNoteId old = 0;
        status = ScvFindDesignNote(db, name.c_str(), 8, &old);
        if (status == 0) {
            status = ScvNoteDelete(db, old, 0);
        } else if (status == SCV_ERR_NO_DESIGN_NOTE) {
            // Having no older view of that name is the normal first-time case, so it counts as
            // success. Any other status stops the write.
            status = 0;
        }
        if (status == 0) {
            status = ScvItemAppend(note, SCV_ITEM_SUMMARY, "$TITLE", 6, QZ_TYPE_TEXT, name.data(),
                                   static_cast<DWORD>(name.size()));
        }
        ScvFormulaHandle formula = 0;
        WORD formulaLength = 0;
        ScvStatus compileError = 0;
        WORD line = 0, column = 0, offset = 0, length = 0;
        if (status == 0) {
            status = ScvFormulaCompile(
                nullptr, 0, selection.data(), static_cast<WORD>(selection.size()), &formula,
                &formulaLength, &compileError, &line, &column, &offset, &length);
        }
        std::string records;
        std::string variable;
        std::string collationDescriptors;
        std::string collationNames;
        for (const InternalViewColumn& c : columns) {
            if (status != 0) {
                break;
            }
            ScvFormulaHandle columnFormula = 0;
            WORD columnLength = 0;
            // The column text serves both as the column's name and as its formula, so a bare item
            // name and a whole formula take the same path.
            status =
                ScvFormulaCompile(c.text.data(), static_cast<WORD>(c.text.size()), c.text.data(),
                                  static_cast<WORD>(c.text.size()), &columnFormula, &columnLength,
                                  &compileError, &line, &column, &offset, &length);
            if (status != 0) {
                if (error != nullptr) {
                    *error = "Error in formula line <" + std::to_string(line) + ">; col <" +
                             std::to_string(column) + ">; len <" + std::to_string(length) +
                             ">, token <" + c.text.substr(0, offset + length) + ">";
                }
                break;
            }
            status =
                ScvFormulaAddColumnName(formula, c.text.data(), static_cast<WORD>(c.text.size()));
            if (status == 0) {
                status = ScvFormulaMerge(columnFormula, formula);
            }
            std::string record(32, '\0');
            Put(record, 0, 0x4356);
            // Ascending is 1 and descending is 5, that is the sorted bit 1 plus bit 4; any other
            // order gives 0.
            Put(record, 2, c.sortOrder == 1 ? 1 : (c.sortOrder == 2 ? 5 : 0));
            // The lengths at 4, 6 and 8 belong to the name, title and compiled formula. A reader
            // finds these parts by adding up lengths, so they must match what is appended to the
            // variable data below, in the same order.
            Put(record, 4, static_cast<WORD>(c.text.size()));
            Put(record, 6, static_cast<WORD>(c.text.size()));
            Put(record, 8, columnLength);
            Put(record, 12, 20);
            Put(record, 14, 0x0001);
            Put(record, 16, 0x0A00);
            WORD dataType = 0x500;
            if (c.nativeType == 1) {
                dataType = 0x300;
                record[20] = static_cast<char>(c.digits & 0xFF);
            } else if (c.nativeType == 2) {
                dataType = 0x400;
                record[27] = static_cast<char>(c.sqlType == 10 ? 1 : (c.sqlType == 11 ? 2 : 0));
            }
            Put(record, 28, dataType);
            Put(record, 30, 0x2000);
            records += record;
            const char* compiled = static_cast<const char*>(ScvMemLock(columnFormula));
            // Compiled bytes may contain zeros, so the length is passed; without it the string
            // would end at the first zero.
            variable += c.text + c.text + std::string(compiled, columnLength);
            ScvMemUnlock(columnFormula);
            ScvMemFree(columnFormula);

            std::string descriptor(7, '\0');
            descriptor[0] = c.sortOrder == 1 ? 0 : 1;
            descriptor[1] = 0x66;
            // The offset is the size of the names gathered so far, so it must be taken before this
            // name is added: after "h_Name" the second column gets 6.
            Put(descriptor, 3, static_cast<WORD>(collationNames.size()));
            Put(descriptor, 5, static_cast<WORD>(c.text.size()));
            collationDescriptors += descriptor;
            collationNames += c.text;
        }
        if (status == 0) {
            WORD size = 0;
            ScvFormulaSize(formula, &size);
            const void* bytes = ScvMemLock(formula);
            status =
                ScvItemAppend(note, SCV_ITEM_SUMMARY, "$Formula", 8, QZ_TYPE_FORMULA, bytes, size);
            ScvMemUnlock(formula);
        }
        if (status == 0) {
            std::string format(10, '\0');
            format[0] = 1;
            Put(format, 2, static_cast<WORD>(columns.size()));
            Put(format, 6, 10);
            std::string trailer(38, '\0');
            Put(trailer, 0, 38);
            Put(trailer, 2, 1);
            Put(trailer, 6, 0x0101);
            Put(trailer, 8, 0x0A00);
            Put(trailer, 10, 0x0001);
            Put(trailer, 12, 0x0A00);
            Put(trailer, 14, 0x0001);
            Put(trailer, 16, 0x0A00);
            format += records + variable + trailer;
            status = ScvItemAppend(note, SCV_ITEM_SUMMARY, "$ViewFormat", 11, QZ_TYPE_VIEW_FORMAT,
                                   format.data(), static_cast<DWORD>(format.size()));
        }
        if (status == 0) {
            std::string collation(6, '\0');
            // The total counts the 6-byte head, 7 bytes for each descriptor and the names: two
            // columns with 15 name bytes give 35.
            Put(collation, 0,
                static_cast<WORD>(6 + collationDescriptors.size() + collationNames.size()));
            Put(collation, 2, static_cast<WORD>(columns.size()));
            collation[5] = 0x44;
            collation += collationDescriptors + collationNames;
            status = ScvItemAppend(note, SCV_ITEM_SUMMARY, "$Collation", 10, QZ_TYPE_COLLATION,
                                   collation.data(), static_cast<DWORD>(collation.size()));
        }
        if (status == 0) {
            status = ScvNoteUpdate(note, 0);
        }
        // Reached on failure too, so the merged formula is freed and the note closed whatever step
        // stopped the write.
        if (formula != 0) {
            ScvMemFree(formula);
        }
        ScvNoteClose(note);
        return status;
    }

private:
    // Stores a WORD low byte first: 0x4356 becomes 0x56, 0x43. The string must already reach past
    // at + 1, since nothing here makes it longer.
    static void Put(std::string& out, std::size_t at, WORD value) {
        out[at] = static_cast<char>(value & 0xFF);
        out[at + 1] = static_cast<char>(value >> 8);
    }
};
