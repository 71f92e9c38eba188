#include "VxHost.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "CharacterSet.h"
#include "OdbcTypes.h"
#include "StringArray.h"
#include "VXAccessDef.h"
#include "VXClassFactory.h"
#include "VXCodes.h"
#include "VXCollection.h"
#include "VXDatabase.h"
#include "VXField.h"
#include "VXFieldInfo.h"
#include "VXRecordSet.h"
#include "VXSession.h"
#include "VXTable.h"

namespace {

// Pieces are at most 65,535 bytes and buffer length - 1.
constexpr std::size_t kLongBuffer = 65536;
constexpr std::size_t kTextBuffer = 1024;

// Texts that Windows-1252 cannot hold are never passed on changed: the
// first one is remembered, and the command refuses before it runs.
std::string g_unconvertible;
bool g_hasUnconvertible = false;

std::string ToNative(const std::string& utf8) {
    std::string out;
    if (!ConvertUtf8ToCp1252(utf8, out)) {
        if (!g_hasUnconvertible) {
            g_hasUnconvertible = true;
            g_unconvertible = utf8;
        }
        return std::string();
    }
    return out;
}

// 1 (with the text named) when an input could not be converted.
bool HasUnconvertibleInput(std::string& message) {
    if (!g_hasUnconvertible) {
        return false;
    }
    message = "The text [" + g_unconvertible + "] cannot be written in Windows-1252";
    return true;
}

// Only the five bytes Windows-1252 leaves undefined fail; such a text is
// passed on as it is and the JSON writer marks the bytes it cannot show.
std::string ToUtf8(const std::string& native) {
    std::string out;
    if (!ConvertCp1252ToUtf8(native, out)) {
        return native;
    }
    return out;
}

bool IsLong(short sqlType) {
    return sqlType == SQL_LONGVARCHAR || sqlType == SQL_LONGVARBINARY;
}
bool IsDateTime(short sqlType) {
    return sqlType == SQL_TIMESTAMP || sqlType == SQL_DATE || sqlType == SQL_TIME;
}
bool IsNumber(short sqlType) {
    return sqlType == SQL_DOUBLE || sqlType == SQL_FLOAT;
}

bool IsAttachments(const tagVXFieldInfo& info) {
    return CString(info.m_typeName).CompareNoCase("h_Attachments") == 0;
}

// One output column with the host's own buffer and indicator.
struct OutputColumn {
    std::string name; // UTF-8
    short sqlType = 0;
    std::vector<char> buffer;
    std::int32_t indicator = 0;
};

} // namespace

CVxHost::CVxHost() = default;

CVxHost::~CVxHost() {
    if (m_factory) {
        if (m_database != nullptr) {
            m_database->Close();
            m_factory->ReleaseVXDatabase(m_database);
        }
        m_factory->ReleaseVXSession(m_session);
    }
}

int CVxHost::Fail(const std::string& message) {
    m_errorMessage = message;
    return 1;
}

void CVxHost::Step(const std::string& text) const {
    if (m_verbose) {
        std::fprintf(stderr, "vxhost: %s\n", text.c_str());
    }
}

const std::vector<std::string>& CVxHost::TableColumnHeader() {
    static const std::vector<std::string> header{"table", "readOnly"};
    return header;
}

const std::vector<std::string>& CVxHost::ColumnHeader() {
    static const std::vector<std::string> header{"column",    "typeName",      "sqlType",
                                                 "cType",     "size",          "bufferLength",
                                                 "direction", "classification"};
    return header;
}

int CVxHost::Open(const VxHostConnection& connection) {
    const auto backEnd = static_cast<VXODBCType>(connection.backEnd);
    m_factory = std::make_unique<CVXClassFactory>(backEnd);
    Step("session");
    if (m_factory->CreateVXSession(
            static_cast<VXConnectionType>(0), ToNative(connection.program).c_str(),
            ToNative(connection.user).c_str(), connection.password.c_str(), m_session) != 0) {
        return Fail(ToUtf8(std::string(m_factory->GetNativeErrorText())));
    }
    m_session->Open();
    std::string bad;
    if (HasUnconvertibleInput(bad)) {
        return Fail(bad);
    }
    Step("database " + connection.databasePath);
    if (m_factory->CreateVXDatabase(m_session, backEnd, ToNative(connection.server).c_str(), "",
                                    ToNative(connection.databasePath).c_str(), m_database) != 0) {
        return Fail(ToUtf8(std::string(m_factory->GetNativeErrorText())));
    }
    if (m_database->Open() != 0) {
        return Fail(ToUtf8(std::string(m_database->GetNativeErrorText())));
    }
    Step("tables");
    if (m_database->BuildTableCollection("") != 0) {
        return Fail(ToUtf8(std::string(m_database->GetNativeErrorText())));
    }
    return 0;
}

CVXTable* CVxHost::FindTable(const std::string& name) {
    CVXTable* table = nullptr;
    if (m_database == nullptr || m_database->GetTableDef(ToNative(name).c_str(), table) != 0 ||
        table == nullptr) {
        Fail("Table [" + name + "] not found");
        return nullptr;
    }
    Step("columns of " + name);
    if (table->BuildFieldCollection(0) != 0) {
        Fail(ToUtf8(std::string(table->GetNativeErrorText())));
        return nullptr;
    }
    return table;
}

int CVxHost::Tables(CRowWriter& writer) {
    POSITION position = m_database->GetStartTablePosition();
    CVXTable* table = nullptr;
    while (position != nullptr && m_database->GetNextTable(position, table) == 0) {
        if (table == nullptr) {
            continue;
        }
        writer.WriteRow({CRowWriter::Text(ToUtf8(std::string(table->GetTableName()))),
                         CRowWriter::Number(table->GetTableROFlag())});
    }
    return 0;
}

int CVxHost::Columns(const std::string& name, CRowWriter& writer) {
    CVXTable* table = FindTable(name);
    if (table == nullptr) {
        return 1;
    }
    CVXCollection& fields = table->GetFieldCollection();
    POSITION position = fields.GetStartObjectPosition();
    while (position != nullptr) {
        auto* field = dynamic_cast<CVXField*>(fields.GetNextObject(position));
        if (field == nullptr) {
            continue;
        }
        const tagVXFieldInfo info = field->GetFieldInfo();
        writer.WriteRow(
            {CRowWriter::Text(ToUtf8(std::string(info.m_name))),
             CRowWriter::Text(ToUtf8(std::string(info.m_typeName))),
             CRowWriter::Number(info.m_sqlType), CRowWriter::Number(info.m_cType),
             CRowWriter::Number(info.m_columnSize), CRowWriter::Number(info.m_bufferLength),
             CRowWriter::Number(info.m_dataDirection), CRowWriter::Number(info.m_classification)});
    }
    return 0;
}

int CVxHost::Select(const std::string& name, const VxSelectOptions& options,
                    CRowWriter::Format format, std::FILE* out) {
    CVXTable* table = FindTable(name);
    if (table == nullptr) {
        return 1;
    }
    // The columns: those asked for, or every column a select can read.
    // Attachment columns are never outputs (the record set serves them through
    // DetachFile), and the password column is shown only when asked for.
    std::vector<std::string> wanted = options.columns;
    if (wanted.empty()) {
        CVXCollection& fields = table->GetFieldCollection();
        POSITION position = fields.GetStartObjectPosition();
        while (position != nullptr) {
            auto* field = dynamic_cast<CVXField*>(fields.GetNextObject(position));
            if (field == nullptr) {
                continue;
            }
            const tagVXFieldInfo info = field->GetFieldInfo();
            const std::string column = ToUtf8(std::string(info.m_name));
            if (IsAttachments(info) || column == "Password" || IsLong(info.m_sqlType)) {
                continue;
            }
            wanted.push_back(column);
        }
    }

    CVXAccessDef* statement = nullptr;
    Step("statement on " + name);
    if (m_factory->CreateVXAccessDef(table, VX_ACCESSDEF_TABLE, VX_ACCESS_SELECT, "", statement) !=
        0) {
        return Fail(ToUtf8(std::string(m_factory->GetNativeErrorText())));
    }
    struct Release {
        CVXClassFactory& factory;
        CVXAccessDef*& statement;
        ~Release() { factory.ReleaseVXAccessDef(statement); }
    } release{*m_factory, statement};

    if (options.documentKind >= 0) {
        statement->SetDocumentKind(static_cast<unsigned short>(options.documentKind));
    }
    statement->SetFilterText(ToNative(options.filter).c_str());
    if (!options.where.empty()) {
        statement->SetSQLText(("SELECT * FROM t WHERE " + ToNative(options.where)).c_str());
        CStringArray parameters;
        for (const std::string& parameter : options.parameters) {
            parameters.Add(ToNative(parameter).c_str());
        }
        statement->SetParameterValues(parameters);
    }
    statement->SetRecursiveFetch(options.recursive ? 1 : 0);
    statement->SetRichTextType(options.richTextType);

    std::vector<std::unique_ptr<OutputColumn>> outputs;
    for (const std::string& column : wanted) {
        CVXField* field = nullptr;
        if (table->GetField(ToNative(column).c_str(), field) != 0 || field == nullptr) {
            return Fail("Column [" + column + "] is not a column of table [" + name + "]");
        }
        tagVXFieldInfo info = field->GetFieldInfo();
        if (IsAttachments(info)) {
            return Fail("Column [" + column +
                        "] holds attachments, which a select does not serve as values");
        }
        auto output = std::make_unique<OutputColumn>();
        output->name = column;
        output->sqlType = info.m_sqlType;
        std::size_t size =
            info.m_bufferLength > 0 ? static_cast<std::size_t>(info.m_bufferLength) : kTextBuffer;
        if (IsDateTime(info.m_sqlType)) {
            info.m_cType = SQL_C_TIMESTAMP;
            size = sizeof(TIMESTAMP_STRUCT);
        } else if (IsNumber(info.m_sqlType)) {
            info.m_cType = SQL_C_DOUBLE;
            size = sizeof(double);
        } else if (IsLong(info.m_sqlType)) {
            info.m_cType = SQL_C_CHAR;
            size = kLongBuffer;
        } else {
            info.m_cType = SQL_C_CHAR;
        }
        output->buffer.assign(size, '\0');
        info.m_dataDirection = VX_INOUT_OUTPUT;
        info.m_data = output->buffer.data();
        info.m_bufferLength = static_cast<std::int32_t>(size);
        info.m_lengthOrIndicator = &output->indicator;
        info.m_sortIndex = 0;
        info.m_sortOrder = 0;
        for (std::size_t s = 0; s < options.sorts.size(); ++s) {
            if (options.sorts[s].first == column) {
                info.m_sortIndex = static_cast<std::int16_t>(s + 1);
                info.m_sortOrder = options.sorts[s].second ? 2 : 1;
            }
        }
        statement->AddToFields(new CVXField(table, info));
        outputs.push_back(std::move(output));
    }
    for (const auto& [column, value] : options.sorts) {
        bool found = false;
        for (const std::string& w : wanted) {
            found = found || w == column;
        }
        if (!found) {
            return Fail("Sort column [" + column + "] is not an output column");
        }
    }
    for (const auto& [column, value] : options.searches) {
        CVXField* field = nullptr;
        if (table->GetField(ToNative(column).c_str(), field) != 0 || field == nullptr) {
            return Fail("Column [" + column + "] is not a column of table [" + name + "]");
        }
        tagVXFieldInfo info = field->GetFieldInfo();
        info.m_cType = SQL_C_CHAR;
        info.m_dataDirection = VX_INOUT_INPUT;
        auto* search = new CVXField(table, info);
        const std::string native = ToNative(value);
        search->SetOwnedValue(native.data(), static_cast<std::int32_t>(native.size()));
        statement->AddToSearchFields(search);
    }

    std::string bad;
    if (HasUnconvertibleInput(bad)) {
        return Fail(bad);
    }
    Step("prepare and execute");
    if (statement->PrepareSQL() != 0 || statement->ExecuteSQL() != 0) {
        return Fail(ToUtf8(std::string(statement->GetNativeErrorText())));
    }
    CVXRecordSet* recordSet = nullptr;
    if (statement->OpenRecordSet(recordSet) != 0 || recordSet == nullptr) {
        return Fail(ToUtf8(std::string(statement->GetNativeErrorText())));
    }
    std::vector<std::string> header;
    for (const auto& output : outputs) {
        header.push_back(output->name);
    }
    CRowWriter writer(out, format, header);
    const bool progress = isatty(STDERR_FILENO) == 1;
    unsigned long rows = 0;
    long fetched = 0;
    while ((fetched = recordSet->FetchNextRecord()) == 0) {
        std::vector<CRowWriter::Value> values;
        for (const auto& output : outputs) {
            if (output->indicator == SQL_NULL_DATA) {
                values.push_back(CRowWriter::Null());
            } else if (IsDateTime(output->sqlType)) {
                TIMESTAMP_STRUCT stamp{};
                std::memcpy(&stamp, output->buffer.data(), sizeof stamp);
                char text[40];
                std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u", stamp.year,
                              stamp.month, stamp.day, stamp.hour, stamp.minute, stamp.second);
                values.push_back(CRowWriter::Text(text));
            } else if (IsNumber(output->sqlType)) {
                double number = 0;
                std::memcpy(&number, output->buffer.data(), sizeof number);
                values.push_back(CRowWriter::Number(number));
            } else {
                const std::size_t length =
                    strnlen(output->buffer.data(), output->buffer.size() - 1);
                values.push_back(
                    CRowWriter::Text(ToUtf8(std::string(output->buffer.data(), length))));
            }
            output->indicator = 0;
        }
        writer.WriteRow(values);
        ++rows;
        if (progress && rows % 1000 == 0) {
            std::fprintf(stderr, "\rvxhost: %lu rows", rows);
        }
    }
    if (progress && rows >= 1000) {
        std::fprintf(stderr, "\n");
    }
    const std::string failure = std::string(recordSet->GetNativeErrorText());
    statement->CloseRecordSet();
    if (fetched != VX_NO_MORE_DATA) {
        return Fail(failure.empty() ? std::string("The fetch failed") : ToUtf8(failure));
    }
    Step(std::to_string(rows) + " rows");
    return 0;
}
