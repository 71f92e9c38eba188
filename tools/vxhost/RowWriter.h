#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// Writes rows to a stream as JSON lines (one object per row, keys in column
// order) or as CSV (a header line, then one line per row; fields quoted when
// they hold a comma, a quote or a line break). Texts are UTF-8; a NULL is
// JSON null or an empty CSV field.
class CRowWriter {
public:
    enum Format { kJsonLines, kCsv };

    struct Value {
        enum Kind { kNull, kText, kNumber };
        Kind kind = kNull;
        std::string text; // kText: UTF-8; kNumber: the printed number
    };

    CRowWriter(std::FILE* out, Format format, std::vector<std::string> columns);

    void WriteRow(const std::vector<Value>& values);

    static Value Null() { return {}; }
    static Value Text(std::string text) { return {Value::kText, std::move(text)}; }
    static Value Number(double value);

private:
    void WriteHeader();

    std::FILE* m_out; // not owned
    Format m_format;
    std::vector<std::string> m_columns;
    bool m_headerWritten = false;
};
