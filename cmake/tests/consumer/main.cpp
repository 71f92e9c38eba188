// Opens a place through the installed driver in the integration server's
// calling order and prints the first value of one column.
//
// Usage: consumer SERVER DATABASE-PATH TABLE COLUMN (the password comes from
// the variable CONSUMER_PASSWORD).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "OdbcTypes.h"
#include "VXAccessDefVz.h"
#include "VXCodes.h"
#include "VXDatabaseVz.h"
#include "VXField.h"
#include "VXFieldInfo.h"
#include "VXRecordSet.h"
#include "VXSessionVz.h"
#include "VXTable.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: consumer SERVER DATABASE-PATH TABLE COLUMN\n");
        // Exit code 2 marks a wrong call; the later failures return 1.
        return 2;
    }
    const char* password = std::getenv("CONSUMER_PASSWORD");
    // getenv gives null for an unset variable, so null is replaced before the constructor sees it.
    // The session is declared before the database that points to it and so outlives it.
    CVXSessionVz session(static_cast<VXConnectionType>(0), "consumer", "Ann Lee",
                         password != nullptr ? password : "");
    CVXDatabaseVz database(&session, VXODBC_TESSALY, argv[1], "", argv[2]);
    // The order matters: the session, then the place, then its table collection, which must stand
    // before GetTableDef looks a table up. The || stops at the first step that fails.
    if (session.Open() != 0 || database.Open() != 0 || database.BuildTableCollection("") != 0) {
        std::fprintf(stderr, "open: %s\n", static_cast<const char*>(database.GetNativeErrorText()));
        return 1;
    }
    CVXTable* table = nullptr;
    CVXField* column = nullptr;
    // Both pointers start as null and are tested again after the calls, so a success code without
    // an object also ends here.
    if (database.GetTableDef(argv[3], table) != 0 || table == nullptr ||
        table->BuildFieldCollection(0) != 0 || table->GetField(argv[4], column) != 0 ||
        column == nullptr) {
        std::fprintf(stderr, "no column %s in table %s\n", argv[4], argv[3]);
        return 1;
    }
    std::vector<char> buffer(1024, '\0');
    std::int32_t indicator = 0;
    // This is a copy of the column's description, so the table's own column stays unbound. The
    // buffer and the indicator are only pointed to; they are declared before the statement so that
    // they outlive it.
    tagVXFieldInfo info = column->GetFieldInfo();
    info.m_cType = SQL_C_CHAR;
    info.m_dataDirection = VX_INOUT_OUTPUT;
    info.m_data = buffer.data();
    info.m_bufferLength = static_cast<std::int32_t>(buffer.size());
    info.m_lengthOrIndicator = &indicator;

    auto statement =
        std::make_unique<CVXAccessDefVz>(VX_ACCESSDEF_TABLE, table, VX_ACCESS_SELECT, "");
    statement->AddToFields(new CVXField(table, info));
    CVXRecordSet* recordSet = nullptr;
    if (statement->PrepareSQL() != 0 || statement->ExecuteSQL() != 0 ||
        statement->OpenRecordSet(recordSet) != 0 || recordSet == nullptr) {
        std::fprintf(stderr, "select: %s\n",
                     static_cast<const char*>(statement->GetNativeErrorText()));
        return 1;
    }
    const long fetched = recordSet->FetchNextRecord();
    if (fetched != 0) {
        std::fprintf(stderr, "fetch: %s\n",
                     static_cast<const char*>(recordSet->GetNativeErrorText()));
        return 1;
    }
    std::printf("%s\n", buffer.data());
    // On the error returns above, the statement's destructor closes the record set instead.
    statement->CloseRecordSet();
    return 0;
}
