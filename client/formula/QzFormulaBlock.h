#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "QzFormulaProgram.h"
#include "QzStatus.h"
#include "WinTypes.h"

// The compiled form of a formula as the procedural interface hands it out and
// a view stores it in "$Formula": one memory block holding what is needed to
// evaluate again. Evaluation compiles the source once and keeps the program
// in a process-wide cache keyed by the block's bytes.
//
// Layout, little-endian:
//   0-1  magic 0x465A ("ZF")       2-3  version 1
//   4-5  name length               6-7  source length
//   8-9  column count              then the name and the source
//   per column: name length (2), source length (2), name, source
// A column entry is made by AddColumnName (its source empty) and filled by
// Merge. The whole block is at most 65,535 bytes, because its size travels in
// 16 bits; anything longer is refused, never cut.
class QzFormulaBlock {
public:
    static constexpr WORD kMagic = 0x465A;
    static constexpr WORD kVersion = 1;
    static constexpr std::size_t kMaxSize = 65535;

    struct Column {
        std::string name;
        std::string source;
    };

    // Compiles `source` and, when it compiles, builds its block. 0, or the
    // compile status with `error` at the offending token; QZ_ERR_INVALID_ARG
    // when the block would exceed kMaxSize.
    static QzStatus Compile(std::string_view name, std::string_view source,
                            std::vector<BYTE>& block, QzFormulaError& error);
    // 0 with `out` filled, or QZ_ERR_INVALID_ARG for bytes that are not a block.
    static QzStatus Decode(const BYTE* data, std::size_t length, QzFormulaBlock& out);

    // Appends a column entry named `name` to a selection block.
    static QzStatus AddColumnName(std::vector<BYTE>& selection, std::string_view name);
    // Puts the column formula's source under the selection's last column
    // name. QZ_ERR_INVALID_ARG without a column name or for a bad block.
    static QzStatus Merge(const BYTE* column, std::size_t columnLength,
                          std::vector<BYTE>& selection);

    // The program of a block's own source, compiled once per distinct block.
    static QzStatus GetProgram(const BYTE* data, std::size_t length,
                               std::shared_ptr<const QzFormulaProgram>& program,
                               QzFormulaError& error);
    // The program of a source text, through the same cache.
    static std::shared_ptr<const QzFormulaProgram> GetProgram(std::string_view source,
                                                              QzFormulaError& error);

    const std::string& GetName() const { return m_name; }
    const std::string& GetSource() const { return m_source; }
    const std::vector<Column>& GetColumns() const { return m_columns; }
    // The block of this content, or QZ_ERR_INVALID_ARG past kMaxSize.
    QzStatus Encode(std::vector<BYTE>& block) const;

private:
    std::string m_name;
    std::string m_source;
    std::vector<Column> m_columns;
};
