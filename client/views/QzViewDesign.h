#pragma once

#include <memory>
#include <string>
#include <vector>

#include "QzFormulaProgram.h"
#include "QzNoteData.h"
#include "QzStatus.h"
#include "QzViewFormat.h"

// A view or folder design (a note of class 8) decoded from its items:
//   "$TITLE"      text: the name
//   "$QzAliases"  text list: further names
//   "$QzKind"     text "view" or "folder"; absent: a view
//   "$Formula"    compiled selection formula (absent on a folder)
//   "$ViewFormat" columns, sorting and each column's compiled formula
//   "$Collation"  checked for consistency of its bytes only; sorting follows
//                 the column records of "$ViewFormat"
// Views written by the procedural interface carry only "$TITLE", "$Formula",
// "$ViewFormat" and "$Collation", so one decoder serves every design.
class QzViewDesign {
public:
    static constexpr const char* kTitleItem = "$TITLE";
    static constexpr const char* kAliasesItem = "$QzAliases";
    static constexpr const char* kKindItem = "$QzKind";
    static constexpr const char* kFormulaItem = "$Formula";
    static constexpr const char* kViewFormatItem = "$ViewFormat";
    static constexpr const char* kCollationItem = "$Collation";

    // 0, or a status for a note that is not a design (QZ_ERR_WRONG_TYPE) or
    // whose items cannot be decoded (QZ_ERR_STORAGE, QZ_ERR_INVALID_ARG, a
    // formula status when the selection does not compile).
    static QzStatus Decode(const QzNoteData& note, QzViewDesign& design);

    // The design items' names and aliases, without decoding the rest: what a
    // look-up by name needs.
    static std::string ReadTitle(const QzNoteData& note);
    static std::vector<std::string> ReadAliases(const QzNoteData& note);
    // True when `name` equals the title or an alias, without regard to case.
    static bool HasName(const QzNoteData& note, const std::string& name);
    static bool IsFolderNote(const QzNoteData& note);

    // Design writes on a note in memory (saving is the caller's).
    static QzStatus SetTitle(QzNoteData& note, const std::string& name);
    static QzStatus SetAliases(QzNoteData& note, const std::vector<std::string>& aliases);
    // Makes `folder` a new folder design (class 8, no members) named `name`
    // with the columns and sorting of `source`'s "$ViewFormat" and
    // "$Collation"; header fields other than the class are left as they are.
    static QzStatus MakeFolder(const QzNoteData& source, const std::string& name,
                               QzNoteData& folder);

    DWORD GetNoteID() const { return m_noteId; }
    const std::string& GetTitle() const { return m_title; }
    bool IsFolder() const { return m_folder; }
    const std::vector<QzViewColumn>& GetColumns() const { return m_format.columns; }
    // The selection (null for a folder, and for a view without "$Formula",
    // which selects nothing).
    const std::shared_ptr<const QzFormulaProgram>& GetSelection() const { return m_selection; }
    // Column i's program; null when its formula does not compile (its value
    // is then empty).
    const std::shared_ptr<const QzFormulaProgram>& GetColumnProgram(std::size_t i) const {
        return m_columnPrograms[i];
    }
    bool HasSortedColumns() const;

private:
    DWORD m_noteId = 0;
    std::string m_title;
    bool m_folder = false;
    QzViewFormat m_format;
    std::shared_ptr<const QzFormulaProgram> m_selection;
    std::vector<std::shared_ptr<const QzFormulaProgram>> m_columnPrograms;
};
