/*
 * Drives the database driver through the framework's classes the way a host does, and checks that
 * what comes back matches the cached place. Open builds the chain of factory, session, database
 * and table that the selects and the insert rely on, so it must run before them; Close takes the
 * chain down again. Each operation makes its own Statement, binds buffers that live in the calling
 * method, and is finished with them before it returns. A wrong row count, NULL count, order or key
 * ends the process, so a benchmark cannot report the time of a faulty run.
 */
#include "DriverPlace.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

#include "OdbcTypes.h"
#include "VXAccessDef.h"
#include "VXClassFactory.h"
#include "VXCodes.h"
#include "VXDatabase.h"
#include "VXField.h"
#include "VXFieldInfo.h"
#include "VXRecordSet.h"
#include "VXSession.h"
#include "VXTable.h"

namespace {

constexpr const char* kTable = "Index.Typed";

// The six output columns: the key and the five fields.
const char* const kOutputs[] = {"UNID", "Title", "Amount", "When", "Owner", "Notes"};

// One host buffer per output column.
struct Output {
    // The bound descriptor holds raw pointers to this storage and to the indicator, so neither an
    // Output nor its buffer may move or be resized between binding and the last fetch.
    std::vector<char> buffer;
    std::int32_t indicator = 0;
};

// An output column's descriptor bound to `output`, typed as a host binds it.
tagVXFieldInfo BindOutput(CVXTable* table, const char* column, Output& output) {
    CVXField* field = nullptr;
    if (table->GetField(column, field) != 0 || field == nullptr) {
        BenchDie(std::string("no column ") + column);
    }
    // This is a copy of the column's description; the host type, direction and buffer set below do
    // not alter the table's own field.
    tagVXFieldInfo info = field->GetFieldInfo();
    std::size_t size =
        info.m_bufferLength > 0 ? static_cast<std::size_t>(info.m_bufferLength) : std::size_t{1024};
    // Date, time and timestamp columns all arrive as one TIMESTAMP_STRUCT and doubles as 8 binary
    // bytes, whatever length the column reports. Everything else is fetched as text in a buffer of
    // the reported length, or 1024 bytes when none is reported.
    if (info.m_sqlType == SQL_TIMESTAMP || info.m_sqlType == SQL_DATE ||
        info.m_sqlType == SQL_TIME) {
        info.m_cType = SQL_C_TIMESTAMP;
        size = sizeof(TIMESTAMP_STRUCT);
    } else if (info.m_sqlType == SQL_DOUBLE || info.m_sqlType == SQL_FLOAT) {
        info.m_cType = SQL_C_DOUBLE;
        size = sizeof(double);
    } else {
        info.m_cType = SQL_C_CHAR;
    }
    output.buffer.assign(size, '\0');
    info.m_dataDirection = VX_INOUT_OUTPUT;
    info.m_data = output.buffer.data();
    info.m_bufferLength = static_cast<std::int32_t>(size);
    info.m_lengthOrIndicator = &output.indicator;
    return info;
}

// A statement made through the factory and released through it.
class Statement {
public:
    Statement(CVXClassFactory& factory, CVXTable* table, VXAccessType access)
        : m_factory(factory) {
        if (m_factory.CreateVXAccessDef(table, VX_ACCESSDEF_TABLE, access, "", m_statement) != 0 ||
            m_statement == nullptr) {
            BenchDie(std::string(m_factory.GetNativeErrorText()));
        }
    }
    // The release goes through the factory, so a Statement must be gone before Close resets it;
    // the methods below keep theirs as locals.
    ~Statement() { m_factory.ReleaseVXAccessDef(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    CVXAccessDef* operator->() const { return m_statement; }

    // Prepares, executes and opens the statement's record set.
    CVXRecordSet* Open() const {
        // The three calls depend on each other in this order, and the short-circuit stops at the
        // first that fails, so the error text read next belongs to that step.
        CVXRecordSet* recordSet = nullptr;
        if (m_statement->PrepareSQL() != 0 || m_statement->ExecuteSQL() != 0 ||
            m_statement->OpenRecordSet(recordSet) != 0 || recordSet == nullptr) {
            BenchDie(std::string(m_statement->GetNativeErrorText()));
        }
        return recordSet;
    }

private:
    CVXClassFactory& m_factory;
    CVXAccessDef* m_statement = nullptr;
};

} // namespace

// Only a reference to the place is kept, so the place must outlive this object.
DriverPlace::DriverPlace(const CachedPlace& place)
    : m_place(place) {
    ScratchDirectory(); // the driver's options file
}

DriverPlace::~DriverPlace() {
    Close();
}

void DriverPlace::Open() {
    m_factory = std::make_unique<CVXClassFactory>(VXODBC_TESSALY);
    if (m_factory->CreateVXSession(static_cast<VXConnectionType>(0), "bench", "bench", "",
                                   m_session) != 0) {
        BenchDie(std::string(m_factory->GetNativeErrorText()));
    }
    m_session->Open();
    if (m_factory->CreateVXDatabase(m_session, VXODBC_TESSALY, m_place.Server().c_str(), "",
                                    m_place.DriverPath().c_str(), m_database) != 0) {
        BenchDie(std::string(m_factory->GetNativeErrorText()));
    }
    // The table collection has to be built before GetTableDef can look a table up in it, just as
    // BuildFieldCollection below must precede the GetField calls of the selects and the insert.
    if (m_database->Open() != 0 || m_database->BuildTableCollection("") != 0) {
        BenchDie(std::string(m_database->GetNativeErrorText()));
    }
    if (m_database->GetTableDef(kTable, m_table) != 0 || m_table == nullptr) {
        BenchDie(std::string("no table ") + kTable);
    }
    if (m_table->BuildFieldCollection(0) != 0) {
        BenchDie(std::string(m_table->GetNativeErrorText()));
    }
}

void DriverPlace::Close() {
    // The factory marks whether anything is open: a second Close, or the destructor after an
    // explicit one, returns here.
    if (!m_factory) {
        return;
    }
    if (m_database != nullptr) {
        m_database->Close();
        m_factory->ReleaseVXDatabase(m_database);
    }
    if (m_session != nullptr) {
        m_factory->ReleaseVXSession(m_session);
    }
    // These tables belong to the database released above, so the pointers are dropped with it;
    // IsOpen then answers false, and SelectRichText looks its tables up afresh after the next
    // Open.
    m_table = nullptr;
    m_otherTables.clear();
    m_factory.reset();
}

long DriverPlace::SelectAll(bool sorted) {
    Statement statement(*m_factory, m_table, VX_ACCESS_SELECT);
    // Sized once up front: growing the vector later would move the Outputs away from the indicator
    // addresses already bound.
    std::vector<Output> outputs(std::size(kOutputs));
    for (std::size_t i = 0; i < std::size(kOutputs); ++i) {
        tagVXFieldInfo info = BindOutput(m_table, kOutputs[i], outputs[i]);
        const bool sortHere = sorted && std::strcmp(kOutputs[i], "Title") == 0;
        info.m_sortIndex = static_cast<std::int16_t>(sortHere ? 1 : 0);
        info.m_sortOrder = static_cast<std::int16_t>(sortHere ? 1 : 0);
        statement->AddToFields(new CVXField(m_table, info));
    }
    CVXRecordSet* recordSet = statement.Open();
    long rows = 0;
    long fetched = 0;
    std::size_t nulls = 0;
    std::size_t unordered = 0;
    std::string lastTitle;
    while ((fetched = recordSet->FetchNextRecord()) == 0) {
        if (sorted) {
            // Index 1 is "Title" in kOutputs; reordering that list would break this check.
            const char* title = outputs[1].buffer.data();
            // The comparison is by bytes and counts each title that sorts before its predecessor;
            // equal titles pass, and the empty start value never counts against the first row.
            unordered += lastTitle.compare(title) > 0 ? 1 : 0;
            lastTitle = title;
        }
        for (Output& output : outputs) {
            nulls += output.indicator == SQL_NULL_DATA ? 1 : 0;
            benchmark::DoNotOptimize(output.buffer.data());
            // Cleared so that a NULL mark from this row cannot be counted again for the next one.
            output.indicator = 0;
        }
        ++rows;
    }
    // The loop stops at any nonzero code; only this one means the rows ran out, the others are
    // failures.
    if (fetched != VX_NO_MORE_DATA) {
        BenchDie(std::string(recordSet->GetNativeErrorText()));
    }
    statement->CloseRecordSet();
    const std::size_t pages = m_place.Pages();
    if (rows != static_cast<long>(pages)) {
        BenchDie("the driver served " + std::to_string(rows) + " of " + std::to_string(pages) +
                 " pages");
    }
    // The number of pages divided by 7, rounded up: for 10 pages (10 + 6) / 7 = 2, the pages 0 and
    // 7. NULLs are counted over all six columns, so one outside "When" also upsets the total.
    if (nulls != (pages + kNoDateEvery - 1) / kNoDateEvery) {
        BenchDie("the driver served " + std::to_string(nulls) + " NULL values");
    }
    if (unordered != 0) {
        BenchDie("the sorted select served " + std::to_string(unordered) + " titles out of order");
    }
    return rows;
}

long DriverPlace::SelectRichText(const char* table, const char* column, int richTextType,
                                 const std::function<void(const std::string&)>& each) {
    // The first call for a table inserts a null entry and fills it through this reference; later
    // calls reuse the table with its columns already built.
    CVXTable*& found = m_otherTables[table];
    if (found == nullptr) {
        if (m_database->GetTableDef(table, found) != 0 || found == nullptr ||
            found->BuildFieldCollection(0) != 0) {
            BenchDie(std::string("no table ") + table);
        }
    }
    Statement statement(*m_factory, found, VX_ACCESS_SELECT);
    statement->SetRichTextType(richTextType);
    Output output;
    tagVXFieldInfo info = BindOutput(found, column, output);
    if (info.m_sqlType != SQL_LONGVARCHAR && info.m_sqlType != SQL_LONGVARBINARY) {
        BenchDie(std::string("the column ") + column + " holds no long text");
    }
    // As the host binds a long text: one piece of at most 65,535 bytes.
    output.buffer.assign(65536, '\0');
    // BindOutput pointed the descriptor at the smaller buffer it made; after the reassignment both
    // address and length must be set again.
    info.m_data = output.buffer.data();
    info.m_bufferLength = static_cast<std::int32_t>(output.buffer.size());
    statement->AddToFields(new CVXField(found, info));
    CVXRecordSet* recordSet = statement.Open();
    long rows = 0;
    long fetched = 0;
    std::string value;
    while ((fetched = recordSet->FetchNextRecord()) == 0) {
        // Besides marking a NULL, a negative indicator would turn into an enormous length in the
        // cast below.
        if (output.indicator < 0) {
            BenchDie("the driver served a NULL body");
        }
        // The fetch brings the first piece, GetValue each further one.
        value.assign(output.buffer.data(), static_cast<std::size_t>(output.indicator));
        // Each indicator is taken as the length of the piece just delivered, not of the whole
        // value. A body of 150,000 bytes served in full pieces is joined from 65,535, 65,535 and
        // 18,930 bytes.
        while (recordSet->GetValue(0) == 0 && output.indicator > 0) {
            value.append(output.buffer.data(), static_cast<std::size_t>(output.indicator));
        }
        each(value);
        output.indicator = 0;
        ++rows;
    }
    if (fetched != VX_NO_MORE_DATA) {
        BenchDie(std::string(recordSet->GetNativeErrorText()));
    }
    statement->CloseRecordSet();
    if (rows != static_cast<long>(m_place.Pages())) {
        BenchDie("the driver served " + std::to_string(rows) + " of " +
                 std::to_string(m_place.Pages()) + " bodies");
    }
    return rows;
}

void DriverPlace::InsertPage(std::size_t index) {
    Statement statement(*m_factory, m_table, VX_ACCESS_INSERT);
    const TypedPageValues values = TypedPage(index, m_place.Pages());
    const std::pair<const char*, const std::string*> inputs[] = {{"Title", &values.title},
                                                                 {"Amount", &values.amount},
                                                                 {"When", &values.when},
                                                                 {"Owner", &values.owner},
                                                                 {"Notes", &values.notes}};
    for (const auto& [column, value] : inputs) {
        CVXField* field = nullptr;
        if (value->empty()) {
            continue; // no date: the column is left out
        }
        if (m_table->GetField(column, field) != 0 || field == nullptr) {
            BenchDie(std::string("no column ") + column);
        }
        tagVXFieldInfo info = field->GetFieldInfo();
        info.m_cType = SQL_C_CHAR;
        info.m_dataDirection = VX_INOUT_INPUT;
        auto* input = new CVXField(m_table, info);
        input->SetOwnedValue(value->data(), static_cast<std::int32_t>(value->size()));
        statement->AddToFields(input);
    }
    Output key;
    tagVXFieldInfo info = BindOutput(m_table, "UNID", key);
    // Marks the key as a value the insert hands back, bound as output beside the input columns.
    info.m_returnedValue = 1;
    statement->AddToFields(new CVXField(m_table, info));
    if (statement->PrepareSQL() != 0 || statement->ExecuteSQL() != 0) {
        BenchDie("the insert was refused: " + std::string(statement->GetNativeErrorText()));
    }
    CVXRecordSet* recordSet = nullptr;
    statement->OpenRecordSet(recordSet);
    statement->CloseRecordSet();
    // The key counts as returned only when its indicator reports exactly 32 characters; the
    // indicator starts at 0, so a key that was never delivered fails here.
    if (key.indicator != 32) {
        BenchDie("the insert gave back no key");
    }
}
