#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// Writes rows to a stream as JSON lines (one object per row, keys in column
// order) or as CSV (a header line, then one line per row; fields quoted when
// they hold a comma, a quote or a control character, and control characters
// other than tab and line breaks written as JSON writes them). Texts are
// UTF-8; a NULL is JSON null or an empty CSV field. A stream that fails stays failed: every
// later row answers false.
class CRowWriter {
public:
    enum Format { kJsonLines, kCsv };

    struct Value {
        enum Kind { kNull, kText, kNumber };
        Kind kind = kNull;
        std::string text; // kText: UTF-8; kNumber: the printed number
    };

    CRowWriter(std::FILE* out, Format format, std::vector<std::string> columns);

    // False when the stream failed (now or before); the message says why.
    bool WriteRow(const std::vector<Value>& values);
    // Hands the rows written so far to the stream's file: false when that
    // fails.
    bool Flush();
    std::string GetErrorMessage() const { return m_errorMessage; }

    static Value Null() { return {}; }
    static Value Text(std::string text) { return {Value::kText, std::move(text)}; }
    static Value Number(double value);

private:
    void WriteHeader();
    bool Put(const std::string& line);

    std::FILE* m_out; // not owned
    Format m_format;
    std::vector<std::string> m_columns;
    bool m_headerWritten = false;
    std::string m_errorMessage; // empty while the stream is sound
};
