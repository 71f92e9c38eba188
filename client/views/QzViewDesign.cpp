#include "QzViewDesign.h"

#include "QzFormulaBlock.h"
#include "QzItemCodec.h"

namespace {

constexpr const char* kKindFolder = "folder";
constexpr const char* kKindView = "view";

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
std::shared_ptr<const QzFormulaProgram> ColumnProgram(const QzViewColumn& column) {
    QzFormulaError error;
    std::shared_ptr<const QzFormulaProgram> program;
    if (!column.formula.empty()) {
        QzFormulaBlock::GetProgram(reinterpret_cast<const BYTE*>(column.formula.data()),
                                   column.formula.size(), program, error);
        return program;
    }
    return column.itemName.empty() ? nullptr : QzFormulaBlock::GetProgram(column.itemName, error);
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
    if (!decoded.m_folder) {
        if (const QzNoteItem* formula = note.GetItem(kFormulaItem)) {
            if (formula->type != QZ_TYPE_FORMULA) {
                return QzFail(QZ_ERR_STORAGE, "$Formula of a wrong type");
            }
            QzFormulaError error;
            const QzStatus status = QzFormulaBlock::GetProgram(
                Bytes(*formula), formula->value.size(), decoded.m_selection, error);
            if (status != 0) {
                return status;
            }
        }
    }
    for (const QzViewColumn& column : decoded.m_format.columns) {
        decoded.m_columnPrograms.push_back(ColumnProgram(column));
    }
    design = std::move(decoded);
    return 0;
}

std::string QzViewDesign::ReadTitle(const QzNoteData& note) {
    std::vector<std::string> texts = ReadTexts(note, kTitleItem);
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
    return !kind.empty() && QzNameEquals(kind[0], kKindFolder);
}

QzStatus QzViewDesign::SetTitle(QzNoteData& note, const std::string& name) {
    return PutTexts(note, kTitleItem, {name});
}

QzStatus QzViewDesign::SetAliases(QzNoteData& note, const std::vector<std::string>& aliases) {
    return PutTexts(note, kAliasesItem, aliases);
}

QzStatus QzViewDesign::MakeView(const std::string& name, const std::string& selection,
                                const std::vector<QzViewColumn>& columns, QzNoteData& note) {
    std::vector<BYTE> compiled;
    QzFormulaError error;
    QzStatus status = QzFormulaBlock::Compile("", selection, compiled, error);
    QzViewFormat format;
    format.columns = columns;
    std::string formatBytes;
    std::string collationBytes;
    if (status == 0) {
        status = format.Encode(formatBytes);
    }
    if (status == 0) {
        status = QzViewCollation::FromFormat(format).Encode(collationBytes);
    }
    if (status != 0) {
        return status;
    }
    note.noteClass = QZ_NOTE_CLASS_VIEW;
    note.items.clear();
    status = SetTitle(note, name);
    if (status == 0) {
        status = PutTexts(note, kKindItem, {kKindView});
    }
    note.items.push_back(QzNoteItem{kFormulaItem, QZ_TYPE_FORMULA, QZ_ITEM_SUMMARY,
                                    std::string(compiled.begin(), compiled.end())});
    note.items.push_back(
        QzNoteItem{kViewFormatItem, QZ_TYPE_VIEW_FORMAT, QZ_ITEM_SUMMARY, std::move(formatBytes)});
    note.items.push_back(
        QzNoteItem{kCollationItem, QZ_TYPE_COLLATION, QZ_ITEM_SUMMARY, std::move(collationBytes)});
    return status;
}

QzStatus QzViewDesign::MakeFolder(const QzNoteData& source, const std::string& name,
                                  QzNoteData& folder) {
    folder.noteClass = QZ_NOTE_CLASS_VIEW;
    folder.items.clear();
    QzStatus status = SetTitle(folder, name);
    if (status == 0) {
        status = PutTexts(folder, kKindItem, {kKindFolder});
    }
    for (const char* itemName : {kViewFormatItem, kCollationItem}) {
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
