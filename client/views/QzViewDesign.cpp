/*
 * Translates between the items of a design note and the decoded form from which a view's index is
 * built. Decode reads title, kind, columns, selection and column programs into a local object and
 * hands it over only when all of it succeeded. ReadTitle, ReadAliases, HasName and IsFolderNote
 * look at single text items, so they also work on a note whose other items are damaged. SetTitle,
 * SetAliases and MakeFolder go the other way through PutTexts and change only the note in memory.
 */
#include "QzViewDesign.h"

#include "QzFormulaBlock.h"
#include "QzItemCodec.h"

namespace {

constexpr const char* kKindFolder = "folder";

const BYTE* Bytes(const QzNoteItem& item) {
    return reinterpret_cast<const BYTE*>(item.value.data());
}

// The texts of a text item, or none when it is absent or not text.
std::vector<std::string> ReadTexts(const QzNoteData& note, const char* name) {
    const QzNoteItem* item = note.GetItem(name);
    QzText text;
    if (item == nullptr ||
        QzItemCodec::DecodeText(item->type, Bytes(*item), item->value.size(), text) != 0) {
        return {};
    }
    return text.GetTexts();
}

// The texts are encoded before the old item is removed, so a failed encoding leaves the note as it
// was. The new item goes to the end of the list.
QzStatus PutTexts(QzNoteData& note, const char* name, const std::vector<std::string>& texts) {
    WORD type = 0;
    std::string bytes;
    const QzStatus status = QzItemCodec::EncodeText(QzText(texts), type, bytes);
    if (status != 0) {
        return status;
    }
    note.RemoveItems(name);
    note.items.push_back(QzNoteItem{name, type, QZ_ITEM_SUMMARY, std::move(bytes)});
    return 0;
}

// A column's program: its compiled formula, or a reference to its item name.
// A formula that does not compile leaves the program null (the column reads
// as empty); bytes that are not a compiled formula are a damaged design.
QzStatus ColumnProgram(const QzViewColumn& column,
                       std::shared_ptr<const QzFormulaProgram>& program) {
    QzFormulaError error;
    program = nullptr;
    // With neither a formula nor an item name the program stays null, which is not an error.
    if (column.formula.empty()) {
        if (!column.itemName.empty()) {
            program = QzFormulaBlock::GetProgram(column.itemName, error);
        }
        return 0;
    }
    const BYTE* bytes = reinterpret_cast<const BYTE*>(column.formula.data());
    QzFormulaBlock block;
    // Decoding the block first tells the two failures apart: bytes that fail here are damage,
    // while a failure of GetProgram below only leaves the column empty.
    if (QzFormulaBlock::Decode(bytes, column.formula.size(), block) != 0) {
        return QzFail(QZ_ERR_STORAGE, "column formula of $ViewFormat damaged");
    }
    QzFormulaBlock::GetProgram(bytes, column.formula.size(), program, error);
    return 0;
}

} // namespace

QzStatus QzViewDesign::Decode(const QzNoteData& note, QzViewDesign& design) {
    if (note.noteClass != QZ_NOTE_CLASS_VIEW || note.deleted) {
        return QZ_ERR_WRONG_TYPE;
    }
    QzViewDesign decoded;
    decoded.m_noteId = note.noteId;
    decoded.m_title = ReadTitle(note);
    decoded.m_folder = IsFolderNote(note);

    if (const QzNoteItem* format = note.GetItem(kViewFormatItem)) {
        if (format->type != QZ_TYPE_VIEW_FORMAT) {
            return QzFail(QZ_ERR_STORAGE, "$ViewFormat of a wrong type");
        }
        const QzStatus status =
            QzViewFormat::Decode(Bytes(*format), format->value.size(), decoded.m_format);
        if (status != 0) {
            return status;
        }
    }
    if (const QzNoteItem* collation = note.GetItem(kCollationItem)) {
        QzViewCollation decodedCollation;
        const QzStatus status =
            collation->type != QZ_TYPE_COLLATION
                ? QzFail(QZ_ERR_STORAGE, "$Collation of a wrong type")
                : QzViewCollation::Decode(Bytes(*collation), collation->value.size(),
                                          decodedCollation);
        if (status != 0) {
            return status;
        }
    }
    // A folder's "$Formula" is not looked at, so a stray one cannot keep the folder from opening.
    if (!decoded.m_folder) {
        if (const QzNoteItem* formula = note.GetItem(kFormulaItem)) {
            if (formula->type != QZ_TYPE_FORMULA) {
                return QzFail(QZ_ERR_STORAGE, "$Formula of a wrong type");
            }
            QzFormulaError error;
            const QzStatus status = QzFormulaBlock::GetProgram(
                Bytes(*formula), formula->value.size(), decoded.m_selection, error);
            // Unlike a column's, this status is not dropped: a null selection would read as a view
            // without "$Formula", which selects nothing.
            if (status != 0) {
                return status;
            }
        }
    }
    for (const QzViewColumn& column : decoded.m_format.columns) {
        std::shared_ptr<const QzFormulaProgram> program;
        const QzStatus status = ColumnProgram(column, program);
        if (status != 0) {
            return status;
        }
        // Null programs are pushed too, so that index i means the same column here and in the
        // format's list; GetColumnProgram relies on that.
        decoded.m_columnPrograms.push_back(std::move(program));
    }
    design = std::move(decoded);
    return 0;
}

std::string QzViewDesign::ReadTitle(const QzNoteData& note) {
    std::vector<std::string> texts = ReadTexts(note, kTitleItem);
    // Only the first text counts when the item holds a list.
    return texts.empty() ? std::string() : texts[0];
}

std::vector<std::string> QzViewDesign::ReadAliases(const QzNoteData& note) {
    return ReadTexts(note, kAliasesItem);
}

bool QzViewDesign::HasName(const QzNoteData& note, const std::string& name) {
    if (QzNameEquals(ReadTitle(note), name)) {
        return true;
    }
    for (const std::string& alias : ReadAliases(note)) {
        if (QzNameEquals(alias, name)) {
            return true;
        }
    }
    return false;
}

bool QzViewDesign::IsFolderNote(const QzNoteData& note) {
    std::vector<std::string> kind = ReadTexts(note, kKindItem);
    // A kind text other than "folder" counts as a view, just like an absent item.
    return !kind.empty() && QzNameEquals(kind[0], kKindFolder);
}

QzStatus QzViewDesign::SetTitle(QzNoteData& note, const std::string& name) {
    return PutTexts(note, kTitleItem, {name});
}

QzStatus QzViewDesign::SetAliases(QzNoteData& note, const std::vector<std::string>& aliases) {
    return PutTexts(note, kAliasesItem, aliases);
}

// `source` and `folder` must be different notes, since the folder's items are cleared before the
// source's are read. The source's selection formula and aliases are not copied, so the folder
// starts without them.
QzStatus QzViewDesign::MakeFolder(const QzNoteData& source, const std::string& name,
                                  QzNoteData& folder) {
    folder.noteClass = QZ_NOTE_CLASS_VIEW;
    folder.items.clear();
    QzStatus status = SetTitle(folder, name);
    if (status == 0) {
        status = PutTexts(folder, kKindItem, {kKindFolder});
    }
    for (const char* itemName : {kViewFormatItem, kCollationItem}) {
        // A source lacking one of these items is accepted. The bytes are copied unchecked, so
        // damage in the source shows only when the folder's design is decoded.
        if (const QzNoteItem* item = source.GetItem(itemName); item != nullptr && status == 0) {
            folder.items.push_back(*item);
        }
    }
    return status;
}

bool QzViewDesign::HasSortedColumns() const {
    for (const QzViewColumn& column : m_format.columns) {
        if (column.IsSorted()) {
            return true;
        }
    }
    return false;
}
