/*
 * Packs a formula's name, source and columns into one byte block, unpacks it again, and turns
 * source text into runnable programs. The block carries text, not compiled code, so evaluation
 * goes back through GetProgram, which asks a process-wide cache and compiles on a miss. Encode and
 * Decode are two ends of one layout and must change together. Columns are edited by decoding the
 * block, changing the object and encoding it anew; AddColumnName has to run before Merge, which
 * fills the last entry.
 */
#include "QzFormulaBlock.h"

#include <map>
#include <mutex>

#include "QzInternational.h"

namespace {

// Low byte first: 0x465A goes out as 5A 46. Bits above the sixteenth are dropped without notice,
// so Encode checks the total size before it writes a length.
void PutWord(std::vector<BYTE>& out, std::size_t value) {
    out.push_back(static_cast<BYTE>(value & 0xFF));
    out.push_back(static_cast<BYTE>((value >> 8) & 0xFF));
}

void PutText(std::vector<BYTE>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

bool GetWord(const BYTE* data, std::size_t length, std::size_t& at, std::size_t& value) {
    // The length < 2 test comes first because length - 2 is unsigned and would wrap. With 10 bytes
    // a read at 8 succeeds and one at 9 fails, leaving `at` where it was.
    if (length < 2 || at > length - 2) {
        return false;
    }
    value = static_cast<std::size_t>(data[at] | (data[at + 1] << 8));
    at += 2;
    return true;
}

bool GetText(const BYTE* data, std::size_t length, std::size_t& at, std::size_t size,
             std::string& text) {
    // The subtraction cannot wrap, since neither GetWord nor GetText moves `at` past `length`.
    if (size > length - at) {
        return false;
    }
    text.assign(reinterpret_cast<const char*>(data + at), size);
    at += size;
    return true;
}

// Programs by source text and the settings that bracketed date-times were
// read under. Bounded: when full it starts again, which costs only compiling
// again.
class ProgramCache {
public:
    static ProgramCache& Instance() {
        static ProgramCache cache;
        return cache;
    }

    std::shared_ptr<const QzFormulaProgram> Get(std::string_view source, QzFormulaError& error) {
        const QzInternational settings = QzInternational::Current();
        std::string key(source);
        // The zero bytes keep neighbouring parts apart, so that different settings do not run
        // together into the same key.
        key += '\0';
        key += static_cast<char>('0' + settings.GetDateOrder());
        key += settings.GetDateSeparator() + '\0' + settings.GetTimeSeparator() + '\0' +
               settings.GetDecimalSeparator() + '\0' + settings.GetAMText() + '\0' +
               settings.GetPMText() + '\0' + settings.GetZone().GetText();
        {
            // The lock is released before compiling, so a long compile does not hold up other
            // threads. Two threads may then compile the same source at once; emplace keeps the
            // first entry and both callers get a program.
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto found = m_programs.find(key);
            if (found != m_programs.end()) {
                error = QzFormulaError();
                return found->second;
            }
        }
        auto program = QzFormulaProgram::Compile(source, error);
        // Failures are not cached: a bad source is compiled again on the next call, which reports
        // its error afresh.
        if (!program) {
            return nullptr;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        // Clearing drops only the cache's references; an evaluator that shares a program keeps it
        // alive.
        if (m_programs.size() >= kMaxEntries) {
            m_programs.clear();
        }
        m_programs.emplace(std::move(key), program);
        return program;
    }

private:
    static constexpr std::size_t kMaxEntries = 512;
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<const QzFormulaProgram>, std::less<>> m_programs;
};

} // namespace

QzStatus QzFormulaBlock::Compile(std::string_view name, std::string_view source,
                                 std::vector<BYTE>& block, QzFormulaError& error) {
    // The program itself is not needed here: this proves that the source compiles before a block
    // is built from it.
    if (!GetProgram(source, error)) {
        return error.status;
    }
    QzFormulaBlock content;
    content.m_name = std::string(name);
    content.m_source = std::string(source);
    return content.Encode(block);
}

QzStatus QzFormulaBlock::Encode(std::vector<BYTE>& block) const {
    // Ten bytes for the five header words, four for a column's two length words. Name "Total",
    // source "a+b" and one column "Sum" with source "x" give 10 + 8 + 4 + 4 = 26.
    std::size_t size = 10 + m_name.size() + m_source.size();
    for (const Column& column : m_columns) {
        size += 4 + column.name.size() + column.source.size();
    }
    if (size > kMaxSize || m_columns.size() > 0xFFFF) {
        return QZ_ERR_INVALID_ARG;
    }
    std::vector<BYTE> out;
    out.reserve(size);
    PutWord(out, kMagic);
    PutWord(out, kVersion);
    PutWord(out, m_name.size());
    PutWord(out, m_source.size());
    PutWord(out, m_columns.size());
    PutText(out, m_name);
    PutText(out, m_source);
    for (const Column& column : m_columns) {
        PutWord(out, column.name.size());
        PutWord(out, column.source.size());
        PutText(out, column.name);
        PutText(out, column.source);
    }
    // Swapped in last, so a refused size leaves the caller's block as it was; AddColumnName and
    // Merge, which encode back into their input, rely on this.
    block.swap(out);
    return 0;
}

QzStatus QzFormulaBlock::Decode(const BYTE* data, std::size_t length, QzFormulaBlock& out) {
    if (data == nullptr || length > kMaxSize) {
        return QZ_ERR_INVALID_ARG;
    }
    std::size_t at = 0;
    std::size_t magic = 0, version = 0, nameLength = 0, sourceLength = 0, count = 0;
    QzFormulaBlock content;
    if (!GetWord(data, length, at, magic) || magic != kMagic ||
        !GetWord(data, length, at, version) || version != kVersion ||
        !GetWord(data, length, at, nameLength) || !GetWord(data, length, at, sourceLength) ||
        !GetWord(data, length, at, count) ||
        !GetText(data, length, at, nameLength, content.m_name) ||
        !GetText(data, length, at, sourceLength, content.m_source)) {
        return QZ_ERR_INVALID_ARG;
    }
    // A wrong count cannot run far: a round either consumes at least its four length bytes or
    // fails.
    for (std::size_t i = 0; i < count; ++i) {
        Column column;
        std::size_t columnName = 0, columnSource = 0;
        if (!GetWord(data, length, at, columnName) || !GetWord(data, length, at, columnSource) ||
            !GetText(data, length, at, columnName, column.name) ||
            !GetText(data, length, at, columnSource, column.source)) {
            return QZ_ERR_INVALID_ARG;
        }
        content.m_columns.push_back(std::move(column));
    }
    // Leftover bytes mean that the lengths do not describe this block.
    if (at != length) {
        return QZ_ERR_INVALID_ARG;
    }
    out = std::move(content);
    return 0;
}

QzStatus QzFormulaBlock::AddColumnName(std::vector<BYTE>& selection, std::string_view name) {
    QzFormulaBlock content;
    QzStatus status = Decode(selection.data(), selection.size(), content);
    if (status != 0) {
        return status;
    }
    content.m_columns.push_back(Column{std::string(name), std::string()});
    return content.Encode(selection);
}

QzStatus QzFormulaBlock::Merge(const BYTE* column, std::size_t columnLength,
                               std::vector<BYTE>& selection) {
    QzFormulaBlock columnContent;
    QzFormulaBlock content;
    QzStatus status = Decode(column, columnLength, columnContent);
    if (status == 0) {
        status = Decode(selection.data(), selection.size(), content);
    }
    if (status != 0) {
        return status;
    }
    if (content.m_columns.empty()) {
        return QZ_ERR_INVALID_ARG;
    }
    // Only the source is taken; the column block's own name and columns are dropped. Merging again
    // without a new AddColumnName replaces this source.
    content.m_columns.back().source = columnContent.m_source;
    return content.Encode(selection);
}

QzStatus QzFormulaBlock::GetProgram(const BYTE* data, std::size_t length,
                                    std::shared_ptr<const QzFormulaProgram>& program,
                                    QzFormulaError& error) {
    QzFormulaBlock content;
    const QzStatus status = Decode(data, length, content);
    if (status != 0) {
        error = QzFormulaError();
        error.status = status;
        error.message = "Not a compiled formula";
        return status;
    }
    // Compiles the block's main source alone; sources held in column entries are not looked at.
    program = GetProgram(content.m_source, error);
    return program ? 0 : error.status;
}

std::shared_ptr<const QzFormulaProgram> QzFormulaBlock::GetProgram(std::string_view source,
                                                                   QzFormulaError& error) {
    return ProgramCache::Instance().Get(source, error);
}
