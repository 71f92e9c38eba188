/*
 * Turns rows of typed values into CSV or JSON lines on a stream the caller owns. WriteRow sends
 * the header ahead of the first row, formats the row and passes the line to Put, the one place
 * that writes to the stream. Put and Flush share one error message, which doubles as the failed
 * state: once it is set, neither touches the stream again. A select without rows therefore prints
 * no header.
 */
#include "RowWriter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

namespace {

bool IsControl(char ch) {
    // Where char is signed, the bytes of a UTF-8 character above ASCII are negative; without the
    // cast they would count as control characters.
    return static_cast<unsigned char>(ch) < 0x20;
}

// Quoted when it holds a comma, a quote or a control character; control
// characters other than tab and line breaks are written as the JSON writer
// writes them (\u001b), so that no terminal acts on them.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"") == std::string::npos &&
        std::none_of(text.begin(), text.end(), IsControl)) {
        return text;
    }
    std::string out = "\"";
    for (char ch : text) {
        // A quote inside a field is doubled, so a"b is written as "a""b".
        if (ch == '"') {
            out += '"';
        }
        if (IsControl(ch) && ch != '\t' && ch != '\r' && ch != '\n') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(ch));
            out += escaped;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

} // namespace

CRowWriter::CRowWriter(std::FILE* out, Format format, std::vector<std::string> columns)
    : m_out(out)
    , m_format(format)
    , m_columns(std::move(columns)) {}

CRowWriter::Value CRowWriter::Number(double value) {
    char text[64];
    // Fifteen significant digits print 0.1 as 0.1 and not with the noise of its binary form.
    // WriteRow parses this text again for JSON.
    std::snprintf(text, sizeof text, "%.15g", value);
    return {Value::kNumber, text};
}

bool CRowWriter::Put(const std::string& line) {
    // The chain stops at the first write that fails, so errno is read right after it and the first
    // message is the one kept.
    if (m_errorMessage.empty() && (std::fwrite(line.data(), 1, line.size(), m_out) != line.size() ||
                                   std::fputc('\n', m_out) == EOF || std::ferror(m_out) != 0)) {
        m_errorMessage = std::string("The output cannot be written: ") + std::strerror(errno);
    }
    return m_errorMessage.empty();
}

bool CRowWriter::Flush() {
    if (m_errorMessage.empty() && (std::fflush(m_out) != 0 || std::ferror(m_out) != 0)) {
        m_errorMessage = std::string("The output cannot be written: ") + std::strerror(errno);
    }
    return m_errorMessage.empty();
}

void CRowWriter::WriteHeader() {
    m_headerWritten = true;
    if (m_format != kCsv) {
        return;
    }
    std::string line;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        line += (i == 0 ? "" : ",") + CsvField(m_columns[i]);
    }
    Put(line);
}

bool CRowWriter::WriteRow(const std::vector<Value>& values) {
    if (!m_headerWritten) {
        WriteHeader();
    }
    if (m_format == kCsv) {
        std::string line;
        for (std::size_t i = 0; i < values.size(); ++i) {
            line += (i == 0 ? "" : ",") + CsvField(values[i].text);
        }
        return Put(line);
    }
    nlohmann::ordered_json row = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < values.size() && i < m_columns.size(); ++i) {
        const Value& value = values[i];
        if (value.kind == Value::kNull) {
            row[m_columns[i]] = nullptr;
        } else if (value.kind == Value::kNumber) {
            const double number = std::stod(value.text);
            // A whole number is stored as an integer, so 3 prints as 3 and not 3.0. Below 1e15 a
            // double holds whole numbers exactly and the cast cannot overflow.
            if (std::floor(number) == number && std::fabs(number) < 1e15) {
                row[m_columns[i]] = static_cast<long long>(number);
            } else {
                row[m_columns[i]] = number;
            }
        } else {
            row[m_columns[i]] = value.text;
        }
    }
    // With the replace handler, bytes that are not UTF-8 become the replacement character; the
    // default handler would throw in the middle of the output.
    return Put(row.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}
